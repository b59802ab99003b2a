// How an operation ended: the one result type of the store, the pages, the
// data folder and the search.
//
// A Status is either ok or a code with a message. The code says what kind of
// failure it was, so that callers can decide what to do (wait and retry,
// tell the user to restore a backup, name a missing entry); the message
// names the cause in plain English where it arose, in the library's or the
// system's own words ("file is not a database"); whoever knows the file
// adds its name (In). Nothing
// here is meant for the user's eyes as it stands: the window turns a Status
// into Japanese in one place (router/status_text.h), the command-line tool
// prints ToString().
//
// A Status is a small value; copy it, return it, compare its code.
#pragma once

#include <string>
#include <string_view>

namespace kelvanis {

class Status {
 public:
  enum class Code {
    kOk,
    kBusy,         // another connection kept the database locked past the wait
    kNotFound,     // no entry has the id that was asked for
    kInvalidId,    // the id given is not a decimal integer
    kNoDatabase,   // there is no database file
    kDamaged,      // the file is not a database, is corrupt, or lacks the table mcnt
    kUnreadable,   // the file cannot be opened or read (permissions, I/O error)
    kNotWritable,  // a file or folder cannot be written (read-only, disk full)
    kStopped,      // the caller asked the operation to stop before its end
    kFailed,       // anything else
  };

  // Ok.
  Status() = default;
  Status(Code code, std::string message) : code_(code), message_(std::move(message)) {}

  static Status Ok() { return Status(); }
  static Status Busy(std::string message) { return {Code::kBusy, std::move(message)}; }
  static Status NotFound(std::string message) { return {Code::kNotFound, std::move(message)}; }
  static Status InvalidId(std::string message) { return {Code::kInvalidId, std::move(message)}; }
  static Status NoDatabase(std::string message) { return {Code::kNoDatabase, std::move(message)}; }
  static Status Damaged(std::string message) { return {Code::kDamaged, std::move(message)}; }
  static Status Unreadable(std::string message) { return {Code::kUnreadable, std::move(message)}; }
  static Status NotWritable(std::string message) {
    return {Code::kNotWritable, std::move(message)};
  }
  static Status Stopped(std::string message) { return {Code::kStopped, std::move(message)}; }
  static Status Failed(std::string message) { return {Code::kFailed, std::move(message)}; }
  // A system call on `path` failed with errno `error_number`: kNotWritable
  // when the file or folder cannot be written (no permission, a read-only
  // file system, the disk or the quota full, the file too large), kFailed
  // otherwise. The message is `path`, ": " and the system's words
  // (strerror), or the words alone for an empty `path`; error_number()
  // keeps the number, so that whoever explains the failure needs to look at
  // nothing else.
  static Status FromErrno(std::string_view path, int error_number);

  bool ok() const { return code_ == Code::kOk; }
  bool busy() const { return code_ == Code::kBusy; }
  bool not_found() const { return code_ == Code::kNotFound; }
  // Ended early because its caller asked it to stop: its work is not done,
  // and nothing is wrong with the file.
  bool stopped() const { return code_ == Code::kStopped; }
  // The database file is there but cannot serve as the collection: damaged
  // or unreadable. Such a file must never be shown as an empty collection
  // nor written to.
  bool bad_database() const { return code_ == Code::kDamaged || code_ == Code::kUnreadable; }

  Code code() const { return code_; }
  // The cause in English; "" for ok.
  const std::string& message() const { return message_; }
  // The errno of the failed system call (FromErrno); 0 for any other Status.
  int error_number() const { return error_number_; }

  // "ok", or the code's name, ": " and the message, as in
  // "damaged: /d/kelvanis.db: file is not a database".
  std::string ToString() const;

  // The same status with `where` and ": " in front of the message; ok stays
  // ok.
  Status In(std::string_view where) const;

  // The same status keeping `error_number`, the errno behind it (a library
  // call that failed on a system call, as SQLite tells it).
  Status WithErrorNumber(int error_number) const {
    Status status = *this;
    status.error_number_ = error_number;
    return status;
  }

 private:
  Code code_ = Code::kOk;
  std::string message_;
  int error_number_ = 0;
};

// The name of `code` as ToString writes it: "ok", "busy", "not found",
// "invalid id", "no database", "damaged", "unreadable", "not writable",
// "stopped", "failed".
const char* CodeName(Status::Code code);

}  // namespace kelvanis
