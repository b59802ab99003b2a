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
// The index is built from the database on the first query and kept in step:
// the program tells it of each entry it adds, edits or deletes
// (EntryChanged), and before each answer it checks the database for changes
// made elsewhere (another process, a restore: PRAGMA data_version, and the
// file being replaced), reading again only the entries that differ. It
// keeps one read connection open between queries and writes nothing.
//
// A SearchIndex is for one thread at a time.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "search/marks.h"
#include "search/signature.h"
#include "store/status.h"

namespace kelvanis {

class Connection;
class Reader;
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
  // The title, keywords and route with the matches marked, and an excerpt of
  // the description around its first match.
  std::array<MarkedText, kSearchFieldCount> marked;
};

struct SearchResult {
  size_t count = 0;             // all entries that match
  std::vector<SearchHit> hits;  // the first of them, best first
  // Why no search could be made (the message names the database file); ok
  // when it was.
  Status status;
  // The database was locked by another program, so changes made elsewhere
  // could not be checked: the answer comes from the index as it was.
  bool stale = false;
};

class SearchIndex {
 public:
  // The index of the database file at `database_path`; nothing is read yet.
  explicit SearchIndex(std::string database_path);
  ~SearchIndex();
  SearchIndex(const SearchIndex&) = delete;
  SearchIndex& operator=(const SearchIndex&) = delete;

  // The entries that match UTF-8 `query`, at most `limit` of them with their
  // texts and marks. An empty or white-space-only query matches nothing.
  // When the database is missing, damaged or unreadable, or MeCab cannot
  // start, the result says so in `status`.
  SearchResult Find(std::string_view query, size_t limit);

  // How long the index's connection waits for a lock held by another
  // program (by default the store's kBusyTimeoutMs). Once the index is
  // built, a query that meets a longer lock is answered from the index as
  // it is, with `stale` set.
  void SetBusyTimeout(int ms) { busy_timeout_ms_ = ms; }

  // The program has added, edited or deleted entry `id`: it is read again
  // now (or dropped when gone). Does nothing before the first query. Never
  // throws: when the entry cannot be read, the next query checks every row.
  void EntryChanged(long long id);

  // The number of entries in the index.
  size_t size() const;

 private:
  struct Entry;

  Status Refresh();
  Status Reconcile();
  // Reads every row, storing those that changed; marks in `seen` the slots
  // of the entries it found.
  Status ReadRows(std::vector<bool>* seen);
  void Store(const char* const* columns);
  void Remove(long long id);
  SearchHit HitOf(const Entry& entry, const std::vector<QueryWord>& words, int rank);

  std::string path_;
  std::unique_ptr<Reader> reader_;
  std::unique_ptr<Romaji> romaji_;
  std::unique_ptr<Connection> db_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  long long data_version_ = -1;
  int busy_timeout_ms_;
  bool built_ = false;  // every row was read once
  std::vector<Entry> entries_;
  std::vector<Signature> signatures_;  // of each entry's searchable text, by slot
  std::unordered_map<long long, size_t> slot_of_id_;
};

}  // namespace kelvanis
