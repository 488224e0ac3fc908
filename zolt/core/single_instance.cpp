// single_instance.cpp - the exclusive hold of "VEC_RADI.Q13".
#include "zolt/core/single_instance.h"

#include <filesystem>

#include "zolt/core/platform/tables/lock.h"

namespace zolt::core {

namespace tb = platform::tables;

// Any earlier hold is released first, so a second call takes the lock afresh. The file is opened
// in Create mode only when it does not exist yet, and in ReadWrite mode otherwise.
bool SingleInstance::acquire(const std::string& path) {
  release();
  heldElsewhere_ = false;
  const bool exists = std::filesystem::exists(path);
  if (!file_.open(path, exists ? tb::OpenMode::ReadWrite : tb::OpenMode::Create).isOk()) return false;
  const tb::Status s = tb::lock::claimShare(file_, tb::lock::Share::Exclusive);
  if (!s.isOk()) {
    // Only a lock conflict sets heldElsewhere_. A failed open returns with the flag still false
    // from the reset above.
    heldElsewhere_ = s.isConflict();
    (void)file_.close();
    return false;
  }
  return true;
}

void SingleInstance::release() {
  if (file_.isOpen()) (void)file_.close();
}

}  // namespace zolt::core
