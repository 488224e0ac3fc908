// instance_signals.h - named flags between bridge instances (resident, unload).
//
// The bridge's named mutexes become lock files: "creating" a flag opens
// <folder>/<name>.lock (mode 0600) and holds a shared flock on it for the
// life of the process (or of the handle); a flag "exists" while some open
// file description holds such a lock. When its last holder releases a flag,
// the file is removed. The folder is $XDG_RUNTIME_DIR/tiskalo
// (without XDG_RUNTIME_DIR: /tmp/tiskalo-<uid>), made with mode 0700; a
// folder or lock file that is not this user's own, or that others may write,
// is never used: its flags neither rise nor count.
// Tests use FakeInstanceSignals or a lock folder of their own.
#pragma once

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tiskalo::shell {

inline constexpr const char* kMutexResident = "MutexTiskalIsResident";
inline constexpr const char* kMutexResidentId = "MutexTiskalResidentId";
inline constexpr const char* kMutexDestroy = "MutexDestroyTiskal";

class InstanceSignals {
 public:
  virtual ~InstanceSignals() = default;
  // Raises the flag for the rest of this process; false when it cannot.
  virtual bool Create(const std::string& name) = 0;
  virtual bool Exists(const std::string& name) = 0;
  virtual void Sleep(std::chrono::milliseconds ms) = 0;
};

class LockFileSignals : public InstanceSignals {
 public:
  explicit LockFileSignals(std::string folder = DefaultFolder());
  ~LockFileSignals() override;
  LockFileSignals(const LockFileSignals&) = delete;
  LockFileSignals& operator=(const LockFileSignals&) = delete;

  bool Create(const std::string& name) override;
  bool Exists(const std::string& name) override;
  void Sleep(std::chrono::milliseconds ms) override;
  // Drops the flags this object raised; the files no one else holds go.
  void ReleaseAll();

  static std::string DefaultFolder();

 private:
  std::string PathOf(const std::string& name) const;
  bool FolderIsOurs() const;
  static bool FileIsOurs(int fd);
  std::string folder_;
  std::vector<std::pair<int, std::string>> held_;  // lock file descriptors and their paths
};

// In-memory flags and a sleep that only counts.
class FakeInstanceSignals : public InstanceSignals {
 public:
  bool Create(const std::string& name) override {
    created.push_back(name);
    raised.insert(name);
    return !failCreate;
  }
  bool Exists(const std::string& name) override {
    ++existsCalls;
    return raised.count(name) > 0;
  }
  void Sleep(std::chrono::milliseconds ms) override { slept += ms; }

  std::set<std::string> raised;
  std::vector<std::string> created;
  std::chrono::milliseconds slept{0};
  int existsCalls = 0;
  bool failCreate = false;
};

}  // namespace tiskalo::shell
