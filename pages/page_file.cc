#include "pages/page_file.h"

#include "store/store.h"

namespace kelvanis {

namespace {

// The permission bits of the pages in the folder of `path`: those of the
// database in the folder above, with the owner's reading and writing.
AtomicFileOptions PageModes(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash);
  const size_t above = folder.rfind('/');
  const std::string app_dir = above == std::string::npos ? "" : folder.substr(0, above + 1);
  const mode_t database = PermissionsOf(DatabasePath(app_dir), 0600) | 0600;
  return {.new_mode = database, .mode_limit = database};
}

}  // namespace

PageFile::PageFile(const std::string& path) : file_(path, PageModes(path)) {}

void PageFile::Append(std::string_view text) { file_.Append(text); }

void PageFile::AppendLine(std::string_view text) {
  file_.Append(text);
  file_.Append("\r\n");
}

Status PageFile::Commit() { return file_.Commit(); }

Status WriteLines(const std::string& path, const std::vector<std::string>& lines) {
  PageFile file(path);
  for (const std::string& line : lines) file.AppendLine(line);
  return file.Commit();
}

}  // namespace kelvanis
