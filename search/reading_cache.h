// A file that keeps what the search index derives from each stored text
// (its folded form, its reading, its loose form), so that the next start
// need not ask MeCab again.
//
// Each record is found by a 128-bit hash of the stored text (the hex text
// as the database holds it) together with the version key: the identity of
// the dictionary and the version of the folding and reading code. A
// changed, replaced or restored database therefore finds only the records
// of texts it holds now, and a new dictionary or changed folding rules find
// none. The file is a cache, never the truth: a missing, truncated,
// damaged or foreign file, or one of another version key, reads as empty;
// deleting it loses nothing.
//
// The file is written whole or not at all (store/atomic_file.h), no more
// readable than the database file; it holds only the records it is given,
// so readings of entries that are gone leave it at the next write. A
// folder that cannot be written leaves the cache unwritten and nothing
// else changes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/status.h"

namespace kelvanis {

struct CacheKey {
  uint64_t high = 0;
  uint64_t low = 0;
  friend bool operator==(const CacheKey&, const CacheKey&) = default;
  friend auto operator<=>(const CacheKey&, const CacheKey&) = default;
};

class ReadingCache {
 public:
  // The cache file `path` (none when empty) for `version_key`.
  ReadingCache(std::string path, std::string version_key);
  ~ReadingCache() { Release(); }
  ReadingCache(const ReadingCache&) = delete;
  ReadingCache& operator=(const ReadingCache&) = delete;

  // The key of stored text `stored`.
  CacheKey KeyOf(std::string_view stored) const;

  // Reads the file into memory of its own, so that a file cut or written
  // over in place meanwhile fails the checks rather than fault; one whose
  // header (magic, version key) or size does not add up is refused after
  // reading its first bytes. False (and an empty cache) when there is none
  // or it cannot be used. What Find returns points into what this read, which
  // lives until Release, or longer while a pointer from File holds it.
  bool Load();

  // Load in two steps, for a caller that takes the file's sum beside its
  // first lookups: Map reads the file and checks all but its sum, so that
  // Find is safe, and returns the check of the sum (empty when the file
  // cannot be used, as Load's false). The check holds what Map read, so it
  // may run on another thread, beside Find and after Release. Until it has
  // said the sum is right, what Find returns may be damaged.
  std::function<bool()> Map();

  // What Load read, kept for as long as the returned pointer lives.
  std::shared_ptr<const void> File() const { return file_; }

  // The derived text recorded for `key`, if any, and in `record` the number
  // of its record (0 to size() - 1), so that a caller can tell which records
  // it used.
  std::optional<std::string_view> Find(const CacheKey& key, size_t* record = nullptr) const;

  // The number of records read by Load.
  size_t size() const { return count_; }

  // Drops what Load read (the file goes once no pointer from File holds it).
  void Release();

  // One record to write.
  struct Record {
    CacheKey key;
    std::string_view text;
  };

  // Writes `records` (duplicates of a key kept once) as the whole cache
  // (an AtomicFile), readable by others no more than `mode` (the
  // database's permission bits) allows. On failure, which names the file
  // and the cause, the old file stays as it was.
  Status Save(std::vector<Record> records, mode_t mode) const;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string version_key_;
  uint64_t high_seed_;  // the version key's part of each key
  uint64_t low_seed_;
  bool CheckShape(std::string_view data);
  static bool SumIsRight(std::string_view data);
  CacheKey KeyAt(size_t record) const;

  bool SizeIsRight(int fd, size_t size) const;

  std::shared_ptr<const char> file_;  // the file as read
  std::string_view data_;             // the file's contents once checked
  // The first record of each range of keys by their top bucket_bits_ bits,
  // and the count at the end.
  std::vector<uint32_t> bucket_start_;
  int bucket_bits_ = 1;
  size_t count_ = 0;
  size_t table_ = 0;  // offset of the record table in data_
  size_t texts_ = 0;  // offset of the texts in data_
};

}  // namespace kelvanis
