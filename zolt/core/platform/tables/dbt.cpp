// dbt.cpp - reading and writing dBASE III memo blocks.
#include "zolt/core/platform/tables/dbt.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unistd.h>

#include "zolt/core/platform/tables/lock.h"

namespace zolt::platform::tables {
namespace {

constexpr char kTerm = 0x1A;

std::uint32_t getU32(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
void putU32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Blocks a text of `len` bytes takes with its two terminators.
std::uint32_t blocksFor(std::uint64_t len) {
  return static_cast<std::uint32_t>((len + 2 + kMemoBlockSize - 1) / kMemoBlockSize);
}

}  // namespace

Status lockBriefly(File& f, lock::Region r, lock::Guard& g) {
  Status s;
  for (int i = 0; i < 20000; ++i) {
    s = g.acquire(f, r);
    if (s.code() != Code::LockConflict) return s;
    ::usleep(100);
  }
  return s;
}

Status MemoFile::open(const std::string& path, bool readOnly, bool shared) {
  shared_ = shared;
  ZOLT_TRY(file_.open(path, readOnly ? OpenMode::ReadOnly : OpenMode::ReadWrite));
  std::uint32_t next = 0;
  Status s = readNextFree(next);
  if (!s.isOk()) (void)file_.close();
  return s;
}

Status MemoFile::create(const std::string& path) {
  ZOLT_TRY(file_.open(path, OpenMode::Create));
  return writeHeader(1);
}

Status MemoFile::clear() {
  ZOLT_TRY(file_.truncate(kMemoBlockSize));
  return writeHeader(1);
}

Status MemoFile::readNextFree(std::uint32_t& next) const {
  unsigned char h[4];
  std::uint64_t got = 0;
  ZOLT_TRY(file_.read(h, 4, 0, &got));
  if (got != 4) return corrupt(file_.path(), "dbt-header", "memo file header missing");
  next = getU32(h);
  return Status::ok();
}

Status MemoFile::writeHeader(std::uint32_t next) {
  std::array<unsigned char, kMemoBlockSize> h{};
  std::uint64_t size = 0;
  ZOLT_TRY(file_.size(size));
  if (size >= kMemoBlockSize) {
    // Keep whatever other writers put in the rest of block 0.
    ZOLT_TRY(file_.readExact(h.data(), h.size(), 0));
  } else {
    putU32(h.data() + 4, kMemoBlockSize);
    h[16] = 0x03;
  }
  putU32(h.data(), next);
  return file_.write(h.data(), size >= kMemoBlockSize ? 4 : h.size(), 0);
}

Status MemoFile::read(std::uint32_t block, std::string& out) const {
  out.clear();
  if (block == 0) return Status::ok();
  std::uint64_t size = 0;
  ZOLT_TRY(file_.size(size));
  std::uint64_t off = std::uint64_t(block) * kMemoBlockSize;
  if (off >= size)
    return corrupt(file_.path(), "dbt-pointer",
                   "memo block " + std::to_string(block) + " lies past the end of the file");
  char buf[kMemoBlockSize];
  while (off < size) {
    std::uint64_t want = std::min<std::uint64_t>(kMemoBlockSize, size - off), got = 0;
    ZOLT_TRY(file_.read(buf, want, off, &got));
    if (got == 0) break;
    const char* end = static_cast<const char*>(std::memchr(buf, kTerm, got));
    if (end) {
      out.append(buf, std::size_t(end - buf));
      return Status::ok();
    }
    out.append(buf, got);
    if (out.size() > kMaxMemo)
      return corrupt(file_.path(), "dbt-length", "memo at block " + std::to_string(block) + " has no end mark");
    off += got;
  }
  return Status::ok();  // a missing end mark at end of file is tolerated
}

Status MemoFile::write(std::uint32_t& block, std::string_view text) {
  if (text.find(kTerm) != std::string_view::npos)
    return {Code::Invalid, file_.path() + ": memo text cannot contain the byte 0x1A"};
  if (text.empty()) {
    block = 0;
    return Status::ok();
  }
  std::uint32_t target = 0;
  if (block != 0) {
    // The old text used at least its length plus one end mark, whoever wrote it.
    std::string old;
    if (read(block, old).isOk()) {
      std::uint64_t oldBlocks = (old.size() + 1 + kMemoBlockSize - 1) / kMemoBlockSize;
      if (text.size() + 2 <= oldBlocks * kMemoBlockSize) target = block;
    }
  }
  std::uint32_t next = 0;
  lock::Guard allocation;
  if (target == 0) {
    // Other stations allocate from the same header: hold the memo file's header
    // lock for the few calls it takes (a brief internal retry, not a user wait).
    if (shared_) ZOLT_TRY(lockBriefly(file_, lock::append(), allocation));
    ZOLT_TRY(readNextFree(next));
    std::uint64_t size = 0;
    ZOLT_TRY(file_.size(size));
    // Never hand out blocks that hold data, even if the header lags behind.
    std::uint32_t bySize = static_cast<std::uint32_t>((size + kMemoBlockSize - 1) / kMemoBlockSize);
    target = std::max<std::uint32_t>({next, bySize, 1});
  }
  std::uint32_t blocks = blocksFor(text.size());
  std::string data(std::size_t(blocks) * kMemoBlockSize, '\0');
  std::memcpy(data.data(), text.data(), text.size());
  data[text.size()] = kTerm;
  data[text.size() + 1] = kTerm;
  ZOLT_TRY(file_.write(data.data(), data.size(), std::uint64_t(target) * kMemoBlockSize));
  if (target != block) ZOLT_TRY(writeHeader(target + blocks));
  block = target;
  return Status::ok();
}

}  // namespace zolt::platform::tables
