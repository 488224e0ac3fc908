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

// A flag's file goes with the last holder: taking the lock exclusively
// shows that no other process holds it, and while that lock is held no one
// can take the file up (Create checks it still names the file it locked).
void LockFileSignals::ReleaseAll() {
  for (const auto& [fd, path] : held_) {
    struct stat held {}, named {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino)
      ::unlink(path.c_str());
    ::close(fd);
  }
  held_.clear();
}

std::string LockFileSignals::DefaultFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') return std::string(runtime) + "/tiskalo";
  return "/tmp/tiskalo-" + std::to_string(::getuid());
}

// The folder is used only when it is a real folder of this user that no one
// else may write: in /tmp another user could otherwise plant it, with a held
// "MutexDestroyTiskal" in it that stops every print of ours.
bool LockFileSignals::FolderIsOurs() const {
  struct stat st {};
  return ::lstat(folder_.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// An open lock file counts only when it is a plain file of this user.
bool LockFileSignals::FileIsOurs(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid();
}

std::string LockFileSignals::PathOf(const std::string& name) const {
  std::string safe;
  for (char c : name) safe += (c == '/' || c == '\0') ? '_' : c;
  return folder_ + "/" + safe + ".lock";
}

bool LockFileSignals::Create(const std::string& name) {
  if (::mkdir(folder_.c_str(), 0700) != 0 && errno != EEXIST) return false;
  if (!FolderIsOurs()) return false;
  const std::string path = PathOf(name);
  // A file removed by its last holder between our open and our lock is
  // taken up again under a new file.
  for (int attempt = 0; attempt < 10; ++attempt) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    if (!FileIsOurs(fd)) {
      ::close(fd);
      return false;
    }
    // Blocking: Exists() and a releasing holder keep an exclusive lock only
    // for a moment.
    int rc;
    do {
      rc = ::flock(fd, LOCK_SH);
    } while (rc != 0 && errno == EINTR);
    struct stat held {}, named {};
    if (rc == 0 && ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      held_.emplace_back(fd, path);
      return true;
    }
    ::close(fd);
    if (rc != 0) return false;
  }
  return false;
}

bool LockFileSignals::Exists(const std::string& name) {
  if (!FolderIsOurs()) return false;
  int fd = ::open(PathOf(name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  bool held = FileIsOurs(fd) && ::flock(fd, LOCK_EX | LOCK_NB) != 0;  // someone holds it
  ::close(fd);
  return held;
}

void LockFileSignals::Sleep(std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }

}  // namespace tiskalo::shell
