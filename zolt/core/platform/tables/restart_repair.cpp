// restart_repair.cpp - files of a run cut off by a power cut, made safe to open.
#include "zolt/core/platform/tables/restart_repair.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "zolt/core/platform/tables/dbf.h"
#include "zolt/core/platform/tables/file.h"
#include "zolt/core/platform/tables/ntx_format.h"

namespace zolt::platform::tables {

namespace {

std::string lowerExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

std::uint32_t get32(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// A record whose write was lost reads as zeros where the file grew past it
// (a later write landed): its deletion flag is neither ' ' nor '*'. Such
// records at the end go (the count comes down to the last whole, written
// one); one among written records is marked deleted, so no reader takes it
// for a blank row. A blank last row is an append whose filling was lost: it
// goes too, and so does a blank row after `rowsBefore` (the count before the
// run wrote the file) with kept rows after it: its append was kept and its
// filling lost, while a later row's writes were kept. The run that wrote
// them writes them again.
Status repairRecords(File& f, std::optional<std::uint32_t> rowsBefore) {
  unsigned char head[12];
  std::uint64_t got = 0, size = 0;
  ZOLT_TRY(f.read(head, sizeof head, 0, &got));
  if (got < sizeof head) return Status::ok();
  ZOLT_TRY(f.size(size));
  const std::uint32_t count = get32(head + 4);
  const std::uint32_t headerLength = std::uint32_t(head[8]) | std::uint32_t(head[9]) << 8;
  const std::uint32_t recordLength = std::uint32_t(head[10]) | std::uint32_t(head[11]) << 8;
  if (recordLength == 0 || size < headerLength) return Status::ok();
  std::uint32_t n = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, (size - headerLength) / recordLength));
  // The flags of the records, read in large pieces.
  std::vector<std::uint32_t> lost, blank;
  std::vector<unsigned char> buf;
  bool lastBlank = false;
  const std::uint32_t perRead = std::max<std::uint32_t>(1, (1u << 20) / recordLength);
  for (std::uint32_t first = 0; first < n; first += perRead) {
    const std::uint32_t k = std::min(perRead, n - first);
    buf.resize(std::size_t(k) * recordLength);
    ZOLT_TRY(f.readExact(buf.data(), buf.size(), headerLength + std::uint64_t(first) * recordLength));
    for (std::uint32_t i = 0; i < k; ++i) {
      const unsigned char* rec = buf.data() + std::size_t(i) * recordLength;
      const std::uint32_t r = first + i + 1;
      if (rec[0] != ' ' && rec[0] != '*') {
        lost.push_back(r);
        continue;
      }
      const bool empty = std::all_of(rec, rec + recordLength, [](unsigned char c) { return c == ' '; });
      if (r == n) lastBlank = empty;
      else if (empty && rowsBefore && r > *rowsBefore) blank.push_back(r);
    }
  }
  while (!lost.empty() && lost.back() == n) {
    lost.pop_back();
    --n;
  }
  // A blank last row of a run's file is an append whose filled record was lost.
  if (lastBlank && n > 0 && n == std::min<std::uint64_t>(count, (size - headerLength) / recordLength)) --n;
  bool changed = false;
  lost.insert(lost.end(), blank.begin(), blank.end());
  for (std::uint32_t r : lost) {
    const unsigned char deleted = '*';
    ZOLT_TRY(f.write(&deleted, 1, headerLength + std::uint64_t(r - 1) * recordLength));
    changed = true;
  }
  const std::uint64_t whole = (size - headerLength) / recordLength;
  if (n < whole) {
    // Cut to the rows kept (an open would count the rest back in), with the end mark.
    const unsigned char end = 0x1A;
    ZOLT_TRY(f.truncate(headerLength + std::uint64_t(n) * recordLength));
    ZOLT_TRY(f.write(&end, 1, headerLength + std::uint64_t(n) * recordLength));
    changed = true;
  }
  if (n != count) {
    const unsigned char bytes[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                                    static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
    ZOLT_TRY(f.write(bytes, sizeof bytes, 4));
    changed = true;
  }
  return changed ? f.sync() : Status::ok();
}

Status markUnfinished(File& f) {
  std::uint64_t size = 0;
  ZOLT_TRY(f.size(size));
  if (size < ntxfmt::kPageSize) return Status::ok();  // no header: its open reports it
  const std::uint8_t mark = ntxfmt::kMarkUnfinished;
  ZOLT_TRY(f.write(&mark, 1, ntxfmt::kOffChangeMark));
  return f.sync();
}

}  // namespace

Status distrustAfterPowerCut(const std::string& path, std::optional<std::uint32_t> rowsBefore) {
  const std::string ext = lowerExtension(path);
  if (ext != ".dbf" && ext != ".ntx") return Status::ok();
  // A work table is rebuilt before it is read: whatever the cut left stays.
  if (isWorkFile(path)) return Status::ok();
  File f;
  Status s = f.open(path, OpenMode::ReadWrite);
  if (s.code() == Code::NotFound) return Status::ok();
  ZOLT_TRY(s);
  if (ext == ".dbf") forgetLiveRows(path);
  s = ext == ".dbf" ? repairRecords(f, rowsBefore) : markUnfinished(f);
  Status c = f.close();
  return s.isOk() ? c : s;
}

std::optional<std::uint32_t> dbfCountOnDisk(const std::string& path) {
  if (lowerExtension(path) != ".dbf") return std::nullopt;
  File f;
  if (!f.open(path, OpenMode::ReadOnly).isOk()) return std::nullopt;
  unsigned char head[8];
  std::uint64_t got = 0;
  const bool read = f.read(head, sizeof head, 0, &got).isOk() && got == sizeof head;
  (void)f.close();
  if (!read) return std::nullopt;
  return get32(head + 4);
}

}  // namespace zolt::platform::tables
