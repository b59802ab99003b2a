// Writing a page file whole or not at all.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanis {

// Raised when a page file cannot be created or written. The message is
// "ファイル <path> を作成できません" (UTF-8, the path as given) followed by
// ": " and the system's text for `error_number` (disk full, permission
// denied, ...).
class FileCreateError : public std::runtime_error {
 public:
  FileCreateError(const std::string& path, int error_number);
};

// Writes every line followed by CR LF to a temporary file beside `path` and
// renames it over `path`. On failure the temporary file is removed, the old
// file stays, and FileCreateError is thrown.
void WriteLines(const std::string& path, const std::vector<std::string>& lines);

// A page file written piece by piece: the text goes to a temporary file
// beside `path`, named "." + the page's name + kTempMark + six letters or
// digits (".home.html.kelvanis-partial.a1B2c3"), which Commit renames over
// `path`. Until then the old file stays; a PageFile destroyed without
// Commit removes its temporary file. Every failure removes the temporary
// file and throws FileCreateError.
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
  void Commit();

 private:
  void Flush();
  [[noreturn]] void Fail(int error_number);

  std::string path_;
  std::string temp_path_;
  int fd_ = -1;
  std::string buffer_;
};

}  // namespace kelvanis
