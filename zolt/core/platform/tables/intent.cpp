// intent.cpp - the write-intent file of a table (see intent.h).
#include "zolt/core/platform/tables/intent.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "zolt/core/platform/tables/lock.h"

namespace zolt::platform::tables {
namespace {

// A set slot starts with this magic and the byte 1 at kStateOffset. The 12-byte head is magic (4),
// state (1), appended flag (1), entry count (2) and recno (4).
constexpr char kMagic[4] = {'Z', 'W', 'I', '1'};
constexpr std::size_t kHead = 12;
constexpr std::uint64_t kStateOffset = 4;

// Each slot has its own one-byte lock past lock::kBase. A station holds it for as long as it keeps
// the slot, so a conflict on it means the slot's station is still open.
lock::Region slotLock(int slot) { return {lock::kBase + std::uint64_t(slot), 1}; }
std::uint64_t slotOffset(int slot) { return std::uint64_t(slot) * IntentLog::kSlotSize; }

void put16(std::string& s, std::uint16_t v) {
  s.push_back(char(v & 0xFF));
  s.push_back(char(v >> 8));
}
void put32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}
// Little-endian read of `bytes` bytes at `at`; the caller checks the bounds. For example, bytes
// 0x34 0x12 give 0x1234.
std::uint32_t get(const std::string& s, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + std::size_t(i)]);
  return v;
}

// Each entry is a name length byte, the name, done, oldIn, a 16-bit key length and the old key.
// The span follows only for an append wider than one record.
std::string encode(const IntentLog::Intent& in) {
  std::string s(kMagic, 4);
  s.push_back(1);
  s.push_back(in.appended ? 1 : 0);
  put16(s, std::uint16_t(in.entries.size()));
  put32(s, in.recno);
  for (const auto& e : in.entries) {
    s.push_back(char(e.index.size()));
    s += e.index;
    s.push_back(e.done ? 1 : 0);
    s.push_back(e.oldIn ? 1 : 0);
    put16(s, std::uint16_t(e.oldKey.size()));
    s += e.oldKey;
  }
  // A span of 1 is not written; decode reads the zeros that follow, or nothing, as 1.
  if (in.appended && in.span > 1) put32(s, in.span);
  return s;
}

// False when the bytes are not a set slot (clear, never used, or cut short).
bool decode(const std::string& s, IntentLog::Intent& in) {
  // A slot cleared by close or recover has 0 in its state byte and fails here, so the rest of its
  // old bytes never count.
  if (s.size() < kHead || std::memcmp(s.data(), kMagic, 4) != 0 || s[4] != 1) return false;
  in = {};
  in.appended = s[5] != 0;
  const std::uint32_t n = get(s, 6, 2);
  in.recno = get(s, 8, 4);
  std::size_t at = kHead;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (at + 1 > s.size()) return false;
    const std::size_t nameLen = static_cast<unsigned char>(s[at++]);
    // Makes sure the name, the two flags and the 2-byte key length all fit before reading them.
    if (at + nameLen + 4 > s.size()) return false;
    IntentLog::Entry e;
    e.index = s.substr(at, nameLen);
    at += nameLen;
    e.done = s[at++] != 0;
    e.oldIn = s[at++] != 0;
    const std::size_t keyLen = get(s, at, 2);
    at += 2;
    if (at + keyLen > s.size()) return false;
    e.oldKey = s.substr(at, keyLen);
    at += keyLen;
    in.entries.push_back(std::move(e));
  }
  // Slots end with zeros: a span of 0 (or none written) is one record.
  if (in.appended && at + 4 <= s.size())
    in.span = std::clamp<std::uint32_t>(get(s, at, 4), 1, IntentLog::kBatchSpan);
  return true;
}

// Only the index names are compared, in order; keys and done flags are not.
bool sameIndexes(const IntentLog::Intent& a, const IntentLog::Intent& b) {
  if (a.entries.size() != b.entries.size()) return false;
  for (std::size_t i = 0; i < a.entries.size(); ++i)
    if (a.entries[i].index != b.entries[i].index) return false;
  return true;
}

// If the file is missing, it is created. If another station created it in between (Exists), it is
// opened as it stands.
Status openIntentFile(const std::string& path, File& f) {
  Status s = f.open(path, OpenMode::ReadWrite);
  if (s.code() == Code::NotFound || !fileExists(path)) {
    s = f.open(path, OpenMode::CreateNew);
    if (s.code() == Code::Exists) s = f.open(path, OpenMode::ReadWrite);
  }
  return s;
}

// A slot past the end of the file reads short or empty. Resizing to `got` makes decode see it as
// free.
Status readSlot(File& f, int slot, std::string& out) {
  out.assign(IntentLog::kSlotSize, '\0');
  std::uint64_t got = 0;
  ZOLT_TRY(f.read(out.data(), out.size(), slotOffset(slot), &got));
  out.resize(got);
  return Status::ok();
}

}  // namespace

// The extension's case follows its first letter: "/d/cust.dbf" gives "/d/cust.dwi" and
// "/D/CUST.DBF" gives "/D/CUST.DWI". A dot only in a folder name, as in "/a.b/cust", appends
// ".dwi".
std::string intentPathFor(const std::string& dbfPath) {
  const std::size_t slash = dbfPath.find_last_of('/');
  const std::size_t dot = dbfPath.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    const bool lower = dot + 1 < dbfPath.size() && std::islower(static_cast<unsigned char>(dbfPath[dot + 1]));
    return dbfPath.substr(0, dot) + (lower ? ".dwi" : ".DWI");
  }
  return dbfPath + ".dwi";
}

// "/x/cust.ntx" gives "CUST.NTX". The name is cut to 255 because encode stores its length in one
// byte.
std::string intentIndexName(const std::string& indexPath) {
  const std::size_t slash = indexPath.find_last_of('/');
  std::string name = slash == std::string::npos ? indexPath : indexPath.substr(slash + 1);
  for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (name.size() > 255) name.resize(255);
  return name;
}

// Takes the first slot whose lock can be had and that does not hold a set intent. Its lock stays
// held while slot_ names it. A set slot of a station that is gone is released untouched, so
// recover can still repair it.
Status IntentLog::claim(const std::string& dbfPath) {
  ZOLT_TRY(openIntentFile(intentPathFor(dbfPath), file_));
  std::string bytes;
  for (int slot = 0; slot < kMaxSlots; ++slot) {
    Status s = lock::tryLock(file_, slotLock(slot));
    if (s.code() == Code::LockConflict) continue;  // a live station's
    ZOLT_TRY(s);
    ZOLT_TRY(readSlot(file_, slot, bytes));
    Intent waiting;
    if (decode(bytes, waiting)) {  // a gone station's, waiting for repair
      (void)lock::unlock(file_, slotLock(slot));
      continue;
    }
    slot_ = slot;
    return Status::ok();
  }
  (void)file_.close();
  return {Code::LockConflict, intentPathFor(dbfPath) + ": no free write-intent slot"};
}

// A written append reserves span records from its recno over the same indexes. With recno 100 and
// span 8, appends to 100 through 107 write nothing more.
bool IntentLog::covers(const Intent& intent) const {
  return intent.appended && set_ && written_.appended && intent.recno >= written_.recno &&
         intent.recno - written_.recno < written_.span && sameIndexes(intent, written_);
}

Status IntentLog::begin(const std::string& dbfPath, const Intent& intent) {
  if (slot_ < 0) ZOLT_TRY(claim(dbfPath));
  if (covers(intent)) {
    active_ = true;  // the slot's span covers this append
    return Status::ok();
  }
  Intent in = intent;
  if (in.appended) in.span = std::clamp(in.span, kAppendSpan, kBatchSpan);
  const std::string bytes = encode(in);
  if (bytes.size() > kSlotSize) return {Code::Invalid, file_.path() + ": too many or too long index keys"};
  // Cleared before the write, so a failed write leaves covers and close no longer trusting
  // written_.
  set_ = keep_ = false;  // a cut-short write may have changed it; what it named is no longer there
  ZOLT_TRY(file_.write(bytes.data(), bytes.size(), slotOffset(slot_)));
  written_ = std::move(in);
  set_ = active_ = true;
  return Status::ok();
}

Status IntentLog::end() {
  active_ = false;
  return Status::ok();
}

Status IntentLog::close() {
  Status s = Status::ok();
  // The slot is cleared only when no change is in progress and none was marked to keep. An intent
  // left active stays set for recover.
  if (set_ && !active_ && !keep_) {
    const char clear = 0;
    s = file_.write(&clear, 1, slotOffset(slot_) + kStateOffset);
  }
  slot_ = -1;
  active_ = set_ = keep_ = false;
  // Closing the file releases the slot lock with it.
  Status c = file_.isOpen() ? file_.close() : Status::ok();
  return s.isOk() ? c : s;
}

// Only entries for `indexName` that are not yet done are given to `repair`. A slot whose entries
// are all done is cleared; one with some new done flags is rewritten in full.
Status IntentLog::recover(const std::string& dbfPath, const std::string& indexName, const Repair& repair) {
  const std::string path = intentPathFor(dbfPath);
  if (!fileExists(path)) return Status::ok();
  File f;
  ZOLT_TRY(f.open(path, OpenMode::ReadWrite));
  std::uint64_t size = 0;
  ZOLT_TRY(f.size(size));
  // Rounds up so a final short slot is still visited: a size of one and a half slots gives 2.
  const int slots = int(std::min<std::uint64_t>((size + kSlotSize - 1) / kSlotSize, kMaxSlots));
  std::string bytes;
  for (int slot = 0; slot < slots; ++slot) {
    char head[kHead];
    std::uint64_t got = 0;
    ZOLT_TRY(f.read(head, kHead, slotOffset(slot), &got));
    if (got < kHead || std::memcmp(head, kMagic, 4) != 0 || head[4] != 1) continue;
    Status s = lock::tryLock(f, slotLock(slot));
    if (s.code() == Code::LockConflict) continue;  // its station is still at work
    ZOLT_TRY(s);
    Status r = readSlot(f, slot, bytes);
    Intent in;
    if (r.isOk() && decode(bytes, in)) {
      bool changed = false, all = true;
      for (auto& e : in.entries) {
        if (!e.done && e.index == indexName) {
          bool done = false;
          r = repair(in, e, done);
          if (!r.isOk()) break;
          if (done) {
            e.done = true;
            changed = true;
          }
        }
        all = all && e.done;
      }
      if (r.isOk() && all) {
        const char clear = 0;
        r = f.write(&clear, 1, slotOffset(slot) + kStateOffset);
      } else if (r.isOk() && changed) {
        const std::string out = encode(in);
        r = f.write(out.data(), out.size(), slotOffset(slot));
      }
    }
    (void)lock::unlock(f, slotLock(slot));
    ZOLT_TRY(r);
  }
  return Status::ok();
}

}  // namespace zolt::platform::tables
