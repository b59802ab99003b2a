/*
 * Turns a Status into text and builds its errno-based and prefixed forms; each builder sets
 * error_number_ itself, which the two-argument constructor leaves at 0.
 */
#include "store/status.h"

#include <cerrno>
#include <cstring>

namespace kelvanis {

const char* CodeName(Status::Code code) {
  switch (code) {
    case Status::Code::kOk:
      return "ok";
    case Status::Code::kBusy:
      return "busy";
    case Status::Code::kNotFound:
      return "not found";
    case Status::Code::kInvalidId:
      return "invalid id";
    case Status::Code::kNoDatabase:
      return "no database";
    case Status::Code::kDamaged:
      return "damaged";
    case Status::Code::kUnreadable:
      return "unreadable";
    case Status::Code::kNotWritable:
      return "not writable";
    case Status::Code::kStopped:
      return "stopped";
    case Status::Code::kFailed:
      return "failed";
  }
  // Reached only for a value outside the enumerators, such as a cast integer; each named code
  // returns inside the switch.
  return "failed";
}

std::string Status::ToString() const {
  if (ok()) return "ok";
  return std::string(CodeName(code_)) + ": " + message_;
}

Status Status::FromErrno(std::string_view path, int error_number) {
  Code code = Code::kFailed;
  switch (error_number) {
    case EACCES:
    case EPERM:
    case EROFS:
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      code = Code::kNotWritable;
      break;
    default:
      break;
  }
  // A later strerror call may reuse its buffer, so the words are copied into a string at once.
  const std::string words = std::strerror(error_number);
  Status status(code, path.empty() ? words : std::string(path) + ": " + words);
  status.error_number_ = error_number;
  return status;
}

Status Status::In(std::string_view where) const {
  if (ok()) return *this;
  // Keeps the errno, so the failure still carries its number after the place is added.
  Status status(code_, std::string(where) + ": " + message_);
  status.error_number_ = error_number_;
  return status;
}

}  // namespace kelvanis
