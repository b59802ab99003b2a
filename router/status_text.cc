/*
 * Turns the outcomes of operations and Status values into the UTF-8 lines the window shows, by
 * filling catalogue templates through Fill with named values. ProblemText is the shared step that
 * turns a Status code into a clause, and the save, delete and bad-database lines embed that
 * clause. NotWrittenText refines the not-writable case by the system's error number. Many values
 * that come from outside, such as messages, paths and program names, pass through ValidUtf8 before
 * they are filled in. Entry titles and search keys go through QuotedText instead.
 */
#include "router/status_text.h"

#include <cerrno>
#include <cstring>

#include "codec/utf8_check.h"
#include "texts/fill.h"

namespace kelvanis {

// Counts code points, not bytes: each step reads one whole UTF-8 sequence from the already
// validated text. The limit is checked before anything is appended. So a text of exactly
// kMaxQuotedChars code points comes back whole, while one more gives the first kMaxQuotedChars and
// "…". For example, with the limit of 40, a 41-character title yields 40 characters and the
// ellipsis.
std::string QuotedText(std::string_view text) {
  const std::string valid = ValidUtf8(text);
  std::string quoted;
  size_t chars = 0;
  for (size_t i = 0; i < valid.size();) {
    const size_t size = ReadUtf8Sequence(std::string_view(valid).substr(i)).size;
    if (chars == kMaxQuotedChars) return quoted + "…";
    const unsigned char byte = static_cast<unsigned char>(valid[i]);
    // Bytes below 0x20 and 0x7F are one-byte characters in UTF-8, so replacing the sequence with
    // one space drops nothing else.
    if (byte < 0x20 || byte == 0x7F) {
      quoted += ' ';
    } else {
      quoted.append(valid, i, size);
    }
    ++chars;
    i += size;
  }
  return quoted;
}

std::string AddedStatus(long long id) { return Fill(kAddedStatus, {{"id", std::to_string(id)}}); }

std::string EditedStatus() { return kEditedStatus; }

// An empty title is shown as kUntitled; any other title is cleaned and cut by QuotedText.
std::string DeletedStatus(std::string_view title) {
  return Fill(kDeletedStatus,
              {{"title", title.empty() ? std::string(kUntitled) : QuotedText(title)}});
}

namespace {

// Why the database could not be written, by the system's error.
std::string NotWrittenText(const Status& status) {
  // Common errors get their own sentence: ENOSPC and EDQUOT both read as a full disk, and EACCES
  // and EPERM both read as missing permission.
  switch (status.error_number()) {
    case ENOSPC:
    case EDQUOT:
      return kDiskFullText;
    case EIO:
      return kWriteIoErrorText;
    case EROFS:
      return kReadOnlyText;
    case EACCES:
    case EPERM:
      return kNoWritePermissionText;
    default:
      break;
  }
  // Any other error falls back to strerror's wording; with no error number, the Status message is
  // used as the cause.
  const std::string cause =
      status.error_number() != 0 ? std::strerror(status.error_number()) : status.message();
  return Fill(kNotWritableText, {{"cause", ValidUtf8(cause)}});
}

}  // namespace

// kOk yields an empty clause. kFailed, and any code value not listed, falls through to
// kStoreFailedText with the cleaned Status message.
std::string ProblemText(const Status& status) {
  switch (status.code()) {
    case Status::Code::kOk:
      return std::string();
    case Status::Code::kNoDatabase:
      return kNoDatabaseText;
    case Status::Code::kBusy:
      return kDatabaseBusyText;
    case Status::Code::kNotWritable:
      return NotWrittenText(status);
    case Status::Code::kNotFound:
      return kNotFoundText;
    case Status::Code::kInvalidId:
      return kInvalidIdText;
    case Status::Code::kDamaged:
      return kDamagedText;
    case Status::Code::kUnreadable:
      return kUnreadableText;
    case Status::Code::kStopped:
      return kStoppedText;
    case Status::Code::kFailed:
      break;
  }
  return Fill(kStoreFailedText, {{"message", ValidUtf8(status.message())}});
}

std::string SaveFailedStatus(const Status& status) {
  return Fill(kSaveFailedStatus, {{"problem", ProblemText(status)}});
}

std::string DeleteFailedStatus(const Status& status) {
  return Fill(kDeleteFailedStatus, {{"problem", ProblemText(status)}});
}

// The problem clause, the raw message and the path are all offered to the template;
// kBadDatabaseStatus decides which of them appear.
std::string BadDatabaseStatus(const std::string& path, const Status& status) {
  return Fill(kBadDatabaseStatus, {{"problem", ProblemText(status)},
                                   {"message", ValidUtf8(status.message())},
                                   {"path", ValidUtf8(path)}});
}

std::string OpenerNotStartedText(const char* what, const std::string& program) {
  return Fill(kOpenerNotStartedText, {{"what", what}, {"program", ValidUtf8(program)}});
}

// A negative exit_status is taken as an end by a signal and gets its own text, with no number. Any
// other status is shown as its number.
std::string OpenerFailedText(const char* what, const std::string& program, int exit_status) {
  if (exit_status < 0) {
    return Fill(kOpenerCrashedText, {{"what", what}, {"program", ValidUtf8(program)}});
  }
  return Fill(
      kOpenerFailedText,
      {{"what", what}, {"program", ValidUtf8(program)}, {"status", std::to_string(exit_status)}});
}

std::string NoOpenerText() { return kNoOpenerText; }

namespace {

// The system's words for what went wrong with a file.
std::string SystemWords(const Status& status) {
  // The same choice as in NotWrittenText: strerror when there is an error number, else the
  // message.
  return status.error_number() != 0 ? std::strerror(status.error_number()) : status.message();
}

// The folder part of `path`, without its last "/".
std::string FolderOf(const std::string& path) {
  // For example, "/home/a/start.html" gives "/home/a", and "start.html" with no slash gives ".".
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

std::string PageNotWrittenText(const std::string& path, const Status& status) {
  return Fill(kFileNotCreatedText, {{"path", path}, {"cause", SystemWords(status)}});
}

ErrorPageText PageNotWrittenPageText(const std::string& path, const Status& status) {
  // The folder is cleaned once and reused by both the reason and the advice.
  const std::string shown_folder = ValidUtf8(FolderOf(path));
  ErrorPageText text;
  text.heading = kStartPageNotShownHeading;
  text.detail = PageNotWrittenText(path, status);
  // ENOENT and ENOTDIR both mean a folder on the path is missing or is not a folder. Permission
  // and read-only errors share the permission wording, and anything else names the whole path.
  switch (status.error_number()) {
    case ENOENT:
    case ENOTDIR:
      text.reason = Fill(kNoFolderReason, {{"folder", shown_folder}});
      text.advice = kNoFolderAdvice;
      break;
    case EACCES:
    case EPERM:
    case EROFS:
      text.reason = Fill(kNoPermissionReason, {{"folder", shown_folder}});
      text.advice = Fill(kNoPermissionAdvice, {{"folder", shown_folder}});
      break;
    default:
      text.reason = Fill(kNotWrittenReason, {{"path", ValidUtf8(path)}});
      text.advice = kNotWrittenAdvice;
      break;
  }
  return text;
}

// Each step of readying the folder has its own sentence. kNone, or a step value not listed, falls
// through to the general kFolderNotReadyText built from the status message.
std::string DataFolderProblemText(const DataFolderStatus& problem) {
  const std::string& path = problem.path;
  switch (problem.step) {
    case DataFolderStep::kNone:
      break;
    case DataFolderStep::kHome:
      return kNoHomeText;
    case DataFolderStep::kMakeFolder:
      return Fill(kFolderNotMadeText, {{"path", path}, {"cause", problem.cause}});
    case DataFolderStep::kInstalledFiles:
      return Fill(kNoInstalledFilesText, {{"path", path}});
    case DataFolderStep::kCreateDatabase:
      return Fill(kDatabaseNotMadeText, {{"path", path}, {"cause", problem.cause}});
    case DataFolderStep::kWrite:
      return Fill(kFolderNotWritableText, {{"path", path}, {"cause", problem.cause}});
  }
  return Fill(kFolderNotReadyText, {{"cause", problem.status.message()}});
}

std::string ListStatus(long long count, std::string_view key) {
  const std::string number = std::to_string(count);
  // An empty key and the literal "ALL" both mean every entry is listed. For example, count 12 with
  // key "ALL" gives kAllListedStatus with "12", while any other key gives kFoundStatus with the
  // quoted key.
  if (key.empty() || key == "ALL") return Fill(kAllListedStatus, {{"count", number}});
  return Fill(kFoundStatus, {{"key", QuotedText(key)}, {"count", number}});
}

}  // namespace kelvanis
