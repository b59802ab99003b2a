// The search engine: finds entries of one database by every word of a
// query, in title, description, keywords and route.
//
// A SearchIndex keeps, for every entry, its texts as shown (DisplayText), in
// folded form, as read (kanji by their readings) and in loose form, and
// answers a query by looking for each word in those texts (search/query.h):
// an entry matches when every word occurs within one field, any field per
// word, in any order. Results come best first: entries with every word in
// the title, then those with every word in the title or the keywords, then
// the rest; newest first (by date, then by id) within each.
//
// The index is built from the database on the first query, or on a thread
// of its own from PrepareInBackground on, and kept in step. A build on that
// thread hands its entries over as soon as they are read, their searchable
// texts still in the cache file as it was read, and then signs them
// (search/signature.h) and copies those texts; queries meanwhile look at
// every entry.
// To keep in step, the program tells it of each entry it adds, edits or deletes
// (EntryChanged), and before each answer it checks the database for changes
// made elsewhere (another process, a restore: PRAGMA data_version, and the
// file being replaced), reading again only the entries that differ. It
// keeps one read connection open between queries and never writes to the
// database.
//
// What it derives from each stored text (folded form, reading, loose form)
// is kept in a cache file when it is given one (search/reading_cache.h):
// read at the first build and after the database file was replaced, and
// written again, pruned to the texts the database holds, after a build
// that derived anything afresh or found records no entry uses; after
// EntryChanged and after a query that met changes made elsewhere it is
// written on a thread of its own, one write at a time, so that only changes
// too recent for that thread are written when the index is destroyed.
//
// A SearchIndex is for one thread at a time; PrepareInBackground's thread
// works on an index of its own, which the owner's thread takes over at its
// first call of Find after the build, and what the thread made after it
// (signatures, texts of its own) at a later call.
#pragma once

#include <sys/types.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "search/large_memory.h"
#include "search/marks.h"
#include "search/signature.h"
#include "search/text_blocks.h"
#include "store/status.h"

namespace kelvanis {

class Connection;
class Reader;
class ReadingCache;
class Romaji;

// The fields of an entry that a query searches, in rank order.
enum SearchField { kTitleField, kDescField, kKeywdField, kRoutField, kSearchFieldCount };

// The name of each field in results: "title", "desc", "keywd", "rout".
extern const char* const kSearchFieldNames[kSearchFieldCount];

// One entry found, its texts in UTF-8.
struct SearchHit {
  long long id = 0;
  std::array<std::string, kSearchFieldCount> text;  // by SearchField
  std::string edate;
  unsigned matched = 0;  // bit (1 << field) for each field where a word occurs
  int rank = 0;          // 0 all words in the title, 1 in title or keywords, 2 the rest
  int score = 0;         // how well it matches (search/relevance.h), larger is better
  // The title, keywords and route with the matches marked, and an excerpt of
  // the description around its first match.
  std::array<MarkedText, kSearchFieldCount> marked;
};

struct SearchResult {
  size_t count = 0;             // all entries that match
  std::vector<SearchHit> hits;  // the first of them, best first
  // Why no search could be made (its message names the database file); ok
  // when it was.
  Status status;
  bool pending = false;  // the index is still being prepared: ask again shortly
  // The database was locked by another program, so changes made elsewhere
  // could not be checked: the answer comes from the index as it was.
  bool stale = false;
};

class SearchIndex {
 public:
  // The index of the database file at `database_path`, with the cache file
  // `cache_path` (none when empty); nothing is read yet.
  explicit SearchIndex(std::string database_path, std::string cache_path = {});
  ~SearchIndex();
  SearchIndex(const SearchIndex&) = delete;
  SearchIndex& operator=(const SearchIndex&) = delete;

  // The entries that match UTF-8 `query`, at most `limit` of them with their
  // texts and marks. An empty or white-space-only query matches nothing.
  // When the database is missing or unreadable, or MeCab cannot start, the
  // result says so in `status`.
  // While PrepareInBackground's thread is still at work, a query that has
  // words answers at once with `pending` set.
  SearchResult Find(std::string_view query, size_t limit);

  // The same answer as Find on a fresh index, for a program that searches
  // once (kelvanis-db search): the rows are read in turn and only the
  // entries that hold every word are kept, so no index of the whole database
  // is built. Reads and writes the cache as a build does. Once an index is
  // built, or being prepared, it is Find.
  SearchResult FindOnce(std::string_view query, size_t limit);

  // Builds the index on a thread of its own, which touches nothing but its
  // own index, the database file and the cache file; Find takes the result
  // over once it is done. A build that fails leaves the work, and the report
  // of the failure, to the next Find. Does nothing once the index is built.
  // The destructor stops the thread at the next group of rows and waits.
  void PrepareInBackground();

  // Takes over what PrepareInBackground's thread has made so far, as Find
  // does; true once all of it is taken (or there is no thread). Until
  // then the index may read texts in place from the cache file, so a
  // window calls it now and then rather than wait for the next query.
  bool TakeFromBackground();

  // How long the index's connection waits for a lock held by another
  // program (by default the store's kBusyTimeoutMs); the thread of
  // PrepareInBackground keeps the default. Once the index is built, a query
  // that meets a longer lock is answered from the index as it is, with
  // `stale` set.
  void SetBusyTimeout(int ms) { busy_timeout_ms_ = ms; }

  // The program has added, edited or deleted entry `id`: it is read again
  // now (or dropped when gone). Does nothing before the first query. Never
  // throws: when the entry cannot be read, the next query checks every row.
  void EntryChanged(long long id);

  // The number of entries in the index.
  size_t size() const;

 private:
  struct Entry;
  struct Background;
  struct RowTexts;
  struct CacheSnapshot;
  struct CacheWriter;
  struct Finishing;

  bool TakeBackground();
  void Finish(Finishing finishing);
  bool Open();
  void Refresh();
  void Reconcile(bool use_cache);
  void ForEachStoredRow(const std::function<void(const char* const*)>& visit);
  std::string Derive(const std::string& text);
  void Prepare(const char* const* columns, RowTexts& row);
  void Store(const char* const* columns, const RowTexts& row);
  void UseRecord(size_t record);
  SearchResult Rank(const std::vector<QueryWord>& words, size_t limit);
  std::optional<CacheSnapshot> TakeSnapshot();
  void SaveCache();
  void SaveCacheInBackground();
  void Remove(long long id);
  SearchHit HitOf(const Entry& entry, const std::vector<QueryWord>& words, int rank);

  std::string path_;
  std::string cache_path_;
  std::unique_ptr<ReadingCache> cache_;  // its records loaded only during a build
  bool cache_loaded_ = false;
  bool cache_dirty_ = false;                 // the file no longer matches the entries
  std::vector<bool> cache_used_;             // by record, while the file is loaded
  size_t cache_used_count_ = 0;              // records set in cache_used_
  const std::atomic<bool>* stop_ = nullptr;  // set for the background thread's index
  std::unique_ptr<Reader> reader_;
  std::unique_ptr<Romaji> romaji_;
  std::unique_ptr<Connection> db_;
  int busy_timeout_ms_ = -1;  // -1: the store's default
  bool built_ = false;        // every row was read once
  dev_t device_ = 0;
  ino_t inode_ = 0;
  long long data_version_ = -1;
  std::vector<Entry, LargeAllocator<Entry>> entries_;
  using Signatures = std::vector<Signature, LargeAllocator<Signature>>;
  // Of each entry's searchable text, by slot, when signed_; empty while
  // the entries are not signed (queries then look at every entry).
  Signatures signatures_;
  bool signed_ = true;
  // Entries read from the cache keep their searchable texts in the cache
  // file (a build on PrepareInBackground's thread, which copies them after).
  bool in_place_ = false;
  std::unordered_map<long long, size_t> slot_of_id_;
  TextBlocks blocks_;                       // the texts of the entries the first build reads
  std::unique_ptr<CacheWriter> writer_;     // the last write of the cache begun
  std::unique_ptr<Background> background_;  // last: stopped and joined first
};

}  // namespace kelvanis
