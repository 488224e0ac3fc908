// dbf.cpp - dBASE III table files: header, field list, records, values,
// create, zap, pack.
#include "zolt/core/platform/tables/dbf.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "zolt/core/platform/tables/number_text.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/platform/values/number_format.h"

namespace zolt::platform::tables {
namespace {

constexpr std::uint8_t kEof = 0x1A;
constexpr std::uint8_t kHeaderEnd = 0x0D;
constexpr std::uint32_t kMaxHeader = 32 + 32 * 2046 + 2;

std::uint16_t getU16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }
std::uint32_t getU32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
void putU16(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
}
void putU32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

std::string upperAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

bool acceptedVersion(std::uint8_t v) { return v == 0x03 || v == 0x83 || v == 0x07 || v == 0x87; }

bool allBlank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\0'; });
}

// Header bytes 1-3: today as year - 1900, month, day.
void stampDate(std::uint8_t* p) {
  dates::Ymd d = dates::toYmd(dates::today());
  p[0] = std::uint8_t(std::clamp(d.year - 1900, 0, 255));
  p[1] = std::uint8_t(d.month);
  p[2] = std::uint8_t(d.day);
}

std::string stripExtension(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

// Builds the header of a new table.
std::vector<std::uint8_t> buildHeader(const std::vector<FieldDef>& fields, std::uint32_t count) {
  bool memo = std::any_of(fields.begin(), fields.end(), [](const FieldDef& f) { return f.type == 'M'; });
  std::uint32_t headerLen = 32 + 32 * std::uint32_t(fields.size()) + 2;
  std::uint32_t recLen = 1;
  for (const auto& f : fields) recLen += std::uint32_t(f.length);
  std::vector<std::uint8_t> h(headerLen, 0);
  h[0] = memo ? 0x83 : 0x03;
  stampDate(&h[1]);
  putU32(&h[4], count);
  putU16(&h[8], headerLen);
  putU16(&h[10], recLen);
  std::size_t off = 32;
  for (const auto& f : fields) {
    std::memcpy(&h[off], f.name.data(), std::min<std::size_t>(f.name.size(), 10));
    h[off + 11] = std::uint8_t(f.type);
    if (f.type == 'C') {
      h[off + 16] = std::uint8_t(f.length & 0xFF);
      h[off + 17] = std::uint8_t(f.length >> 8);
    } else {
      h[off + 16] = std::uint8_t(f.length);
      h[off + 17] = std::uint8_t(f.decimals);
    }
    off += 32;
  }
  h[off] = kHeaderEnd;
  return h;
}

}  // namespace

std::string memoPathFor(const std::string& dbfPath) {
  std::string base = stripExtension(dbfPath);
  std::string ext = dbfPath.substr(base.size());
  bool upper = ext.size() == 4 && std::isupper(static_cast<unsigned char>(ext[1]));
  return base + (upper ? ".DBT" : ".dbt");
}

namespace {
std::function<void(const std::string&)>& packHook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}
}  // namespace

void setPackStepHook(std::function<void(const std::string&)> hook) { packHook() = std::move(hook); }

void packStep(const std::string& path, const char* step) {
  if (!packHook()) return;
  std::string file = path.substr(path.find_last_of('/') + 1);
  for (char& c : file) c = char(std::toupper(static_cast<unsigned char>(c)));
  packHook()("PACK " + file + " " + step);
}

PackFiles packFilesFor(const std::string& dbfPath) {
  std::string base = stripExtension(dbfPath);
  return {base + ".$pk", base + ".$pm", base + ".$pj"};
}

Status renameTable(const std::string& from, const std::string& to) {
  if (!fileExists(from)) return {Code::NotFound, from + ": file not found"};
  const std::string fromMemo = memoPathFor(from), toMemo = memoPathFor(to);
  if (fileExists(fromMemo))
    ZOLT_TRY(renameFile(fromMemo, toMemo));
  else
    ZOLT_TRY(removeFile(toMemo));
  return renameFile(from, to);
}

Status removeTable(const std::string& path) {
  ZOLT_TRY(removeFile(path));
  return removeFile(memoPathFor(path));
}

Status validateFields(std::vector<FieldDef>& fields) {
  if (fields.empty()) return {Code::Invalid, "a table needs at least one field"};
  if (fields.size() > 2046) return {Code::Invalid, "too many fields"};
  std::uint32_t recLen = 1;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    FieldDef& f = fields[i];
    f.name = upperAscii(f.name);
    f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(f.type)));
    const std::string what = "field " + f.name + ": ";
    if (f.name.empty() || f.name.size() > 10 || !std::isalpha(static_cast<unsigned char>(f.name[0])) ||
        !std::all_of(f.name.begin(), f.name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }))
      return {Code::Invalid, "bad field name \"" + f.name + "\""};
    for (std::size_t j = 0; j < i; ++j)
      if (fields[j].name == f.name) return {Code::Invalid, what + "name used twice"};
    switch (f.type) {
      case 'C':
        if (f.length < 1 || f.length > 65535) return {Code::Invalid, what + "bad width"};
        f.decimals = 0;
        break;
      case 'N':
        if (f.length < 1 || f.length > 20 || f.decimals < 0 || (f.decimals > 0 && f.decimals > f.length - 2))
          return {Code::Invalid, what + "bad width or decimals"};
        break;
      case 'D': f.length = 8, f.decimals = 0; break;
      case 'L': f.length = 1, f.decimals = 0; break;
      case 'M': f.length = 10, f.decimals = 0; break;
      default: return {Code::Invalid, what + "unknown type " + std::string(1, f.type)};
    }
    recLen += std::uint32_t(f.length);
  }
  if (recLen > 65535) return {Code::Invalid, "record longer than 65535 bytes"};
  return Status::ok();
}

DbfTable::~DbfTable() { (void)close(); }

Status DbfTable::close() {
  Status h = file_.isOpen() ? endBatch() : Status::ok();
  if (h.isOk() && file_.isOpen()) h = writeOut();
  batching_ = false;
  tail_.clear();
  blocks_.clear();
  headerDirty_ = false;
  Status a = memo_.close();
  Status b = file_.close();
  fields_.clear();
  byName_.clear();
  count_ = 0;
  if (!h.isOk()) return h;
  return a.isOk() ? b : a;
}

Status DbfTable::create(const std::string& path, std::vector<FieldDef> fields, bool replace) {
  ZOLT_TRY(validateFields(fields));
  forgetLiveRows(path);
  File f;
  ZOLT_TRY(f.open(path, replace ? OpenMode::Create : OpenMode::CreateNew));
  std::vector<std::uint8_t> h = buildHeader(fields, 0);
  h.push_back(kEof);
  ZOLT_TRY(f.write(h.data(), h.size(), 0));
  if (h[0] == 0x83) {
    MemoFile m;
    ZOLT_TRY(m.create(memoPathFor(path)));
  }
  return f.close();
}

Status DbfTable::finishPendingPack(const std::string& path) {
  PackFiles pf = packFilesFor(path);
  bool journal = fileExists(pf.journal);
  if (!journal && !fileExists(pf.dbf) && !fileExists(pf.dbt)) return Status::ok();
  // Only while nobody else has the table open: a pack in progress elsewhere
  // holds it exclusively and owns these files.
  File probe;
  ZOLT_TRY(probe.open(path, OpenMode::ReadWrite));
  if (!lock::claimShare(probe, lock::Share::Exclusive).isOk()) return Status::ok();
  if (journal) {
    // Both new files were complete: finish the replacement.
    if (fileExists(pf.dbt)) ZOLT_TRY(renameFile(pf.dbt, memoPathFor(path)));
    if (fileExists(pf.dbf)) ZOLT_TRY(renameFile(pf.dbf, path));
    ZOLT_TRY(syncFolderOf(path));
    return removeFile(pf.journal);
  }
  // An unfinished pack: the old files are intact, drop the new ones.
  ZOLT_TRY(removeFile(pf.dbf));
  return removeFile(pf.dbt);
}

Status DbfTable::open(const std::string& path, lock::Share share, bool readOnly, bool sideFiles) {
  ZOLT_TRY(close());
  // A missing table is told by the open itself ("file not found"): no probe
  // before it. Opened for reading, the side files of a cut pack stay.
  if (!readOnly && sideFiles) ZOLT_TRY(finishPendingPack(path));
  if (!readOnly && sideFiles) ZOLT_TRY(finishPendingTail(path));
  share_ = share;
  readOnly_ = readOnly;
  // A path the file layer does not see fails below as well: told as missing.
  const auto told = [&path](Status failure) {
    return fileExists(path) ? failure : Status{Code::NotFound, path + ": file not found"};
  };
  Status s = file_.open(path, readOnly ? OpenMode::ReadOnly : OpenMode::ReadWrite);
  if (!s.isOk()) return told(s);
  s = lock::claimShare(file_, share);
  if (s.isOk()) s = readHeader();
  if (s.isOk() && headerDirty_) (void)repairCount();  // the table is usable without it
  if (s.isOk() && shared() && !readOnly) (void)file_.mapHead(8);  // for the count of each append
  // Alone with the file, rows are read and written through a map of it.
  if (s.isOk() && !shared() && !readOnly) file_.useMap(true);
  if (s.isOk() && ((version_ & 0x80) || std::any_of(fields_.begin(), fields_.end(),
                                                     [](const Field& f) { return f.type == 'M'; }))) {
    s = memo_.open(memoPathFor(path), readOnly, share == lock::Share::Shared);
    if (s.code() == Code::NotFound) s = {Code::NotFound, memoPathFor(path) + ": memo file not found"};
  }
  if (!s.isOk()) {
    (void)close();
    return told(s);
  }
  return s;
}

Status DbfTable::readHeader() {
  const std::string& p = file_.path();
  std::uint64_t size = 0;
  ZOLT_TRY(file_.size(size));
  if (size < 32) return corrupt(p, "dbf-size", "not a table: file shorter than a header");
  // The first block in one read: the header, and for a small table its records too.
  std::string first(std::min<std::uint64_t>(size, kReadBlock), '\0');
  ZOLT_TRY(file_.readExact(first.data(), first.size(), 0));
  const auto* h = reinterpret_cast<const std::uint8_t*>(first.data());
  version_ = h[0];
  if (!acceptedVersion(version_)) return corrupt(p, "dbf-version", "not a dBASE III table (version byte)");
  headerLength_ = getU16(&h[8]);
  recordLength_ = getU16(&h[10]);
  if (headerLength_ < 32 + 32 + 1 || headerLength_ > kMaxHeader)
    return corrupt(p, "dbf-header-length", "bad header length " + std::to_string(headerLength_));
  if (headerLength_ > size)
    return corrupt(p, "dbf-short", "file cut off inside its header (" + std::to_string(size) + " of " +
                                       std::to_string(headerLength_) + " bytes)");
  if (recordLength_ < 2) return corrupt(p, "dbf-record-length", "bad record length");
  headerBytes_.assign(headerLength_, 0);
  if (headerLength_ <= first.size())
    std::memcpy(headerBytes_.data(), first.data(), headerLength_);
  else
    ZOLT_TRY(file_.readExact(headerBytes_.data(), headerLength_, 0));
  fields_.clear();
  std::uint32_t offset = 1;
  for (std::uint32_t off = 32; off + 32 <= headerLength_ && headerBytes_[off] != kHeaderEnd; off += 32) {
    const std::uint8_t* d = &headerBytes_[off];
    Field f;
    std::size_t n = 0;
    while (n < 11 && d[n] != 0) ++n;
    f.name = upperAscii(std::string_view(reinterpret_cast<const char*>(d), std::min<std::size_t>(n, 10)));
    f.type = static_cast<char>(std::toupper(d[11]));
    f.length = d[16];
    f.decimals = d[17];
    if (f.type == 'C') {
      f.length |= f.decimals << 8;
      f.decimals = 0;
    }
    if (f.length == 0) return corrupt(p, "dbf-field", "field " + f.name + " has width 0");
    if (f.name.empty()) return corrupt(p, "dbf-field", "field without a name");
    f.offset = offset;
    offset += std::uint32_t(f.length);
    fields_.push_back(std::move(f));
  }
  if (fields_.empty()) return corrupt(p, "dbf-fields", "no fields");
  byName_.clear();
  for (std::size_t i = 0; i < fields_.size(); ++i) byName_.emplace(fields_[i].name, int(i));  // the first of a name
  if (offset != recordLength_)
    return corrupt(p, "dbf-record-length",
                   "record length " + std::to_string(recordLength_) + " differs from its fields' " +
                       std::to_string(offset));
  count_ = countFromSize(size);
  // A header count a stop left behind the records (see repairCount) is put
  // right by the open. One above them is a file cut short: damage the layers
  // above tell, so the header is left as it is.
  headerDirty_ = !readOnly_ && getU32(h + 4) < count_;
  headerTrusted_ = getU32(h + 4) <= count_;
  if (!shared()) blocks_.insert_or_assign(0, std::move(first));
  return Status::ok();
}

std::uint32_t DbfTable::countFromSize(std::uint64_t size) const {
  if (size <= headerLength_) return 0;
  std::uint64_t n = (size - headerLength_) / recordLength_;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, 0xFFFFFFFFu));
}

Status DbfTable::repairCount() {
  // A writer stopped between its records and the header leaves a count below
  // the records wholly in the file. Shared, it is set under the append lock; when another station
  // holds that lock, its own append sets the header.
  if (!shared()) return writeHeader();
  lock::Guard appendLock;
  Status s = appendLock.acquire(file_, lock::append());
  if (s.code() == Code::LockConflict) {
    headerDirty_ = false;
    return Status::ok();
  }
  ZOLT_TRY(s);
  std::uint8_t onDisk[4];
  ZOLT_TRY(file_.readExact(onDisk, sizeof onDisk, 4));
  ZOLT_TRY(recount());
  if (getU32(onDisk) >= count_) {  // raised meanwhile by another station's append, or a cut file
    headerDirty_ = false;
    return Status::ok();
  }
  return writeHeader();
}

Status DbfTable::recount() {
  if (batching_) return Status::ok();  // nobody else appends: the count is ours
  ZOLT_TRY(writePending());
  std::uint64_t size = 0;
  ZOLT_TRY(file_.size(size));
  count_ = countFromSize(size);
  return Status::ok();
}

bool DbfTable::wholeOnDisk() const {
  std::uint8_t count[4];
  std::uint64_t size = 0;
  if (!file_.readExact(count, sizeof count, 4).isOk() || !file_.size(size).isOk()) return false;
  return size >= std::uint64_t(headerLength_) + std::uint64_t(getU32(count)) * recordLength_;
}

std::vector<FieldDef> DbfTable::fieldDefs() const {
  return std::vector<FieldDef>(fields_.begin(), fields_.end());
}

int DbfTable::fieldIndex(std::string_view name) const {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  // A hot path: the name upper-cased on the stack (names are at most 10 characters), found in the map.
  char upper[16];
  if (name.size() > sizeof upper) return -1;
  // Field names are ASCII (validateFields): no locale call a character.
  for (std::size_t i = 0; i < name.size(); ++i)
    upper[i] = name[i] >= 'a' && name[i] <= 'z' ? char(name[i] - 'a' + 'A') : name[i];
  const auto it = byName_.find(std::string_view(upper, name.size()));
  return it == byName_.end() ? -1 : it->second;
}

Status DbfTable::readRecord(std::uint32_t n, std::string& rec) const {
  if (n == 0 || n > count_)
    return {Code::Invalid, file_.path() + ": no record " + std::to_string(n)};
  if (n > tailFirst()) {
    rec.assign(tail_, std::size_t(n - tailFirst() - 1) * recordLength_, recordLength_);
    return Status::ok();
  }
  rec.resize(recordLength_);
  return readBytes(headerLength_ + std::uint64_t(n - 1) * recordLength_, recordLength_, rec.data());
}

Status DbfTable::readBytes(std::uint64_t off, std::uint32_t len, char* out) const {
  if (const char* p = file_.mapped(off, len)) {
    std::memcpy(out, p, len);
    return Status::ok();
  }
  const std::uint64_t block = off / kReadBlock, inner = off % kReadBlock;
  if (shared() || inner + len > kReadBlock) return file_.readExact(out, len, off);
  auto it = blocks_.find(block);
  if (it == blocks_.end() || it->second.size() < inner + len) {
    if (it == blocks_.end() && blocks_.size() >= kReadBlocks) blocks_.erase(blocks_.begin());
    // Not past the last record written: a small table is read in one call.
    const std::uint64_t start = block * kReadBlock;
    const std::uint64_t end = headerLength_ + std::uint64_t(tailFirst()) * recordLength_;
    const std::uint64_t want = end > start + inner + len ? std::min(kReadBlock, end - start) : kReadBlock;
    std::string bytes(want, '\0');
    std::uint64_t got = 0;
    ZOLT_TRY(file_.read(bytes.data(), want, start, &got));
    bytes.resize(got);
    it = blocks_.insert_or_assign(block, std::move(bytes)).first;
    if (it->second.size() < inner + len) return file_.readExact(out, len, off);  // reports the short file
  }
  std::memcpy(out, it->second.data() + inner, len);
  return Status::ok();
}

void DbfTable::forget(std::uint64_t off, std::uint64_t len) {
  if (blocks_.empty() || len == 0) return;
  for (std::uint64_t b = off / kReadBlock; b <= (off + len - 1) / kReadBlock; ++b) blocks_.erase(b);
}

Status DbfTable::writeRecord(std::uint32_t n, const std::string& rec) {
  if (readOnly_) return {Code::Invalid, file_.path() + ": opened read-only"};
  if (n == 0 || n > count_ || rec.size() != recordLength_)
    return {Code::Invalid, file_.path() + ": no record " + std::to_string(n)};
  if (rec[0] == kDeletedMark) markedDeleted(n);
  if (n > tailFirst()) {
    tail_.replace(std::size_t(n - tailFirst() - 1) * recordLength_, recordLength_, rec);
    return Status::ok();
  }
  const std::uint64_t off = headerLength_ + std::uint64_t(n - 1) * recordLength_;
  forget(off, recordLength_);
  return file_.write(rec.data(), recordLength_, off);
}

Status DbfTable::countForAppend() {
  // Every writer of ours sets the header's count under the append lock before
  // it lets the lock go (an open repairs one that a stop left behind), so
  // under that lock the mapped header is the count, without a system call.
  // A count below ours, or a header that was ahead of the file at the open
  // (a file cut short), is not taken: the file size is.
  if (batching_ || !shared()) return Status::ok();
  if (const char* head = headerTrusted_ ? file_.mapHead(8) : nullptr) {
    std::uint8_t h[4];
    std::memcpy(h, head + 4, 4);
    if (getU32(h) >= count_) {
      count_ = getU32(h);
      return Status::ok();
    }
  }
  return recount();
}

Status DbfTable::beginBatch() {
  if (!shared() || readOnly_) return Status::ok();
  batching_ = true;
  return Status::ok();
}

Status DbfTable::endBatch() {
  if (!batching_) return Status::ok();
  Status s = writePending();
  if (s.isOk() && headerDirty_) s = storeCount();
  if (s.isOk()) batching_ = false;
  return s;
}

void DbfTable::abandonBatch() {
  // The rows that could not be written are given up, before the append lock goes.
  if (!batching_) return;
  count_ -= std::uint32_t(tail_.size() / recordLength_);
  tail_.clear();
  headerDirty_ = false;
  batching_ = false;
}

Status DbfTable::storeCount() {
  // On a local disk through the map, without a system call; else written.
  if (char* head = file_.mapHead(8)) {
    std::uint8_t h[4];
    stampDate(h + 1);
    std::memcpy(head + 1, h + 1, 3);
    putU32(h, count_);
    std::memcpy(head + 4, h, 4);
    headerDirty_ = false;
    return Status::ok();
  }
  return writeHeader();
}

Status DbfTable::appendRecord(const std::string& rec, std::uint32_t& n) {
  if (readOnly_) return {Code::Invalid, file_.path() + ": opened read-only"};
  if (rec.size() != recordLength_) return {Code::Invalid, file_.path() + ": bad record buffer"};
  if (rec[0] == kDeletedMark) markedDeleted(count_ + 1);
  if (!shared() || batching_) {
    // Alone with the table, or holding its append lock for a batch: new
    // records gather in memory and go out in one write; the header count
    // follows that write (shared: still under the append lock).
    tail_ += rec;
    n = ++count_;
    headerDirty_ = true;
    return tail_.size() >= kTailBytes ? writePending() : Status::ok();
  }
  std::string data = rec;
  data.push_back(char(kEof));
  ZOLT_TRY(file_.write(data.data(), data.size(), headerLength_ + std::uint64_t(count_) * recordLength_));
  ++count_;
  // The header's count follows at once, still under the caller's append lock
  // and after the record: an outside reader that goes by the header sees
  // every record whose append is over, and never one that is not in the file.
  // The two lie apart in the file, so they cannot share one write; on a local
  // disk the header is stored through the map instead, without a system call.
  if (Status s = storeCount(); !s.isOk()) {
    // The count refused (a full disk): the record goes again, or every station
    // counting by the file size would find it, a blank row in no index. A
    // shrinking truncate needs no room; the end-of-file mark goes with it.
    --count_;
    headerDirty_ = false;
    (void)file_.truncate(headerLength_ + std::uint64_t(count_) * recordLength_);
    return s;
  }
  n = count_;
  return Status::ok();
}

std::uint32_t DbfTable::tailFirst() const {
  return count_ - std::uint32_t(tail_.size() / recordLength_);
}

Status DbfTable::writePending() {
  if (tail_.empty()) return Status::ok();
  tail_.push_back(char(kEof));
  const std::uint64_t off = headerLength_ + std::uint64_t(tailFirst()) * recordLength_;
  forget(off, tail_.size());
  Status s = file_.write(tail_.data(), tail_.size(), off);
  tail_.pop_back();
  if (!s.isOk()) return s;
  tail_.clear();
  // A batch holds the append lock: the count follows the records at once.
  return batching_ ? storeCount() : Status::ok();
}

Status DbfTable::writeHeader() {
  if (readOnly_) return Status::ok();
  headerDirty_ = false;
  std::uint8_t h[8];
  h[0] = version_;
  stampDate(&h[1]);
  putU32(&h[4], count_);
  forget(0, sizeof h);
  return file_.write(h, sizeof h, 0);
}

Status DbfTable::writeOut() {
  ZOLT_TRY(writePending());
  // Shared, the header is written only under the append lock (with each
  // append, and by the open that repairs it): a write without the lock could
  // put back a count another station has just raised.
  if (!headerDirty_ || (shared() && !batching_)) return Status::ok();
  return writeHeader();
}

Status DbfTable::flush() {
  ZOLT_TRY(writeOut());
  ZOLT_TRY(file_.sync());
  return memo_.isOpen() ? memo_.sync() : Status::ok();
}

bool decodeField(const Field& f, const std::string& rec, Value& out) {
  std::string_view raw(rec.data() + f.offset, std::size_t(f.length));
  switch (f.type) {
    case 'N':
    case 'F':
      out = Value::number(allBlank(raw) ? 0.0 : numfmt::val(raw), f.length, f.decimals);
      return true;
    case 'D':
      out = Value::date(dates::stod(raw));
      return true;
    case 'L': {
      char c = raw.empty() ? ' ' : raw[0];
      out = Value::logical(c == 'T' || c == 't' || c == 'Y' || c == 'y');
      return true;
    }
    case 'M':
      return false;
    default:
      out = Value::character(std::string(raw));
      return true;
  }
}

Status DbfTable::getValue(const std::string& rec, int field, Value& out) const {
  if (field < 0 || std::size_t(field) >= fields_.size() || rec.size() != recordLength_)
    return {Code::Invalid, file_.path() + ": no such field"};
  const Field& f = fields_[std::size_t(field)];
  if (decodeField(f, rec, out)) return Status::ok();
  std::string_view raw(rec.data() + f.offset, std::size_t(f.length));
  std::string text;
  if (!allBlank(raw)) {
    if (!memo_.isOpen()) return corrupt(file_.path(), "dbf-memo", "memo field without a memo file");
    std::size_t i = 0;
    while (i < raw.size() && raw[i] == ' ') ++i;
    std::uint64_t block = 0;
    for (; i < raw.size() && raw[i] >= '0' && raw[i] <= '9'; ++i) block = block * 10 + std::uint64_t(raw[i] - '0');
    if (block > 0xFFFFFFFFu) return corrupt(memo_.path(), "dbf-memo", "memo pointer out of range");
    ZOLT_TRY(memo_.read(std::uint32_t(block), text));
  }
  out = Value::memo(std::move(text));
  return Status::ok();
}

Status DbfTable::putValue(std::string& rec, int field, const Value& v) {
  if (field < 0 || std::size_t(field) >= fields_.size() || rec.size() != recordLength_)
    return {Code::Invalid, file_.path() + ": no such field"};
  const Field& f = fields_[std::size_t(field)];
  char* dst = rec.data() + f.offset;
  const std::size_t len = std::size_t(f.length);
  auto mismatch = [&] {
    return Status{Code::Invalid, file_.path() + ": field " + f.name + " cannot take a value of type " +
                                     std::string(1, v.typeLetter())};
  };
  if (v.isNil()) {
    std::memset(dst, ' ', len);
    return Status::ok();
  }
  switch (f.type) {
    case 'N':
    case 'F': {
      if (!v.isNumber()) return mismatch();
      if (wholeNumberText(v.num(), f.length, f.decimals, dst)) return Status::ok();
      // A number wider than its field is refused (the field keeps its value),
      // never stored as asterisks that read back as another amount.
      if (!numfmt::fitsField(v.num(), f.length, f.decimals))
        return {Code::Invalid, file_.path() + ": field " + f.name + " cannot hold a number this large (at most " +
                                   numfmt::fieldLargest(f.length, f.decimals) + ")"};
      std::string s = numfmt::toField(v.num(), f.length, f.decimals);
      s.resize(len, ' ');
      std::memcpy(dst, s.data(), len);
      return Status::ok();
    }
    case 'D': {
      if (!v.isDate()) return mismatch();
      std::string s = dates::dtos(v.day());
      s.resize(len, ' ');
      std::memcpy(dst, s.data(), len);
      return Status::ok();
    }
    case 'L':
      if (!v.isLogical()) return mismatch();
      std::memset(dst, ' ', len);
      dst[0] = v.flag() ? 'T' : 'F';
      return Status::ok();
    case 'M': {
      if (!v.isText()) return mismatch();
      if (!memo_.isOpen()) return corrupt(file_.path(), "dbf-memo", "memo field without a memo file");
      std::string_view raw(dst, len);
      std::uint32_t block = 0;
      if (!allBlank(raw)) block = std::uint32_t(std::strtoul(std::string(raw).c_str(), nullptr, 10));
      ZOLT_TRY(memo_.write(block, v.text()));
      std::string s = block ? std::to_string(block) : std::string();
      s.insert(0, len - std::min(len, s.size()), ' ');
      std::memcpy(dst, s.data(), len);
      return Status::ok();
    }
    default: {
      if (!v.isText()) return mismatch();
      const std::string& t = v.text();
      std::size_t n = std::min(len, t.size());
      std::memcpy(dst, t.data(), n);
      std::memset(dst + n, ' ', len - n);
      return Status::ok();
    }
  }
}

Status DbfTable::zap() {
  if (readOnly_) return {Code::Invalid, file_.path() + ": opened read-only"};
  // Held for itself, the table is replaced by an empty copy as a pack
  // replaces it: header and records agree at every moment of the change.
  // A work table is emptied before every use: in place, as fast as may be.
  if (!shared() && !file_.isWork()) return replaceWhole(false);
  if (shared() && !file_.isWork()) {
    // Shared under the file lock, the other stations keep the file open: it
    // is emptied in place. Every record is marked deleted on the disk first,
    // so that a stop anywhere after leaves no record that comes back live
    // (the next open counts the marked ones from the file size again, as
    // after a tail pack); then the count goes down, and only then is the
    // file cut.
    ZOLT_TRY(recount());
    const std::uint32_t per = std::max<std::uint32_t>(1, (1u << 20) / recordLength_);
    std::string chunk;
    for (std::uint32_t from = 1; from <= count_; from += per) {
      const std::uint32_t n = std::min(per, count_ - from + 1);
      const std::uint64_t at = headerLength_ + std::uint64_t(from - 1) * recordLength_;
      chunk.resize(std::size_t(n) * recordLength_);
      ZOLT_TRY(file_.readExact(chunk.data(), chunk.size(), at));
      for (std::uint32_t i = 0; i < n; ++i) chunk[std::size_t(i) * recordLength_] = kDeletedMark;
      ZOLT_TRY(file_.write(chunk.data(), chunk.size(), at));
    }
    ZOLT_TRY(file_.sync());
  }
  std::uint8_t eof = kEof;
  tail_.clear();
  blocks_.clear();
  // The count goes down, on the disk, before the file is cut: at no moment
  // does the header count records the file no longer holds.
  count_ = 0;
  ZOLT_TRY(writeHeader());
  ZOLT_TRY(file_.sync());
  ZOLT_TRY(file_.truncate(headerLength_));
  ZOLT_TRY(file_.write(&eof, 1, headerLength_));
  if (memo_.isOpen()) ZOLT_TRY(memo_.clear());
  return Status::ok();
}

Status DbfTable::pack() { return replaceWhole(true); }

Status DbfTable::replaceWhole(bool keepRows) {
  if (readOnly_ || shared()) return {Code::Invalid, file_.path() + ": pack needs the table opened exclusively"};
  const std::string path = file_.path();
  const PackFiles pf = packFilesFor(path);
  ZOLT_TRY(removeFile(pf.journal));
  ZOLT_TRY(recount());

  // 1. The new files, complete and on disk, beside the old ones.
  {
    File out;
    MemoFile outMemo;
    ZOLT_TRY(out.open(pf.dbf, OpenMode::Create));
    std::vector<std::uint8_t> header = headerBytes_;
    putU32(&header[4], 0);  // the count follows the records
    ZOLT_TRY(out.write(header.data(), header.size(), 0));
    if (memo_.isOpen()) ZOLT_TRY(outMemo.create(pf.dbt));
    packStep(path, "copying");
    std::string rec, chunk;
    std::uint32_t kept = 0;
    std::uint64_t chunkStart = headerLength_;
    for (std::uint32_t n = 1; keepRows && n <= count_; ++n) {
      ZOLT_TRY(readRecord(n, rec));
      if (isDeleted(rec)) continue;
      for (const Field& f : fields_) {
        if (f.type != 'M') continue;
        std::string_view raw(rec.data() + f.offset, std::size_t(f.length));
        if (allBlank(raw)) continue;
        Value v;
        ZOLT_TRY(getValue(rec, int(&f - fields_.data()), v));
        std::uint32_t block = 0;
        ZOLT_TRY(outMemo.write(block, v.text()));
        std::string s = block ? std::to_string(block) : std::string();
        s.insert(0, std::size_t(f.length) - std::min<std::size_t>(std::size_t(f.length), s.size()), ' ');
        std::memcpy(rec.data() + f.offset, s.data(), std::size_t(f.length));
      }
      chunk += rec;
      ++kept;
      if (chunk.size() >= (1u << 20)) {
        ZOLT_TRY(out.write(chunk.data(), chunk.size(), chunkStart));
        chunkStart += chunk.size();
        chunk.clear();
      }
    }
    chunk.push_back(char(kEof));
    ZOLT_TRY(out.write(chunk.data(), chunk.size(), chunkStart));
    std::uint8_t h[8];
    h[0] = version_;
    stampDate(&h[1]);
    putU32(&h[4], kept);
    ZOLT_TRY(out.write(h, sizeof h, 0));
    {
      SyncBatch both;
      ZOLT_TRY(out.sync());
      if (outMemo.isOpen()) ZOLT_TRY(outMemo.sync());
      ZOLT_TRY(both.commit());
    }
    ZOLT_TRY(out.close());
    if (outMemo.isOpen()) ZOLT_TRY(outMemo.close());
  }
  packStep(path, "copied");
  // 2. The journal says both new files are complete; from here a crash is
  //    finished by the next open. The folder goes to the disk with it, so
  //    after a power cut the journal is never there without the new files.
  {
    File j;
    ZOLT_TRY(j.open(pf.journal, OpenMode::Create));
    ZOLT_TRY(j.write("pack\n", 5, 0));
    ZOLT_TRY(syncFiles({{j.fd(), pf.journal, true}}));
  }
  packStep(path, "journal");
  // 3. Replace, memo first; then drop the journal (once the renames are on
  //    the disk) and reopen the new files. Each rename swaps a whole file, so
  //    the table's header and records agree at every moment. The two renames
  //    cannot be one: the old table stays open, and held exclusively, until
  //    the new one has its name, so that no other open (every open claims
  //    its share of the table first) reads the old table with the new memo
  //    in between; one opening after finds the new table with its memo.
  const bool hadMemo = memo_.isOpen();
  const lock::Share share = share_;
  Status s = hadMemo ? renameFile(pf.dbt, memoPathFor(path)) : Status::ok();
  if (hadMemo) packStep(path, "memo");
  if (s.isOk()) s = renameFile(pf.dbf, path);
  packStep(path, "renamed");
  const Status closed = close();
  if (s.isOk()) s = closed;
  if (s.isOk()) s = syncFolderOf(path);
  if (s.isOk()) s = removeFile(pf.journal);
  packStep(path, "replaced");
  // Reopening finishes the replacement if a step above failed.
  Status reopened = open(path, share);
  return s.isOk() ? reopened : s;
}

Status DbfTable::copyStructure(const std::string& toPath, bool replace) const {
  return create(toPath, fieldDefs(), replace);
}

}  // namespace zolt::platform::tables
