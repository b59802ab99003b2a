// The entry database: the file app_dir + "kelvanis.db" with the table mcnt
// (id, title, des, keywd, edate, rout). Titles, descriptions, keywords and
// routes are stored as hex text of their Shift_JIS bytes; edate is the local
// time "yyyy/mm/dd hh:nn:ss".
//
// Every operation checks that the file exists, opens its own connection, runs
// its statements and closes the connection, also after a failed open. The
// database file, the table and indexes are never created here. The Try...
// functions say how an operation ended (store/status.h) and take the
// caller's StoreOptions (store/connection.h); the others keep the plain
// results that the window's router expects. The entries of
// a search are read by store/entries.h.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "store/connection.h"

namespace kelvanis {

// app_dir + "kelvanis.db". `app_dir` ends in "/".
std::string DatabasePath(const std::string& app_dir);

// The local time `when` as "yyyy/mm/dd hh:nn:ss".
std::string DateText(std::time_t when);

// The fields of an entry form, picked from its body as posted
// (application/x-www-form-urlencoded, UTF-8): each value is found by name,
// then decoded on its own ("+" and %XX escapes, up to a decoded NUL byte) and
// converted to Shift_JIS. Decoding after picking keeps a typed "&", "=" or
// quote inside its value.
struct PostedEntry {
  std::string id;
  std::string title;
  std::string desc;
  std::string keywd;
  std::string rout;
};
PostedEntry ParsePostedEntry(std::string_view form_body);

// Stores a new entry from a posted form body (fields title, desc, keywd,
// rout) under the largest id + 1 with the date of `now` and sets `id` to
// it. Ids are compared as numbers, also where the table holds them as text.
// kFailed when the new id would not fit in 32 bits.
//
// The largest id is read and the row inserted in one immediate transaction,
// so two writers cannot take the same id; a lock held by another connection
// is waited for up to options.busy_timeout_ms.
Status TryAddEntry(const std::string& app_dir, const std::string& form_body, int* id,
                   std::time_t now = std::time(nullptr), const StoreOptions& options = {});

// TryAddEntry's id, or -1 when it failed.
int AddEntry(const std::string& app_dir, const std::string& form_body,
             std::time_t now = std::time(nullptr));

// Rewrites title, des, keywd, rout and edate of the entry whose id is the
// posted field "id". kInvalidId when that id is not a decimal integer,
// kNotFound when no entry has it.
Status TryEditEntry(const std::string& app_dir, const std::string& form_body,
                    std::time_t now = std::time(nullptr), const StoreOptions& options = {});

// TryEditEntry; returns 1.
int EditEntry(const std::string& app_dir, const std::string& form_body,
              std::time_t now = std::time(nullptr));

// Deletes the entry whose id is the posted field "id", and sets
// `deleted_title`, when given, to its title (Shift_JIS) as read in the same
// transaction. kInvalidId and kNotFound as for TryEditEntry.
Status TryDeleteEntry(const std::string& app_dir, const std::string& form_body,
                      const StoreOptions& options = {}, std::string* deleted_title = nullptr);

// TryDeleteEntry; returns 1.
int DeleteEntry(const std::string& app_dir, const std::string& form_body);

// The stored form of a Shift_JIS value: HexEncode of its longest prefix of
// at most kMaxStoredValueBytes bytes that does not end inside a double-byte
// character.
std::string StoredText(std::string_view sjis);

// True for an optional minus sign followed by decimal digits that fit in a
// signed 64-bit integer.
bool IsDecimalId(const std::string& text);

// One entry with its texts decoded from hex: Shift_JIS bytes.
struct Entry {
  std::string id;
  std::string title;
  std::string des;
  std::string keywd;
  std::string edate;
  std::string rout;
};

// Reads the entry with this id into `entry`, which stays empty when no entry
// has it (the status is still ok). On any failure `entry` is empty too.
Status TryReadEntry(const std::string& app_dir, long long id, std::optional<Entry>* entry,
                    const StoreOptions& options = {});

// TryReadEntry's entry, if it could be read.
std::optional<Entry> ReadEntry(const std::string& app_dir, long long id);

}  // namespace kelvanis
