// restart_repair.cpp - files of a run cut off by a power cut, made safe to open.
#include "zolt/core/platform/tables/restart_repair.h"

#include <cctype>
#include <cstdint>
#include <filesystem>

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

Status lowerCount(File& f) {
  unsigned char head[12];
  std::uint64_t got = 0, size = 0;
  ZOLT_TRY(f.read(head, sizeof head, 0, &got));
  if (got < sizeof head) return Status::ok();
  ZOLT_TRY(f.size(size));
  const std::uint32_t count = get32(head + 4);
  const std::uint32_t headerLength = std::uint32_t(head[8]) | std::uint32_t(head[9]) << 8;
  const std::uint32_t recordLength = std::uint32_t(head[10]) | std::uint32_t(head[11]) << 8;
  if (recordLength == 0 || size < headerLength) return Status::ok();
  const std::uint64_t whole = (size - headerLength) / recordLength;
  if (count <= whole) return Status::ok();
  const std::uint32_t n = static_cast<std::uint32_t>(whole);
  const unsigned char bytes[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                                  static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
  ZOLT_TRY(f.write(bytes, sizeof bytes, 4));
  return f.sync();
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

Status distrustAfterPowerCut(const std::string& path) {
  const std::string ext = lowerExtension(path);
  if (ext != ".dbf" && ext != ".ntx") return Status::ok();
  File f;
  Status s = f.open(path, OpenMode::ReadWrite);
  if (s.code() == Code::NotFound) return Status::ok();
  ZOLT_TRY(s);
  s = ext == ".dbf" ? lowerCount(f) : markUnfinished(f);
  Status c = f.close();
  return s.isOk() ? c : s;
}

}  // namespace zolt::platform::tables
