// ntx_store.cpp - disk and memory file layers of the NTX index.
#include "zolt/core/platform/tables/ntx_store.h"

#include <cstring>

#include "zolt/core/platform/tables/lock.h"

namespace zolt::platform::tables {

namespace {

class NtxFileStore : public NtxStore {
 public:
  // Pages through a map of the file where it can be had: a walk or a
  // batch's pages then cost no system call. Only the rollback of a stopped
  // change cuts an index another station has open, under the index lock,
  // and every shared call asks the size again when the header shows it.
  explicit NtxFileStore(File f) : file_(std::move(f)) { file_.useMap(true); }
  const std::string& name() const override { return file_.path(); }
  Status read(void* buf, std::uint64_t len, std::uint64_t off) override { return file_.readExact(buf, len, off); }
  Status write(const void* buf, std::uint64_t len, std::uint64_t off) override { return file_.write(buf, len, off); }
  Status writeRun(const File::Piece* pieces, std::size_t count, std::uint64_t off) override {
    return file_.writePieces(pieces, count, off);
  }
  Status size(std::uint64_t& out) override { return file_.size(out); }
  Status truncate(std::uint64_t size) override { return file_.truncate(size); }
  Status sync() override { return file_.sync(); }
  Status lock(LockKind kind, bool extended) override {
    return lock::tryLock(file_, lock::indexUpdate(extended ? lock::kExtendedBase : lock::kBase), kind);
  }
  Status unlock(bool extended) override {
    return lock::unlock(file_, lock::indexUpdate(extended ? lock::kExtendedBase : lock::kBase));
  }
  std::uint8_t* mapHeader(std::uint64_t len) override {
    return reinterpret_cast<std::uint8_t*>(file_.mapHead(len));
  }
  // Written under the index's write lock only, so one journal per index serves every station.
  Status writeJournal(const std::string& bytes) override {
    if (!journal_.isOpen()) ZOLT_TRY(journal_.open(ntxJournalPathFor(file_.path()), OpenMode::Create));
    return journal_.write(bytes.data(), bytes.size(), 0);
  }
  Status readJournal(std::string& out) override {
    out.clear();
    if (!journal_.isOpen()) {
      const std::string path = ntxJournalPathFor(file_.path());
      if (!fileExists(path)) return Status::ok();
      ZOLT_TRY(journal_.open(path, OpenMode::ReadWrite));
    }
    std::uint64_t size = 0;
    ZOLT_TRY(journal_.size(size));
    out.resize(size);
    return journal_.readExact(out.data(), size, 0);
  }

 private:
  File file_;
  File journal_;
};

}  // namespace

std::string ntxJournalPathFor(const std::string& indexPath) {
  const std::size_t slash = indexPath.find_last_of('/');
  const std::size_t dot = indexPath.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash) && indexPath.size() - dot == 4) {
    const bool lower = indexPath[dot + 1] >= 'a';
    return indexPath.substr(0, dot) + (lower ? ".ntj" : ".NTJ");
  }
  return indexPath + ".ntj";
}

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
