#include "search/search_index.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <string.h>

#include <algorithm>
#include <cstdlib>

#include "search/display_text.h"
#include "search/fold.h"
#include "search/reading.h"
#include "search/romaji.h"
#include "store/connection.h"
#include "store/schema.h"

namespace kelvanis {

const char* const kSearchFieldNames[kSearchFieldCount] = {"title", "desc", "keywd", "rout"};

namespace {

// The entries' columns (store/schema.h), by their index in the select.
std::string SelectEntries() { return std::string("select ") + kEntryColumns + " from mcnt"; }

// The columns of SelectEntries.
enum Column { kIdColumn, kTitleColumn, kDesColumn, kKeywdColumn, kEdateColumn, kRoutColumn };
constexpr int kColumnCount = 6;

// The column texts of one row, null for NULL; valid until the next step.
using RowColumns = std::array<const char*, kColumnCount>;

RowColumns ColumnsOf(const Statement& select) {
  RowColumns columns;
  for (int column = 0; column < kColumnCount; ++column) {
    // The type first: reading the text may convert the value.
    columns[column] = select.Type(column) == SQLITE_NULL ? nullptr : select.Text(column).data();
  }
  return columns;
}

// The stored column of each field.
constexpr Column kFieldColumn[kSearchFieldCount] = {kTitleColumn, kDesColumn, kKeywdColumn,
                                                    kRoutColumn};

// Characters of the description an excerpt shows.
constexpr size_t kExcerptLength = 120;

// Within a field's searchable text its forms are separated by NUL, and the
// fields by 0x01; query words hold neither, so no match spans two of them.
constexpr char kFormSeparator = '\0';
constexpr char kFieldSeparator = '\x01';

constexpr unsigned kTitleBit = 1u << kTitleField;
constexpr unsigned kKeywdBit = 1u << kKeywdField;

// A 64-bit FNV-1a hash of the stored texts of a row, to tell a changed row
// from an unchanged one.
uint64_t RowHash(const char* const* columns) {
  uint64_t hash = 14695981039346656037ull;
  for (int column = kTitleColumn; column < kColumnCount; ++column) {
    for (const char* c = columns[column] ? columns[column] : ""; *c != '\0'; ++c) {
      hash = (hash ^ static_cast<unsigned char>(*c)) * 1099511628211ull;
    }
    hash = (hash ^ 0xFF) * 1099511628211ull;
  }
  return hash;
}

}  // namespace

struct SearchIndex::Entry {
  long long id = 0;
  std::string edate;
  uint64_t row_hash = 0;
  std::array<std::string, kSearchFieldCount> text;  // as shown
  std::string searchable;                           // every field's forms
  std::array<size_t, kSearchFieldCount> field_end{};

  // The fields in which `form` occurs, a bit per field. Title and keywords,
  // which decide the rank, are always looked at; the description and the
  // route only while no field holds the form, unless `every_field`.
  unsigned FieldsWith(const std::string& form, bool every_field) const {
    static constexpr int kOrder[] = {kTitleField, kKeywdField, kDescField, kRoutField};
    unsigned fields = 0;
    for (int field : kOrder) {
      if (fields != 0 && field != kKeywdField && !every_field) break;
      const size_t begin = field == 0 ? 0 : field_end[field - 1] + 1;
      if (::memmem(searchable.data() + begin, field_end[field] - begin, form.data(), form.size())) {
        fields |= 1u << field;
      }
    }
    return fields;
  }
};

SearchIndex::SearchIndex(std::string database_path)
    : path_(std::move(database_path)), busy_timeout_ms_(kBusyTimeoutMs) {}

SearchIndex::~SearchIndex() = default;

size_t SearchIndex::size() const { return entries_.size(); }

Status SearchIndex::Refresh() {
  if (!reader_) reader_ = std::make_unique<Reader>();
  struct stat file {};
  if (::stat(path_.c_str(), &file) != 0) return CheckDatabaseFile(path_).In(path_);
  if (!db_ || file.st_dev != device_ || file.st_ino != inode_) {
    // First use, or the file was replaced: what the index holds is checked
    // row by row against the file now there.
    db_ = std::make_unique<Connection>(path_, StoreOptions{busy_timeout_ms_});
    if (!db_->ok()) {
      const Status status = db_->status().In(path_);
      db_.reset();
      return status;
    }
    device_ = file.st_dev;
    inode_ = file.st_ino;
    data_version_ = -1;
  }
  long long version = -1;
  {
    Statement pragma(*db_, "pragma data_version");
    if (pragma.Step()) version = std::atoll(std::string(pragma.Text(0)).c_str());
  }
  if (version >= 0 && version == data_version_) return Status();
  Status status = Reconcile();
  if (status.ok()) {
    data_version_ = version;
    built_ = true;
  }
  return status;
}

Status SearchIndex::Reconcile() {
  std::vector<bool> seen(entries_.size());
  Status status = ReadRows(&seen);
  if (!status.ok()) {
    db_.reset();  // the next query starts afresh
    return status.In(path_);
  }
  // Entries the database no longer holds; removing swaps the last entry into
  // the freed slot, so walk from the end.
  for (size_t slot = seen.size(); slot-- > 0;) {
    if (!seen[slot]) Remove(entries_[slot].id);
  }
  return Status();
}

Status SearchIndex::ReadRows(std::vector<bool>* seen_slots) {
  std::vector<bool>& seen = *seen_slots;
  Statement select(*db_, SelectEntries());
  while (select.Step()) {
    const RowColumns columns = ColumnsOf(select);
    if (columns[kIdColumn] == nullptr) continue;
    const long long id = std::atoll(columns[kIdColumn]);
    auto slot = slot_of_id_.find(id);
    if (slot != slot_of_id_.end() && slot->second < seen.size()) {
      seen[slot->second] = true;
      if (entries_[slot->second].row_hash == RowHash(columns.data())) continue;
    }
    Store(columns.data());
  }
  return select.status();
}

void SearchIndex::Store(const char* const* columns) {
  Entry entry;
  entry.id = std::atoll(columns[kIdColumn]);
  entry.edate = columns[kEdateColumn] ? columns[kEdateColumn] : "";
  entry.row_hash = RowHash(columns);
  for (int field = 0; field < kSearchFieldCount; ++field) {
    const char* stored = columns[kFieldColumn[field]];
    std::string& text = entry.text[field];
    text = DisplayText(stored ? stored : "");
    const std::string folded = Fold(text);
    const std::string reading = reader_->Read(text);
    const std::string& spoken = reading.empty() ? folded : reading;
    const std::string loose = Loose(spoken);
    if (field > 0) entry.searchable += kFieldSeparator;
    entry.searchable += folded;
    if (spoken != folded) (entry.searchable += kFormSeparator) += spoken;
    if (loose != spoken) (entry.searchable += kFormSeparator) += loose;
    entry.field_end[field] = entry.searchable.size();
  }
  Signature signature(entry.searchable);
  auto [slot, added] = slot_of_id_.try_emplace(entry.id, entries_.size());
  if (added) {
    entries_.push_back(std::move(entry));
    signatures_.push_back(signature);
  } else {
    entries_[slot->second] = std::move(entry);
    signatures_[slot->second] = signature;
  }
}

void SearchIndex::Remove(long long id) {
  auto slot = slot_of_id_.find(id);
  if (slot == slot_of_id_.end()) return;
  const size_t freed = slot->second;
  slot_of_id_.erase(slot);
  if (freed + 1 != entries_.size()) {
    entries_[freed] = std::move(entries_.back());
    signatures_[freed] = signatures_.back();
    slot_of_id_[entries_[freed].id] = freed;
  }
  entries_.pop_back();
  signatures_.pop_back();
}

void SearchIndex::EntryChanged(long long id) {
  if (!db_) return;  // nothing built yet; the first query reads everything
  bool found = false;
  Status status;
  try {
    Statement select(*db_, SelectEntries() + " where id=?");
    select.Bind(1, id);
    if (select.Step()) {
      const RowColumns columns = ColumnsOf(select);
      if (columns[kIdColumn] != nullptr) {
        Store(columns.data());
        found = true;
      }
    }
    status = select.status();
  } catch (const std::exception& error) {
    status = Status::Failed(error.what());
  }
  if (!status.ok()) {
    db_.reset();  // unsure what the index holds: the next query checks every row
    return;
  }
  if (!found) Remove(id);
}

SearchResult SearchIndex::Find(std::string_view query, size_t limit) {
  SearchResult result;
  std::vector<QueryWord> words;
  try {
    if (!romaji_) romaji_ = std::make_unique<Romaji>();
    words = ParseQuery(query, *romaji_);
    if (words.empty()) return result;
    result.status = Refresh();
  } catch (const std::exception& error) {
    // ICU or MeCab could not start.
    result.status = Status::Failed(error.what());
  }
  if (result.status.busy() && built_) {
    result.status = Status();
    result.stale = true;
  }
  if (!result.status.ok()) return result;

  struct Match {
    size_t slot;
    bool all_in_title = true;
    bool all_in_title_or_keywd = true;
  };
  std::vector<Match> matches;
  matches.reserve(entries_.size());
  for (size_t slot = 0; slot < entries_.size(); ++slot) matches.push_back(Match{slot});
  for (const QueryWord& word : words) {
    std::vector<Signature> form_signatures(word.forms.begin(), word.forms.end());
    std::erase_if(matches, [&](Match& match) {
      // Only forms whose signature the entry's covers can occur in it.
      unsigned fields = 0;
      for (size_t form = 0; form < word.forms.size(); ++form) {
        if (signatures_[match.slot].Covers(form_signatures[form])) {
          fields |= entries_[match.slot].FieldsWith(word.forms[form], false);
        }
      }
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
  auto better = [&](const Match& a, const Match& b) {
    const Entry& x = entries_[a.slot];
    const Entry& y = entries_[b.slot];
    if (rank(a) != rank(b)) return rank(a) < rank(b);
    if (x.edate != y.edate) return x.edate > y.edate;
    return x.id > y.id;
  };
  result.count = matches.size();
  const size_t shown = std::min(limit, matches.size());
  std::partial_sort(matches.begin(), matches.begin() + static_cast<ptrdiff_t>(shown), matches.end(),
                    better);
  for (size_t i = 0; i < shown; ++i) {
    result.hits.push_back(HitOf(entries_[matches[i].slot], words, rank(matches[i])));
  }
  return result;
}

SearchHit SearchIndex::HitOf(const Entry& entry, const std::vector<QueryWord>& words, int rank) {
  SearchHit hit;
  hit.id = entry.id;
  hit.text = entry.text;
  hit.edate = entry.edate;
  hit.rank = rank;
  // Each field is marked with the words it holds, and only those are looked
  // for in it.
  std::array<std::vector<QueryWord>, kSearchFieldCount> held;
  for (const QueryWord& word : words) {
    unsigned fields = 0;
    for (const std::string& form : word.forms) fields |= entry.FieldsWith(form, true);
    for (int field = 0; field < kSearchFieldCount; ++field) {
      if (fields & (1u << field)) held[field].push_back(word);
    }
    hit.matched |= fields;
  }
  for (int field = 0; field < kSearchFieldCount; ++field) {
    hit.marked[field] = field == kDescField
                            ? MarkExcerpt(entry.text[field], held[field], *reader_, kExcerptLength)
                            : MarkAll(entry.text[field], held[field], *reader_);
  }
  return hit;
}

}  // namespace kelvanis
