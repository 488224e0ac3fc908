// ntx_store.cpp - disk and memory file layers of the NTX index.
#include "zolt/core/platform/tables/ntx_store.h"

#include <cstring>

#include "zolt/core/platform/tables/lock.h"

namespace zolt::platform::tables {

namespace {

class NtxFileStore : public NtxStore {
 public:
  explicit NtxFileStore(File f) : file_(std::move(f)) {}
  const std::string& name() const override { return file_.path(); }
  Status read(void* buf, std::uint64_t len, std::uint64_t off) override { return file_.readExact(buf, len, off); }
  Status write(const void* buf, std::uint64_t len, std::uint64_t off) override { return file_.write(buf, len, off); }
  Status size(std::uint64_t& out) override { return file_.size(out); }
  Status truncate(std::uint64_t size) override { return file_.truncate(size); }
  Status sync() override { return file_.sync(); }
  Status lock(LockKind kind, bool extended) override {
    return lock::tryLock(file_, lock::indexUpdate(extended ? lock::kExtendedBase : lock::kBase), kind);
  }
  Status unlock(bool extended) override {
    return lock::unlock(file_, lock::indexUpdate(extended ? lock::kExtendedBase : lock::kBase));
  }

 private:
  File file_;
};

}  // namespace

Status NtxStore::openFile(const std::string& path, bool create, bool shared, std::unique_ptr<NtxStore>& out) {
  File f;
  // A rebuild opens the old file without truncating it, to continue its version counter.
  Status s = f.open(path, OpenMode::ReadWrite);
  if (!s.isOk() && create) s = f.open(path, OpenMode::Create);
  ZOLT_TRY(s);
  ZOLT_TRY(lock::claimShare(f, shared ? lock::Share::Shared : lock::Share::Exclusive));
  out = std::make_unique<NtxFileStore>(std::move(f));
  return Status::ok();
}

Status NtxMemoryStore::read(void* buf, std::uint64_t len, std::uint64_t off) {
  if (off > bytes_.size() || len > bytes_.size() - off)
    return {Code::Corrupt, name_ + ": file too short"};
  std::memcpy(buf, bytes_.data() + off, len);
  return Status::ok();
}

Status NtxMemoryStore::write(const void* buf, std::uint64_t len, std::uint64_t off) {
  if (off + len > bytes_.size()) bytes_.resize(off + len, '\0');
  std::memcpy(bytes_.data() + off, buf, len);
  return Status::ok();
}

Status NtxMemoryStore::size(std::uint64_t& out) {
  out = bytes_.size();
  return Status::ok();
}

Status NtxMemoryStore::truncate(std::uint64_t size) {
  bytes_.resize(size, '\0');
  return Status::ok();
}

}  // namespace zolt::platform::tables
