// Writing a page file whole or not at all.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store/atomic_file.h"
#include "store/status.h"

namespace kelvanis {

// A page file that cannot be created or written fails with
// Status::FromErrno(path, errno): kNotWritable (no permission, read-only,
// disk full, too large) or kFailed, naming `path` and the system's words,
// with the errno kept (Status::error_number); store/atomic_file.h says which
// targets are refused (a link that leads nowhere, a pipe).

// Writes every line followed by CR LF to a temporary file beside `path` and
// renames it over `path`. On failure the temporary file is removed and the
// old file stays.
Status WriteLines(const std::string& path, const std::vector<std::string>& lines);

// A page file written piece by piece, whole or not at all (an AtomicFile):
// the text goes to a temporary file beside `path` that Commit renames over
// `path`. Until then the old file stays; a PageFile destroyed without
// Commit removes its temporary file. The first failure removes the
// temporary file and is kept: later appends do nothing, and Commit returns
// it.
//
// A page in DIR/page/ shows what the database DIR/kelvanis.db holds, so it
// is no more readable by others than that file: a new page gets the
// database's permission bits (and is readable and writable by its owner),
// a replaced one keeps its own without those the database lacks. Without a
// database the page is its owner's alone.
class PageFile {
 public:
  explicit PageFile(const std::string& path);  // creates the temporary file
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;

  void Append(std::string_view text);
  // `text` followed by CR LF.
  void AppendLine(std::string_view text);
  // Puts the page in place; the first failure of the whole write, if any.
  Status Commit();
  // The first failure so far; ok while none.
  const Status& status() const { return file_.status(); }

 private:
  AtomicFile file_;
};

}  // namespace kelvanis
