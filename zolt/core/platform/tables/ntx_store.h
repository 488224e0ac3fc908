// ntx_store.h - the file layer under an NTX index: a disk file (through the
// engine's file and lock layer) or a byte buffer in memory (tests, fuzzing).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "zolt/core/platform/tables/file.h"
#include "zolt/core/platform/tables/status.h"

namespace zolt::platform::tables {

class NtxStore {
 public:
  virtual ~NtxStore() = default;
  // The file name used in messages.
  virtual const std::string& name() const = 0;
  // Reads exactly len bytes; Code::Corrupt when the file is shorter.
  virtual Status read(void* buf, std::uint64_t len, std::uint64_t off) = 0;
  virtual Status write(const void* buf, std::uint64_t len, std::uint64_t off) = 0;
  // Writes pieces that follow one another in the file from `off`.
  virtual Status writeRun(const File::Piece* pieces, std::size_t count, std::uint64_t off) {
    for (std::size_t i = 0; i < count; ++i) {
      ZOLT_TRY(write(pieces[i].data, pieces[i].len, off));
      off += pieces[i].len;
    }
    return Status::ok();
  }
  virtual Status size(std::uint64_t& out) = 0;
  virtual Status truncate(std::uint64_t size) = 0;
  virtual Status sync() = 0;
  // The index update lock: Read to read consistently, Write to change.
  // Code::LockConflict at once when another open holds it. `extended` selects
  // the lock base 4,000,000,000.
  virtual Status lock(LockKind kind, bool extended) = 0;
  virtual Status unlock(bool extended) = 0;
  // The header page mapped, shared with every other open of the file, or null
  // (a store in memory, a replaced method table, a network file system): a
  // shared index then reads and stores its header fields there without a
  // system call. The file must hold the whole page; the map lasts until close.
  virtual std::uint8_t* mapHeader(std::uint64_t) { return nullptr; }

  // The journal of a shared change of several pages: before-images written
  // before the pages, read back when a station stopped half-way. A disk index
  // keeps it in a side file beside the index (the index name with the
  // extension ".ntj"), which other programs reading the index never see; the
  // default keeps it in memory (stores that live in memory).
  virtual Status writeJournal(const std::string& bytes) {
    journal_ = bytes;
    return Status::ok();
  }
  // Empty when there is no journal.
  virtual Status readJournal(std::string& out) {
    out = journal_;
    return Status::ok();
  }

  // A disk file. Claims the share-mode byte (shared or exclusive open).
  static Status openFile(const std::string& path, bool create, bool shared, std::unique_ptr<NtxStore>& out);

 private:
  std::string journal_;
};

// An index held in memory; locks always succeed.
class NtxMemoryStore : public NtxStore {
 public:
  explicit NtxMemoryStore(std::string bytes = {}, std::string name = "memory.ntx")
      : bytes_(std::move(bytes)), name_(std::move(name)) {}
  const std::string& name() const override { return name_; }
  Status read(void* buf, std::uint64_t len, std::uint64_t off) override;
  Status write(const void* buf, std::uint64_t len, std::uint64_t off) override;
  Status size(std::uint64_t& out) override;
  Status truncate(std::uint64_t size) override;
  Status sync() override { return Status::ok(); }
  Status lock(LockKind, bool) override { return Status::ok(); }
  Status unlock(bool) override { return Status::ok(); }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  std::string name_;
};

// The journal file of an index: "x.ntx" -> "x.ntj" (another extension gets ".ntj" added).
std::string ntxJournalPathFor(const std::string& indexPath);

}  // namespace zolt::platform::tables
