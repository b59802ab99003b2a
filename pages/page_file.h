// Writing a page file whole or not at all.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store/status.h"

namespace kelvanis {

// A page file that cannot be created or written fails with
// Status::FromErrno(path, errno): kNotWritable (no permission, read-only,
// disk full, too large) or kFailed, naming `path` and the system's words,
// with the errno kept (Status::error_number).

// Writes every line followed by CR LF to a temporary file beside `path` and
// renames it over `path`. On failure the temporary file is removed and the
// old file stays.
Status WriteLines(const std::string& path, const std::vector<std::string>& lines);

// A page file written piece by piece: the text goes to a temporary file
// beside `path`, named "." + the page's name + kTempMark + six letters or
// digits (".home.html.kelvanis-partial.a1B2c3"), which Commit renames over
// `path`. Until then the old file stays; a PageFile destroyed without
// Commit removes its temporary file. The first failure removes the
// temporary file and is kept: later appends do nothing, and Commit returns
// it.
//
// A writer holds a lock on its temporary file until the rename. A process
// killed while writing leaves its file behind; the next PageFile for the
// same path removes every such file that no writer holds and that has not
// changed for kStaleTempSeconds. Only names of that form are touched: a
// user's "home.html.backup" or "home.html.notes1" stays.
inline constexpr int kStaleTempSeconds = 2;
inline constexpr char kTempMark[] = ".kelvanis-partial.";

class PageFile {
 public:
  explicit PageFile(const std::string& path);  // creates the temporary file
  ~PageFile();
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;

  void Append(std::string_view text);
  // `text` followed by CR LF.
  void AppendLine(std::string_view text);
  // Puts the page in place; the first failure of the whole write, if any.
  Status Commit();
  // The first failure so far; ok while none.
  const Status& status() const { return status_; }

 private:
  void Flush();
  void Fail(int error_number);

  std::string path_;
  std::string temp_path_;
  int fd_ = -1;
  std::string buffer_;
  Status status_;
};

}  // namespace kelvanis
