#include "store/status.h"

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
    case Status::Code::kFailed:
      return "failed";
  }
  return "failed";
}

std::string Status::ToString() const {
  if (ok()) return "ok";
  return std::string(CodeName(code_)) + ": " + message_;
}

Status Status::In(std::string_view where) const {
  if (ok()) return *this;
  return Status(code_, std::string(where) + ": " + message_);
}

}  // namespace kelvanis
