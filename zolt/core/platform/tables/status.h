// status.h - the one result type of the table engine.
//
// Every fallible call returns a Status. The first failure wins: callers return
// it unchanged. A damaged file gives Code::Corrupt with a message naming the
// file and what was wrong, never an assert or a crash.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace zolt::platform::tables {

enum class Code : std::uint8_t {
  Ok,
  NotFound,       // file or alias does not exist
  IoError,        // the OS refused a read, write, sync ...
  Corrupt,        // the file's bytes are not a valid table / memo / index
  LockConflict,   // a record, file or append lock is held by someone else
  ShareConflict,  // an exclusive/shared open conflicts with another open
  Invalid,        // the caller asked for something impossible (bad field list, no such area)
  Exists,         // the file is there and replacing was not asked for
};

class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Code code, std::string message) : code_(code), message_(std::move(message)) {}

  static Status ok() { return {}; }

  bool isOk() const { return code_ == Code::Ok; }
  Code code() const { return code_; }
  const std::string& message() const { return message_; }
  // True for the "network error" kinds: another station holds what we need.
  bool isConflict() const { return code_ == Code::LockConflict || code_ == Code::ShareConflict; }

 private:
  Code code_ = Code::Ok;
  std::string message_;
};

// A damaged-file result; `where` names the check that noticed it, so a report
// points at the place in the reader.
inline Status corrupt(const std::string& path, const char* where, const std::string& what) {
  return {Code::Corrupt, path + ": " + what + " [" + where + "]"};
}

// Returns early when a Status is not Ok.
#define ZOLT_TRY(expr)                         \
  do {                                         \
    ::zolt::platform::tables::Status s_ = (expr); \
    if (!s_.isOk()) return s_;                 \
  } while (0)

}  // namespace zolt::platform::tables
