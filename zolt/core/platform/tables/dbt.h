// dbt.h - dBASE III memo files (.dbt): long texts in 512-byte blocks.
//
// Block 0 is the header; a memo is addressed by the number of its first block.
//
//   header (block 0)
//   off  size  meaning
//   0    4     next free block (uint32 LE)
//   4    4     block size, 512 (written by us; readers need only bytes 0-3)
//   16   1     0x03, the dBASE III version byte
//   other bytes zero
//
//   a memo value at block b: the text from offset b*512 up to the first 0x1A,
//   followed on writing by 0x1A 0x1A; it takes ceil((len + 2) / 512) blocks.
//
// There is no free list: a text that no longer fits its blocks goes to the end
// of the file and the old blocks stay dead until a pack. A text that fits
// (within the blocks the old text must have used) is rewritten in place.
// Text is stored as it is (code page 852 bytes); it cannot hold 0x1A.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "zolt/core/platform/tables/file.h"
#include "zolt/core/platform/tables/lock.h"

namespace zolt::platform::tables {

inline constexpr std::uint32_t kMemoBlockSize = 512;

class MemoFile {
 public:
  // shared: other processes write the same file (allocation takes its header lock).
  Status open(const std::string& path, bool readOnly = false, bool shared = false);
  // Creates (replaces) an empty memo file.
  Status create(const std::string& path);
  Status close() { return file_.close(); }
  bool isOpen() const { return file_.isOpen(); }
  const std::string& path() const { return file_.path(); }

  // Reads the memo starting at `block`; block 0 is the empty memo.
  Status read(std::uint32_t block, std::string& out) const;
  // Writes `text`. `block` is the memo's current block (0 = none) and receives
  // the block where the text now starts (0 for an empty text).
  Status write(std::uint32_t& block, std::string_view text);
  Status sync() { return file_.sync(); }
  // Back to an empty memo file (zap).
  Status clear();

  // Caps the length of one memo read (a file without terminators must not make
  // the reader swallow gigabytes); default 16 MB.
  static constexpr std::uint64_t kMaxMemo = 16u << 20;

 private:
  Status readNextFree(std::uint32_t& next) const;
  Status writeHeader(std::uint32_t next);
  File file_;
  bool shared_ = false;
};

// Takes a short-lived lock, retrying for up to about two seconds.
Status lockBriefly(File& f, lock::Region r, lock::Guard& g);

}  // namespace zolt::platform::tables
