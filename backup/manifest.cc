/*
 * Reads and writes the manifest as tab-separated lines and maps each BackupReason to the word
 * stored for it. ReadManifest keeps only lines whose name passes StampOfName and whose count is a
 * non-negative integer. WriteManifest writes the whole list back through AtomicFile.
 */
#include "backup/manifest.h"

#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>

#include "backup/backup_name.h"
#include "store/atomic_file.h"

namespace kelvanis {

const char* ReasonName(BackupReason reason) {
  switch (reason) {
    case BackupReason::kDaily:
      return "daily";
    case BackupReason::kImport:
      return "import";
    case BackupReason::kDelete:
      return "delete";
    case BackupReason::kRestore:
      return "restore";
    case BackupReason::kCommand:
      return "backup";
  }
  // Reached only by a value outside the enumerators, which a cast can produce.
  return "backup";
}

Status ReadManifest(const std::string& folder, std::vector<ManifestLine>* lines) {
  lines->clear();
  const std::string path = folder + kManifestName;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // A missing manifest reads as an empty list rather than an error.
    if (errno == ENOENT) return Status();
    return Status::FromErrno(path, errno);
  }
  std::string line;
  while (std::getline(in, line)) {
    // Strips a trailing carriage return so that a file with CRLF line endings parses the same way.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const size_t tab1 = line.find('\t');
    // Both tabs are required. The reason runs from the second tab to the end of the line and may
    // itself contain tabs.
    const size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
    if (tab2 == std::string::npos) continue;
    ManifestLine entry;
    entry.name = line.substr(0, tab1);
    if (!StampOfName(entry.name)) continue;
    const char* first = line.data() + tab1 + 1;
    const char* last = line.data() + tab2;
    const auto [end, error] = std::from_chars(first, last, entry.entries);
    // The count must fill the whole field between the tabs, so "12x" or "-1" causes the line to be
    // dropped.
    if (error != std::errc() || end != last || entry.entries < 0) continue;
    entry.reason = line.substr(tab2 + 1);
    lines->push_back(entry);
  }
  if (in.bad()) return Status::FromErrno(path, errno != 0 ? errno : EIO);
  return Status();
}

Status WriteManifest(const std::string& folder, const std::vector<ManifestLine>& lines) {
  std::string text =
      "# The backups Kelvanis Personal made and checked. Rotation removes only the files\n"
      "# named here; files of your own in this folder are left alone.\n";
  for (const ManifestLine& line : lines) {
    text += line.name + "\t" + std::to_string(line.entries) + "\t" + line.reason + "\n";
  }
  // A new manifest gets mode 0600 and is synced before it replaces the old one.
  AtomicFile file(folder + kManifestName, {.new_mode = 0600, .sync = true});
  file.Append(text);
  return file.Commit();
}

}  // namespace kelvanis
