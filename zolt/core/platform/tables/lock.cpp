// lock.cpp - named byte-range locks over the file layer.
#include "zolt/core/platform/tables/lock.h"

namespace zolt::platform::tables::lock {

namespace {
LongWait& longWaitSlot() {
  static LongWait w;
  return w;
}
}  // namespace

void setLongWait(LongWait wait) { longWaitSlot() = std::move(wait); }
const LongWait& longWait() { return longWaitSlot(); }

Status tryLock(File& f, Region r, LockKind kind) { return f.lock(r.start, r.length, kind); }

Status unlock(File& f, Region r) { return f.unlock(r.start, r.length); }

Status claimShare(File& f, Share share) {
  Status s = tryLock(f, shareMode(), share == Share::Shared ? LockKind::Read : LockKind::Write);
  if (s.code() == Code::LockConflict)
    return {Code::ShareConflict, f.path() + (share == Share::Shared ? ": opened exclusively by another user"
                                                                    : ": in use by another user")};
  return s;
}

Status Guard::acquire(File& f, Region r, LockKind kind) {
  release();
  ZOLT_TRY(tryLock(f, r, kind));
  file_ = &f;
  region_ = r;
  return Status::ok();
}

void Guard::release() {
  if (!file_) return;
  // A failed unlock leaves the lock state unknown; the close of the file ends it.
  (void)unlock(*file_, region_);
  file_ = nullptr;
}

}  // namespace zolt::platform::tables::lock
