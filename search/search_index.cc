#include "search/search_index.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unicode/uversion.h>

#include <string.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "search/display_text.h"
#include "search/fold.h"
#include "search/reading.h"
#include "search/reading_cache.h"
#include "search/relevance.h"
#include "search/romaji.h"
#include "search/text_blocks.h"
#include "store/connection.h"
#include "store/schema.h"

namespace kelvanis {

const char* const kSearchFieldNames[kSearchFieldCount] = {"title", "desc", "keywd", "rout"};

namespace {

// A failure of the index's work, carried to Find with its Status.
class StatusError : public std::runtime_error {
 public:
  explicit StatusError(Status status)
      : std::runtime_error(status.message()), status_(std::move(status)) {}
  const Status& status() const { return status_; }

 private:
  Status status_;
};

// The Status of what the index's work raised: a StatusError's own, else a
// failure with the exception's text (ICU or MeCab that cannot start).
Status StatusOf(const std::exception& error) {
  if (const auto* failed = dynamic_cast<const StatusError*>(&error)) return failed->status();
  return Status::Failed(error.what());
}

// The entries' columns (store/schema.h), by their index in the select.
std::string SelectEntries() { return std::string("select ") + kEntryColumns + " from mcnt"; }

// The version of what Store derives from a stored text (DisplayText, Fold,
// Reader::Read, Loose and how they are joined). Raise it with any change to
// them, so that no cache file serves a form the code no longer derives.
constexpr int kDerivedTextVersion = 2;

// Rows a build reads at a time; the database is not held between groups,
// so the program's own saves wait for at most one group.
constexpr int kRowsAtATime = 1000;

// The columns of SelectEntries.
enum Column { kIdColumn, kTitleColumn, kDesColumn, kKeywdColumn, kEdateColumn, kRoutColumn };
constexpr int kColumnCount = 6;

// The stored column of each field.
constexpr Column kFieldColumn[kSearchFieldCount] = {kTitleColumn, kDesColumn, kKeywdColumn,
                                                    kRoutColumn};

// Characters of the description an excerpt shows.
constexpr size_t kExcerptLength = 120;

// Within a field's searchable text its forms are separated by NUL; query
// words hold none, so no match spans two of them.
constexpr char kFormSeparator = '\0';

constexpr unsigned kTitleBit = 1u << kTitleField;
constexpr unsigned kKeywdBit = 1u << kKeywdField;

// A 64-bit hash of the stored texts of a row, to tell a changed row from an
// unchanged one; eight bytes a step, since every row is hashed at each start.
uint64_t RowHash(const char* const* columns) {
  uint64_t hash = 14695981039346656037ull;
  const auto take = [&hash](uint64_t word) {
    hash = (hash ^ word) * 0x9e3779b97f4a7c15ull;
    hash ^= hash >> 29;
  };
  for (int column = kTitleColumn; column < kColumnCount; ++column) {
    const std::string_view text = columns[column] ? columns[column] : "";
    for (size_t at = 0; at < text.size(); at += 8) {
      uint64_t word = 0;
      std::memcpy(&word, text.data() + at, std::min<size_t>(8, text.size() - at));
      take(word);
    }
    take(text.size());  // where the column ends
  }
  return hash;
}

// The fields (by their searchable texts) in which `form` occurs, a bit per
// field. Title and keywords, which decide the rank, are always looked at;
// the description and the route only while no field holds the form, unless
// `every_field`.
// `field_text(field)` gives a field's searchable text.
template <typename FieldText>
unsigned FieldsHolding(const FieldText& field_text, const QueryForm& form, bool every_field) {
  static constexpr int kOrder[] = {kTitleField, kKeywdField, kDescField, kRoutField};
  unsigned found = 0;
  for (int field : kOrder) {
    if (found != 0 && field != kKeywdField && !every_field) break;
    if (FindForm(field_text(field), form).first != std::string_view::npos) found |= 1u << field;
  }
  return found;
}

}  // namespace

// Each field's derived text for one row: its cache key and its text, from
// the cache or made now (in `made`).
struct SearchIndex::RowTexts {
  std::array<CacheKey, kSearchFieldCount> key{};
  std::array<std::string_view, kSearchFieldCount> derived;
  std::array<std::string, kSearchFieldCount> made;
  bool from_cache = false;  // every derived text is in the cache as loaded
};

namespace {

// An entry's texts: its date, each field as shown and each field's
// searchable text (its forms). They are a piece of the index's own memory,
// or, for an entry that a build beside the window read from the cache, the
// date and the texts as shown are, while the searchable texts are read in
// place from the cache file until the thread has copied them (Copied).
struct EntryTexts {
  static constexpr int kDate = 0;
  static constexpr int kShown = 1;                           // + field
  static constexpr int kSearchable = 1 + kSearchFieldCount;  // + field
  static constexpr int kCount = 1 + 2 * kSearchFieldCount;

  // `parts` copied to a piece of `blocks` or, without, of their own; with
  // `file`, the searchable texts are not copied but read in place from it.
  static EntryTexts Make(const std::array<std::string_view, kCount>& parts, TextBlocks* blocks,
                         std::shared_ptr<const void> file = nullptr) {
    const int copied = file ? kSearchable : kCount;
    size_t size = 0;
    for (int part = 0; part < copied; ++part) size += parts[part].size();
    std::shared_ptr<char> own = blocks ? blocks->Take(size) : TextBlocks::TakeAlone(size);
    EntryTexts texts;
    texts.text = parts;
    char* at = own.get();
    for (int part = 0; part < copied; ++part) {
      texts.text[part] = std::string_view(at, parts[part].size());
      at = std::copy(parts[part].begin(), parts[part].end(), at);
    }
    texts.own = std::move(own);
    texts.file = std::move(file);
    return texts;
  }

  // The same texts, none of them read from the cache file.
  EntryTexts Copied(TextBlocks* blocks) const { return file ? Make(text, blocks) : *this; }

  Signature Signed() const {
    Signature signature;
    for (int field = 0; field < kSearchFieldCount; ++field) {
      signature.Add(text[kSearchable + field]);
    }
    return signature;
  }

  std::array<std::string_view, kCount> text;
  // The piece that holds what is not in `file`; shared with a write of the
  // cache in progress.
  std::shared_ptr<const char> own;
  std::shared_ptr<const void> file;  // the cache file as read, while texts are in it
};

}  // namespace

// What the thread of PrepareInBackground makes after the build: the texts
// of each entry as it took them, the signatures of those texts and the
// same texts copied out of the cache file.
struct SearchIndex::Finishing {
  std::vector<EntryTexts, LargeAllocator<EntryTexts>> taken;
  Signatures signatures;
  std::vector<EntryTexts, LargeAllocator<EntryTexts>> copied;
};

struct SearchIndex::Entry {
  long long id = 0;
  uint64_t row_hash = 0;
  std::array<CacheKey, kSearchFieldCount> key{};  // of each field's stored text
  EntryTexts texts;

  std::string_view Edate() const { return texts.text[EntryTexts::kDate]; }
  std::string_view Shown(int field) const { return texts.text[EntryTexts::kShown + field]; }
  std::string_view Searchable(int field) const {
    return texts.text[EntryTexts::kSearchable + field];
  }

  unsigned FieldsWith(const QueryForm& form, bool every_field) const {
    return FieldsHolding([this](int field) { return Searchable(field); }, form, every_field);
  }

  // The fields in SearchField order, for Relevance.
  std::array<FieldTexts, kSearchFieldCount> Fields() const {
    std::array<FieldTexts, kSearchFieldCount> fields;
    for (int field = 0; field < kSearchFieldCount; ++field) {
      fields[field] = {Searchable(field), Shown(field)};
    }
    return fields;
  }
};

struct SearchIndex::Background {
  std::mutex mutex;
  bool done = false;  // the build has ended; guarded by mutex
  // Guarded by mutex; null when the build failed or was taken over.
  std::unique_ptr<SearchIndex> built;
  bool finished = false;  // nothing more is to come; guarded by mutex
  // What the thread made after the build, for an index taken over before
  // it was made (Finish); guarded by mutex.
  std::optional<Finishing> finishing;
  std::atomic<bool> stop{false};
  std::thread thread;

  ~Background() {
    stop = true;
    if (thread.joinable()) thread.join();
  }
};

SearchIndex::SearchIndex(std::string database_path, std::string cache_path)
    : path_(std::move(database_path)), cache_path_(std::move(cache_path)) {}

SearchIndex::~SearchIndex() {
  background_.reset();
  // Changes are written on the writer's thread as they come; only those
  // too recent for it are written now.
  writer_.reset();
  if (cache_dirty_) {
    try {
      SaveCache();
    } catch (const std::exception&) {
      // A cache left unwritten loses nothing.
    }
  }
}

void SearchIndex::PrepareInBackground() {
  if (background_ || db_) return;
  background_ = std::make_unique<Background>();
  Background* work = background_.get();
  work->thread = std::thread([work, path = path_, cache_path = cache_path_] {
    // The entries first, unsigned and with their searchable texts read in
    // place from the cache file, so that queries are answered as soon as
    // they can be; then their signatures and texts of their own.
    std::unique_ptr<SearchIndex> index;
    Finishing finishing;
    try {
      index = std::make_unique<SearchIndex>(path, cache_path);
      index->stop_ = &work->stop;
      index->signed_ = false;
      index->in_place_ = true;
      index->Refresh();
      index->stop_ = nullptr;
      index->in_place_ = false;
      finishing.taken.reserve(index->entries_.size());
      for (const Entry& entry : index->entries_) finishing.taken.push_back(entry.texts);
    } catch (...) {
      index.reset();
    }
    const bool built = index != nullptr;
    {
      std::lock_guard<std::mutex> lock(work->mutex);
      work->built = std::move(index);
      work->done = true;
      work->finished = !built;
    }
    if (!built) return;
    try {
      TextBlocks blocks;
      finishing.signatures.reserve(finishing.taken.size());
      finishing.copied.reserve(finishing.taken.size());
      for (const EntryTexts& texts : finishing.taken) {
        if (work->stop) return;
        finishing.signatures.push_back(texts.Signed());
        finishing.copied.push_back(texts.Copied(&blocks));
      }
    } catch (const std::exception&) {
      finishing = Finishing();  // Finish then signs and copies every entry itself
    }
    std::lock_guard<std::mutex> lock(work->mutex);
    if (work->built) {
      // Not taken over yet: finished where it is.
      try {
        work->built->Finish(std::move(finishing));
      } catch (const std::exception&) {
        // Left as it is: every entry is either copied or still read in place.
      }
    } else {
      work->finishing = std::move(finishing);
    }
    work->finished = true;
  });
}

void SearchIndex::Finish(Finishing finishing) {
  Signatures& signatures = finishing.signatures;
  signatures.resize(entries_.size());
  for (size_t slot = 0; slot < entries_.size(); ++slot) {
    Entry& entry = entries_[slot];
    if (slot < finishing.taken.size() && finishing.taken[slot].own == entry.texts.own) {
      entry.texts = std::move(finishing.copied[slot]);
    } else {
      // Changed or moved since the thread took its texts.
      entry.texts = entry.texts.Copied(nullptr);
      signatures[slot] = entry.texts.Signed();
    }
  }
  signatures_ = std::move(signatures);
  signed_ = true;
}

bool SearchIndex::TakeBackground() {
  if (!background_) return true;
  std::unique_ptr<SearchIndex> built;
  bool finished = false;
  {
    std::lock_guard<std::mutex> lock(background_->mutex);
    if (!background_->done) return false;
    built = std::move(background_->built);
    finished = background_->finished;
  }
  if (built) {
    writer_.reset();  // none has begun before the index is built
    cache_ = std::move(built->cache_);
    cache_loaded_ = false;
    cache_dirty_ = std::exchange(built->cache_dirty_, false);
    reader_ = std::move(built->reader_);
    db_ = std::move(built->db_);
    device_ = built->device_;
    inode_ = built->inode_;
    data_version_ = built->data_version_;
    entries_ = std::move(built->entries_);
    slot_of_id_ = std::move(built->slot_of_id_);
    signatures_ = std::move(built->signatures_);
    signed_ = built->signed_;
    built_ = true;
    // The thread waited for locks as long as the store does; this thread
    // waits as long as it was told.
    if (db_ && busy_timeout_ms_ >= 0) sqlite3_busy_timeout(db_->handle(), busy_timeout_ms_);
  }
  if (finished) {
    // The thread has finished: joined at once. What it made after the
    // index was taken over is taken now.
    std::optional<Finishing> finishing = std::move(background_->finishing);
    background_.reset();
    if (finishing) Finish(std::move(*finishing));
  }
  return true;
}

bool SearchIndex::TakeFromBackground() {
  TakeBackground();
  return !background_;
}

size_t SearchIndex::size() const { return entries_.size(); }

void SearchIndex::Refresh() {
  const bool use_cache = Open() || entries_.empty();
  long long version = -1;
  db_->ForEachRow("pragma data_version", [&](int count, char** values) {
    if (count == 1 && values[0] != nullptr) version = std::atoll(values[0]);
    return false;
  });
  if (version >= 0 && version == data_version_) return;
  Reconcile(use_cache);
  data_version_ = version;
  built_ = true;
}

bool SearchIndex::Open() {
  if (!reader_) reader_ = std::make_unique<Reader>();
  if (!cache_) {
    cache_ = std::make_unique<ReadingCache>(
        cache_path_, "derived " + std::to_string(kDerivedTextVersion) + "; ICU " + U_ICU_VERSION +
                         "; " + reader_->DictionaryIdentity());
  }
  struct stat file {};
  if (::stat(path_.c_str(), &file) != 0) throw StatusError(CheckDatabaseFile(path_).In(path_));
  if (db_ && file.st_dev == device_ && file.st_ino == inode_) return false;
  // First use, or the file was replaced: what the index holds is checked
  // row by row against the file now there.
  db_ = std::make_unique<Connection>(
      path_, busy_timeout_ms_ < 0 ? StoreOptions() : StoreOptions{busy_timeout_ms_});
  if (!db_->ok()) {
    const Status status = db_->status().In(path_);
    db_.reset();
    throw StatusError(status);
  }
  device_ = file.st_dev;
  inode_ = file.st_ino;
  data_version_ = -1;
  return true;
}

void SearchIndex::Reconcile(bool use_cache) {
  // The cache file's sum is taken on a thread of its own beside the rows:
  // a file damaged after all is found out before the entries are used.
  std::future<bool> whole;
  cache_loaded_ = false;
  if (std::function<bool()> check = use_cache ? cache_->Map() : nullptr) {
    cache_loaded_ = true;
    try {
      whole = std::async(std::launch::async, check);
    } catch (const std::system_error&) {
      cache_loaded_ = check();  // no thread to be had: taken now
      if (!cache_loaded_) cache_->Release();
    }
  }
  const size_t cached = cache_->size();
  cache_used_.assign(cached, false);
  cache_used_count_ = 0;
  if (use_cache && !cache_loaded_) cache_dirty_ = true;  // missing, damaged or of another version
  std::vector<bool> seen(entries_.size());
  if (use_cache && entries_.empty()) {
    entries_.reserve(cached / kSearchFieldCount);
    if (signed_) signatures_.reserve(cached / kSearchFieldCount);
    slot_of_id_.reserve(cached / kSearchFieldCount);
  }
  RowTexts row;
  ForEachStoredRow([&](const char* const* columns) {
    const long long id = std::atoll(columns[kIdColumn]);
    auto slot = slot_of_id_.find(id);
    if (slot != slot_of_id_.end() && slot->second < seen.size()) {
      seen[slot->second] = true;
      const Entry& entry = entries_[slot->second];
      if (entry.row_hash == RowHash(columns)) {
        // Unchanged: its records are still in use.
        for (const CacheKey& key : entry.key) {
          size_t record = 0;
          if (cache_loaded_ && cache_->Find(key, &record)) {
            UseRecord(record);
          } else if (cache_loaded_) {
            cache_dirty_ = true;
          }
        }
        return;
      }
    }
    Prepare(columns, row);
    Store(columns, row);
  });
  if (whole.valid() && !whole.get()) {
    // Nothing read from a damaged file is kept: every row is read again
    // without it, and the file is written again.
    cache_loaded_ = false;
    cache_->Release();
    entries_.clear();
    signatures_.clear();
    slot_of_id_.clear();
    cache_dirty_ = true;
    Reconcile(false);
    return;
  }
  // Entries the database no longer holds; removing swaps the last entry into
  // the freed slot, so walk from the end.
  for (size_t slot = seen.size(); slot-- > 0;) {
    if (!seen[slot]) Remove(entries_[slot].id);
  }
  const bool loaded = cache_loaded_;
  cache_loaded_ = false;
  if (loaded || use_cache) {
    // Records that no entry uses any more make the file stale too.
    if (loaded && cache_used_count_ != cached) cache_dirty_ = true;
    cache_->Release();
  }
  std::vector<bool>().swap(cache_used_);
  blocks_ = TextBlocks();  // its last block stays with the entries in it
  // Changes made elsewhere while the program runs are written after the
  // query, beside it.
  if (cache_dirty_ && use_cache) {
    writer_.reset();  // one write at a time
    SaveCache();
  }
}

void SearchIndex::UseRecord(size_t record) {
  if (record < cache_used_.size() && !cache_used_[record]) {
    cache_used_[record] = true;
    ++cache_used_count_;
  }
}

void SearchIndex::Prepare(const char* const* columns, RowTexts& row) {
  row.from_cache = cache_loaded_;
  for (int field = 0; field < kSearchFieldCount; ++field) {
    const char* stored = columns[kFieldColumn[field]] ? columns[kFieldColumn[field]] : "";
    row.key[field] = cache_->KeyOf(stored);
    size_t record = 0;
    if (std::optional<std::string_view> cached =
            cache_loaded_ ? cache_->Find(row.key[field], &record) : std::nullopt) {
      UseRecord(record);
      row.derived[field] = *cached;
    } else {
      cache_dirty_ = true;
      row.from_cache = false;
      row.made[field] = Derive(DisplayText(stored));
      row.derived[field] = row.made[field];
    }
  }
}

void SearchIndex::ForEachStoredRow(const std::function<void(const char* const*)>& visit) {
  // The rows in groups by rowid, each group read whole before any is worked
  // on, so that no read lock is held while texts are derived.
  std::vector<std::array<std::string, kColumnCount>> group;
  std::vector<std::array<bool, kColumnCount>> present;
  std::array<const char*, kColumnCount> columns{};
  long long after = LLONG_MIN;
  for (;;) {
    if (stop_ && *stop_) {
      cache_->Release();
      throw std::runtime_error("stopped");
    }
    size_t rows = 0;
    int rc = db_->ForEachRow(
        std::string("select rowid,") + kEntryColumns + " from mcnt where rowid>" +
            std::to_string(after) + " order by rowid limit " + std::to_string(kRowsAtATime),
        [&](int count, char** values) {
          if (count != kColumnCount + 1 || values[0] == nullptr) return true;
          after = std::atoll(values[0]);
          if (rows == group.size()) {
            group.emplace_back();
            present.emplace_back();
          }
          for (int column = 0; column < kColumnCount; ++column) {
            present[rows][column] = values[column + 1] != nullptr;
            group[rows][column].assign(values[column + 1] ? values[column + 1] : "");
          }
          ++rows;
          return true;
        });
    if (rc != SQLITE_OK) {
      const Status status = db_->StatusOf(rc).In(path_);
      db_.reset();  // the next query starts afresh
      cache_->Release();
      throw StatusError(status);
    }
    for (size_t row = 0; row < rows; ++row) {
      for (int column = 0; column < kColumnCount; ++column) {
        columns[column] = present[row][column] ? group[row][column].c_str() : nullptr;
      }
      if (columns[kIdColumn] != nullptr) visit(columns.data());
    }
    if (rows < static_cast<size_t>(kRowsAtATime)) break;
  }
}

std::string SearchIndex::Derive(const std::string& text) {
  const std::string folded = Fold(text);
  const std::string reading = reader_->Read(text);
  const std::string& spoken = reading.empty() ? folded : reading;
  const std::string loose = Loose(spoken);
  std::string derived = folded;
  if (spoken != folded) (derived += kFormSeparator) += spoken;
  if (loose != spoken) (derived += kFormSeparator) += loose;
  return derived;
}

// What a write of the cache needs of the entries, taken at one moment: the
// texts are shared, not copied, so the write can go on beside later changes.
struct SearchIndex::CacheSnapshot {
  struct Texts {
    std::array<CacheKey, kSearchFieldCount> key;
    EntryTexts texts;
  };
  std::vector<Texts> entries;
  mode_t mode = 0;

  void WriteTo(const ReadingCache& cache) const {
    std::vector<ReadingCache::Record> records;
    records.reserve(entries.size() * kSearchFieldCount);
    for (const Texts& entry : entries) {
      for (int field = 0; field < kSearchFieldCount; ++field) {
        records.push_back({entry.key[field], entry.texts.text[EntryTexts::kSearchable + field]});
      }
    }
    cache.Save(std::move(records), mode);
  }
};

// A write of the cache on a thread of its own.
struct SearchIndex::CacheWriter {
  std::atomic<bool> done{false};
  std::thread thread;

  ~CacheWriter() {
    if (thread.joinable()) thread.join();
  }
};

std::optional<SearchIndex::CacheSnapshot> SearchIndex::TakeSnapshot() {
  cache_dirty_ = false;  // a cache that cannot be written is not tried again and again
  if (!cache_ || cache_path_.empty() || (stop_ && *stop_)) return std::nullopt;
  struct stat file {};
  if (::stat(path_.c_str(), &file) != 0) return std::nullopt;
  CacheSnapshot snapshot;
  snapshot.mode = file.st_mode;
  snapshot.entries.reserve(entries_.size());
  for (const Entry& entry : entries_) {
    snapshot.entries.push_back({entry.key, entry.texts});
  }
  return snapshot;
}

void SearchIndex::SaveCache() {
  if (std::optional<CacheSnapshot> snapshot = TakeSnapshot()) snapshot->WriteTo(*cache_);
}

void SearchIndex::SaveCacheInBackground() {
  if (!cache_dirty_) return;
  if (writer_) {
    if (!writer_->done) return;  // the next change or query starts the next write
    writer_.reset();
  }
  try {
    std::optional<CacheSnapshot> snapshot = TakeSnapshot();
    if (!snapshot) return;
    auto writer = std::make_unique<CacheWriter>();
    writer->thread =
        std::thread([done = &writer->done, cache = cache_.get(), snapshot = std::move(*snapshot)] {
          try {
            snapshot.WriteTo(*cache);
          } catch (const std::exception&) {
            // A cache left unwritten loses nothing.
          }
          *done = true;
        });
    writer_ = std::move(writer);
  } catch (const std::exception&) {
    // Not written now: a cache is never the truth.
  }
}

void SearchIndex::Store(const char* const* columns, const RowTexts& row) {
  Entry entry;
  entry.id = std::atoll(columns[kIdColumn]);
  entry.row_hash = RowHash(columns);
  entry.key = row.key;
  std::array<std::string, kSearchFieldCount> shown;
  std::array<std::string_view, EntryTexts::kCount> parts;
  parts[EntryTexts::kDate] = columns[kEdateColumn] ? columns[kEdateColumn] : "";
  for (int field = 0; field < kSearchFieldCount; ++field) {
    const char* stored = columns[kFieldColumn[field]] ? columns[kFieldColumn[field]] : "";
    shown[field] = DisplayText(stored);
    parts[EntryTexts::kShown + field] = shown[field];
    parts[EntryTexts::kSearchable + field] = row.derived[field];
  }
  // The entries a build reads are kept in blocks; one that changes later
  // has a piece of its own, so that its old texts leave with it. A build
  // beside the window leaves the searchable texts in the cache file for its
  // thread to copy later.
  entry.texts = EntryTexts::Make(parts, built_ ? nullptr : &blocks_,
                                 in_place_ && row.from_cache ? cache_->File() : nullptr);
  auto [slot, added] = slot_of_id_.try_emplace(entry.id, entries_.size());
  if (added) {
    if (signed_) signatures_.push_back(entry.texts.Signed());
    entries_.push_back(std::move(entry));
  } else {
    if (signed_) signatures_[slot->second] = entry.texts.Signed();
    entries_[slot->second] = std::move(entry);
  }
}

void SearchIndex::Remove(long long id) {
  auto slot = slot_of_id_.find(id);
  if (slot == slot_of_id_.end()) return;
  const size_t freed = slot->second;
  slot_of_id_.erase(slot);
  if (freed + 1 != entries_.size()) {
    entries_[freed] = std::move(entries_.back());
    if (signed_) signatures_[freed] = signatures_.back();
    slot_of_id_[entries_[freed].id] = freed;
  }
  entries_.pop_back();
  if (signed_) signatures_.pop_back();
  cache_dirty_ = true;
}

void SearchIndex::EntryChanged(long long id) {
  if (!db_) return;  // nothing built yet; the first query reads everything
  bool found = false;
  int rc = SQLITE_ERROR;
  try {
    rc = db_->ForEachRow(SelectEntries() + " where id=" + std::to_string(id),
                         [&](int count, char** columns) {
                           if (count == kColumnCount && columns[kIdColumn] != nullptr) {
                             RowTexts row;
                             Prepare(columns, row);
                             Store(columns, row);
                             found = true;
                           }
                           return false;
                         });
  } catch (const std::exception&) {
    // rc stays an error
  }
  if (rc != SQLITE_OK && rc != SQLITE_ABORT) {
    db_.reset();  // unsure what the index holds: the next query checks every row
    return;
  }
  if (!found) Remove(id);
  SaveCacheInBackground();
}

SearchResult SearchIndex::Find(std::string_view query, size_t limit) {
  SearchResult result;
  std::vector<QueryWord> words;
  try {
    if (!romaji_) romaji_ = std::make_unique<Romaji>();
    words = ParseQuery(query, *romaji_);
    if (words.empty()) return result;
    if (!TakeBackground()) {
      result.pending = true;
      return result;
    }
    Refresh();
  } catch (const std::exception& error) {
    result.status = StatusOf(error);
    // Locked by another program: what the index holds, said to be so.
    if (!result.status.busy() || !built_) return result;
  }
  SaveCacheInBackground();
  SearchResult ranked = Rank(words, limit);
  ranked.stale = result.status.busy();
  return ranked;
}

SearchResult SearchIndex::FindOnce(std::string_view query, size_t limit) {
  if (db_ || background_) return Find(query, limit);
  SearchResult result;
  std::vector<QueryWord> words;
  try {
    if (!romaji_) romaji_ = std::make_unique<Romaji>();
    words = ParseQuery(query, *romaji_);
    if (words.empty()) return result;
    Open();
    cache_loaded_ = cache_->Load();
    cache_used_.assign(cache_->size(), false);
    cache_used_count_ = 0;
    cache_dirty_ = !cache_loaded_;
    // Each entry is looked at once: no signature to pass over it by.
    signed_ = false;
    // Every stored text's derived form, for the cache: views into the cache
    // as read, or into `fresh`.
    std::vector<ReadingCache::Record> records;
    records.reserve(cache_->size());
    std::deque<std::string> fresh;
    RowTexts row;
    ForEachStoredRow([&](const char* const* columns) {
      Prepare(columns, row);
      for (int field = 0; field < kSearchFieldCount; ++field) {
        if (!row.made[field].empty()) {
          row.derived[field] = fresh.emplace_back(std::move(row.made[field]));
          row.made[field].clear();
        }
        records.push_back({row.key[field], row.derived[field]});
      }
      // Only the entries that hold every word are kept.
      for (const QueryWord& word : words) {
        unsigned fields = 0;
        for (const QueryForm& form : word.forms) {
          fields |= FieldsHolding([&row](int field) { return row.derived[field]; }, form, false);
          if (fields != 0) break;
        }
        if (fields == 0) return;
      }
      Store(columns, row);
    });
    // Records that no entry uses make the file stale too.
    if (cache_loaded_ && cache_used_count_ != cache_->size()) cache_dirty_ = true;
    struct stat file {};
    if (cache_dirty_ && !cache_path_.empty() && ::stat(path_.c_str(), &file) == 0) {
      cache_->Save(std::move(records), file.st_mode);
    }
    cache_loaded_ = false;
    cache_->Release();
    std::vector<bool>().swap(cache_used_);
    cache_dirty_ = false;
    db_.reset();  // no index is kept: a later Find builds one
    slot_of_id_.clear();
  } catch (const std::exception& error) {
    cache_loaded_ = false;
    if (cache_) cache_->Release();
    std::vector<bool>().swap(cache_used_);
    signed_ = true;
    db_.reset();
    entries_.clear();
    slot_of_id_.clear();
    result.status = StatusOf(error);
    return result;
  }
  result = Rank(words, limit);
  entries_.clear();
  signed_ = true;
  return result;
}

SearchResult SearchIndex::Rank(const std::vector<QueryWord>& words, size_t limit) {
  SearchResult result;
  struct Match {
    size_t slot;
    bool all_in_title = true;
    bool all_in_title_or_keywd = true;
    int score = 0;
    uint64_t word_fields = 0;  // 4 bits a word, for the first 16 words
  };
  const bool signed_entries = signed_;
  std::vector<Match> matches;
  matches.reserve(entries_.size());
  for (size_t slot = 0; slot < entries_.size(); ++slot) matches.push_back(Match{slot});
  for (size_t word_index = 0; word_index < words.size(); ++word_index) {
    const QueryWord& word = words[word_index];
    std::vector<Signature> form_signatures;
    for (const QueryForm& form : word.forms) form_signatures.emplace_back(form.text);
    std::erase_if(matches, [&](Match& match) {
      // Only forms whose signature the entry's covers can occur in it.
      unsigned fields = 0;
      for (size_t form = 0; form < word.forms.size(); ++form) {
        if (!signed_entries || signatures_[match.slot].Covers(form_signatures[form])) {
          fields |= entries_[match.slot].FieldsWith(word.forms[form], false);
        }
      }
      if (word_index < 16) match.word_fields |= uint64_t{fields} << (4 * word_index);
      match.all_in_title = match.all_in_title && (fields & kTitleBit);
      match.all_in_title_or_keywd =
          match.all_in_title_or_keywd && (fields & (kTitleBit | kKeywdBit));
      return fields == 0;
    });
    if (matches.empty()) break;
  }

  auto rank = [](const Match& match) {
    return match.all_in_title ? 0 : match.all_in_title_or_keywd ? 1 : 2;
  };
  // Each match's figure (search/relevance.h), measured in full only where
  // the fields alone leave it a chance among the first `limit`.
  std::vector<unsigned> word_fields(words.size());
  auto fields_of = [&](const Match& match) {
    const Entry& entry = entries_[match.slot];
    for (size_t word = 0; word < words.size(); ++word) {
      if (word < 16) {
        word_fields[word] = static_cast<unsigned>(match.word_fields >> (4 * word)) & 0xFu;
      } else {
        word_fields[word] = 0;
        for (const QueryForm& form : words[word].forms) {
          word_fields[word] |= entry.FieldsWith(form, false);
        }
      }
    }
  };
  for (Match& match : matches) {
    fields_of(match);
    match.score = RelevanceFloor(word_fields);
  }
  int cutoff = INT_MIN;
  if (matches.size() > limit && limit > 0) {
    std::vector<int> floors;
    floors.reserve(matches.size());
    for (const Match& match : matches) floors.push_back(match.score);
    std::nth_element(floors.begin(), floors.begin() + static_cast<ptrdiff_t>(limit - 1),
                     floors.end(), std::greater<>());
    cutoff = floors[limit - 1] - kMostPerWord * static_cast<int>(words.size());
  }
  for (Match& match : matches) {
    if (match.score < cutoff) continue;  // below `limit` others whatever it adds
    fields_of(match);
    match.score = Relevance(entries_[match.slot].Fields(), words, word_fields);
  }
  auto better = [&](const Match& a, const Match& b) {
    const Entry& x = entries_[a.slot];
    const Entry& y = entries_[b.slot];
    if (a.score != b.score) return a.score > b.score;
    if (x.Edate() != y.Edate()) return x.Edate() > y.Edate();
    return x.id > y.id;
  };
  result.count = matches.size();
  const size_t shown = std::min(limit, matches.size());
  std::partial_sort(matches.begin(), matches.begin() + static_cast<ptrdiff_t>(shown), matches.end(),
                    better);
  for (size_t i = 0; i < shown; ++i) {
    result.hits.push_back(HitOf(entries_[matches[i].slot], words, rank(matches[i])));
    result.hits.back().score = matches[i].score;
  }
  return result;
}

SearchHit SearchIndex::HitOf(const Entry& entry, const std::vector<QueryWord>& words, int rank) {
  SearchHit hit;
  hit.id = entry.id;
  for (int field = 0; field < kSearchFieldCount; ++field) hit.text[field] = entry.Shown(field);
  hit.edate = entry.Edate();
  hit.rank = rank;
  // Each field is marked with the words it holds, and only those are looked
  // for in it.
  std::array<std::vector<QueryWord>, kSearchFieldCount> held;
  for (const QueryWord& word : words) {
    unsigned fields = 0;
    for (const QueryForm& form : word.forms) fields |= entry.FieldsWith(form, true);
    for (int field = 0; field < kSearchFieldCount; ++field) {
      if (fields & (1u << field)) held[field].push_back(word);
    }
    hit.matched |= fields;
  }
  for (int field = 0; field < kSearchFieldCount; ++field) {
    hit.marked[field] = field == kDescField
                            ? MarkExcerpt(entry.Shown(field), held[field], *reader_, kExcerptLength)
                            : MarkAll(entry.Shown(field), held[field], *reader_);
  }
  return hit;
}

}  // namespace kelvanis
