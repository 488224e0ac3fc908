// instance_signals.cpp - lock files standing in for named mutexes.
#include "tiskalo/shell/instance_signals.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

namespace tiskalo::shell {

LockFileSignals::LockFileSignals(std::string folder) : folder_(std::move(folder)) {}

LockFileSignals::~LockFileSignals() { ReleaseAll(); }

void LockFileSignals::ReleaseAll() {
  for (int fd : held_) ::close(fd);
  held_.clear();
}

std::string LockFileSignals::DefaultFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') return std::string(runtime) + "/tiskalo";
  return "/tmp/tiskalo-" + std::to_string(::getuid());
}

std::string LockFileSignals::PathOf(const std::string& name) const {
  std::string safe;
  for (char c : name) safe += (c == '/' || c == '\0') ? '_' : c;
  return folder_ + "/" + safe + ".lock";
}

bool LockFileSignals::Create(const std::string& name) {
  if (::mkdir(folder_.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  // A folder of another user (a planted /tmp folder) is never used.
  if (::lstat(folder_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
    return false;
  int fd = ::open(PathOf(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  // Blocking: Exists() holds an exclusive lock only for a moment.
  int rc;
  do {
    rc = ::flock(fd, LOCK_SH);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    ::close(fd);
    return false;
  }
  held_.push_back(fd);
  return true;
}

bool LockFileSignals::Exists(const std::string& name) {
  int fd = ::open(PathOf(name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;  // someone holds it
  ::close(fd);
  return held;
}

void LockFileSignals::Sleep(std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }

}  // namespace tiskalo::shell
