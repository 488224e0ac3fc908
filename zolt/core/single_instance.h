// single_instance.h - the single-instance file "VEC_RADI.Q13": held open with
// an exclusive share lock from start to end, so a second copy started in the
// same working folder is refused. A file left by a crashed copy does not
// block, because only the lock of an open guards.
#pragma once
#include <string>

#include "zolt/core/platform/tables/file.h"

namespace zolt::core {

class SingleInstance {
 public:
  // Creates the file when missing and takes the lock; false when another
  // open holds it or the file cannot be made or opened (see heldElsewhere).
  bool acquire(const std::string& path);
  void release();
  bool held() const { return file_.isOpen(); }
  // After a failed acquire: true when another copy holds the lock, false when
  // the file itself could not be made or opened (a folder without write rights).
  bool heldElsewhere() const { return heldElsewhere_; }
  ~SingleInstance() { release(); }

 private:
  platform::tables::File file_;
  bool heldElsewhere_ = false;
};

}  // namespace zolt::core
