// workarea.cpp - work areas: record pointer, buffer, locks, indexes, filters.
#include "zolt/core/platform/tables/workarea.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "zolt/core/platform/tables/ntx_format.h"

namespace zolt::platform::tables {
namespace {

// Compares two aliases byte by byte with toupper on each byte, so "Cust" and "CUST" match;
// different lengths never match. Both the resolver and WorkAreas::find rely on it.
bool sameAlias(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

constexpr std::size_t kExclusiveIndexCache = 65536;  // pages of 1 KB per index, filled as used
// Example: field 5 of area 3 packs to (3 << 16) | 5 = 196613, and fieldValue splits it back into
// area 3 and field 5. A slot of this area has zero upper bits.
constexpr int kOtherAreaShift = 16;  // resolver slots of other areas: area << 16 | field

// The outcome of writing the buffer before a move. A change refused for want
// of a lock is reported, but the move still happens: a caller that ignores
// the result must not loop on the same record for ever.
struct MoveResult {
  explicit MoveResult(Status s) : status(std::move(s)) {}
  // Any failure stops the move except Code::Invalid. flush() returns notLocked() (Code::Invalid)
  // when it drops an unlocked change, so in that case the move still runs.
  bool stop() const { return !status.isOk() && status.code() != Code::Invalid; }
  Status status;
};

// A record with every field full (memos left empty): a key that trims its
// fields is as long here as it can ever be, so it is sized on this record.
std::string fullRecord(const DbfTable& t) {
  // Starts from the blank record and overwrites each field's bytes according to its type.
  std::string rec = t.blankRecord();
  for (const Field& f : t.fields()) {
    char* p = rec.data() + f.offset;
    const std::size_t n = std::size_t(f.length);
    switch (f.type) {
      case 'C': std::memset(p, 'X', n); break;
      case 'N':
        std::memset(p, '9', n);
        // Example: length 8 with 2 decimals gives "99999.99", with the point at 8 - 2 - 1 = 5. The
        // length test keeps at least one digit before the point, so length 3 with 2 decimals stays
        // all nines.
        if (f.decimals > 0 && f.length > f.decimals + 1) p[f.length - f.decimals - 1] = '.';
        break;
      // The min() keeps a date field shorter than 8 bytes from being overrun.
      case 'D': std::memcpy(p, "20991231", std::min<std::size_t>(n, 8)); break;
      // Only the first byte of a logical field is set. Memo and other types keep their blanks.
      case 'L': p[0] = 'T'; break;
      default: break;
    }
  }
  return rec;
}

// appendBlank calls this with the table path right after counting under the append lock. While it
// is empty, nothing is called.
std::function<void(const std::string&)> g_appendWindowHook;

}  // namespace

// Replaces any hook set before.
void setAppendWindowHook(std::function<void(const std::string& dbfPath)> hook) { g_appendWindowHook = std::move(hook); }

// ---------------------------------------------------------------- resolver

int WorkArea::Resolver::fieldSlot(std::string_view alias, std::string_view name) const {
  // An empty alias, or this area's own alias in any case, gives the plain field index with zero
  // upper bits.
  if (alias.empty() || sameAlias(alias, area_.alias_)) return area_.table_.fieldIndex(name);
  // If the alias names no open area, or the field is missing there, the result is -1.
  WorkArea* other = area_.session_.find(alias);
  if (!other) return -1;
  int i = other->table_.fieldIndex(name);
  return i < 0 ? -1 : (other->number_ << kOtherAreaShift) | i;
}

Value WorkArea::Resolver::fieldValue(int slot) const {
  const WorkArea* a = &area_;
  // keyOf, buildKeys and sizeKey point evalRec_ at a record that is not the buffer while they
  // evaluate, so fields of this area are read from that record.
  const std::string* rec = area_.evalRec_;
  // A slot of another area uses that area's own current buffer; evalRec_ belongs to this area only
  // and is ignored.
  if (slot >> kOtherAreaShift) {
    a = &area_.session_.area(slot >> kOtherAreaShift);
    rec = nullptr;
    slot &= (1 << kOtherAreaShift) - 1;
  }
  if (!rec) {
    Status loaded = a->ensureLoaded();
    // Failures become error values, so the expression sees them as values rather than as a Status.
    if (!loaded.isOk()) return Value::error(loaded.message());
    rec = &a->record_;
  }
  Value v;
  Status s = a->table_.getValue(*rec, slot, v);
  return s.isOk() ? v : Value::error(s.message());
}

bool WorkArea::Resolver::variable(std::string_view name, Value& out) const {
  // When the session has no lookup set, every variable name is unknown and this returns false.
  const auto& lookup = area_.session_.variableLookup();
  return lookup && lookup(name, out);
}

// ---------------------------------------------------------------- open / close

WorkArea::WorkArea(WorkAreas& session, int number) : session_(session), number_(number) {}

// Status is dropped here; callers that need it call close() themselves.
WorkArea::~WorkArea() { (void)close(); }

Status WorkArea::needOpen() const {
  if (!table_.isOpen()) return {Code::Invalid, "work area " + std::to_string(number_) + " has no table open"};
  return Status::ok();
}

// A lock conflict sets the net-error flag and success clears it; any other failure leaves the flag
// as it was. The status passes through unchanged, so calls can be wrapped in it.
Status WorkArea::netResult(Status s) {
  if (s.isConflict())
    setNetErr(true);
  else if (s.isOk())
    setNetErr(false);
  return s;
}

Status WorkArea::open(const std::string& path, const std::string& alias, const UseOptions& opt) {
  // Any table already open here is closed first, with its buffer written and its locks released.
  ZOLT_TRY(close());
  ZOLT_TRY(table_.open(path, opt.share, opt.readOnly, !opt.noSideFiles));
  alias_ = alias;
  // Both buffers get the record length before goTop, which may compare them.
  record_ = original_ = table_.blankRecord();
  Status s = goTop();
  // A failed first positioning closes the table again, so the area is not left half-open.
  if (!s.isOk()) (void)close();
  return s;
}

Status WorkArea::close() {
  // Closing a closed area does nothing, so the destructor after an explicit close is harmless.
  if (!table_.isOpen()) return Status::ok();
  // Every step runs even after a failure, and the first failure is the one returned. The buffer is
  // written while the locks are still held, then the locks, indexes and table go in that order.
  Status first = flush();
  Status s = unlock();
  if (first.isOk()) first = s;
  s = closeIndexes();
  if (first.isOk()) first = s;
  s = table_.close();
  if (first.isOk()) first = s;
  alias_.clear();
  filter_ = nullptr;
  filterExpr_.reset();
  recno_ = 0;
  eof_ = true;
  bof_ = found_ = dirty_ = appended_ = false;
  cutChain_.reset();  // not completed: the slot stays set for the next open's repair
  // With loaded_ and eof_ both true, ensureLoaded on a closed area reads nothing.
  loaded_ = true;
  record_.clear();
  original_.clear();
  // The intent log is closed last, and its status counts like the others.
  s = intent_.close();
  if (first.isOk()) first = s;
  return first;
}

// ---------------------------------------------------------------- buffer

Status WorkArea::load(std::uint32_t n) {
  // Reads record n at once. A failed read leaves the area at EOF and returns the error.
  Status s = table_.readRecord(n, record_);
  if (!s.isOk()) {
    setEof();
    return s;
  }
  // original_ is the baseline that flush() compares against for key changes and restores when a
  // change is refused.
  original_ = record_;
  recno_ = n;
  eof_ = bof_ = false;
  loaded_ = true;
  return Status::ok();
}

// Moves without reading; ensureLoaded reads the record later when it is needed.
Status WorkArea::position(std::uint32_t n) {
  if (n == 0 || n > table_.recordCount()) {
    setEof();
    // Unlike goToCold, an out-of-range number is reported as well as leaving the area at EOF.
    return {Code::Invalid, table_.path() + ": no record " + std::to_string(n)};
  }
  // The record read stays when it is the one asked for and nobody can have
  // changed it since (locked by this area, or the table ours alone): a
  // record locked, then gone to again, is not read a third time.
  const bool same = n == recno_ && loaded_ && !eof_ && !dirty_ && !appended_ && record_ == original_ &&
                    (!table_.shared() || isRecordLocked(n));
  recno_ = n;
  eof_ = bof_ = false;
  // In every other case the next access reads the record again.
  loaded_ = same;
  return Status::ok();
}

// Although const, this fills record_, original_ and loaded_. At EOF the blank buffer from setEof
// serves. After a failed read loaded_ stays false, so the next call tries again.
Status WorkArea::ensureLoaded() const {
  if (loaded_ || eof_) return Status::ok();
  ZOLT_TRY(table_.readRecord(recno_, record_));
  original_ = record_;
  loaded_ = true;
  return Status::ok();
}

// A record that cannot be read counts as not deleted.
bool WorkArea::isDeleted() const { return ensureLoaded().isOk() && DbfTable::isDeleted(record_); }

void WorkArea::setEof() {
  // EOF stands on the phantom record count + 1, with an all-blank buffer of the record length.
  recno_ = table_.recordCount() + 1;
  record_.assign(table_.recordLength(), ' ');
  original_ = record_;
  loaded_ = true;
  eof_ = true;
  // The index cursor no longer matches, so the next indexed step resyncs it.
  cursorValid_ = false;
}

// Gives the key that ix holds for rec and whether rec passes ix's FOR condition.
Status WorkArea::keyOf(const OpenIndex& ix, const std::string& rec, std::string& key, bool& member) const {
  evalRec_ = &rec;
  // A key that is a plain C or N field is copied straight from the record bytes, skipping the
  // expression.
  const bool direct = ix.keyField >= 0 && fieldKey(ix.keyField, ix.ntx.keyInfo(), rec, key);
  Value v = direct ? Value() : ix.key.evaluate(resolver_);
  member = true;
  // With no FOR condition every record is a member. The condition is evaluated even when the key
  // came directly.
  if (ix.forCond) member = ix.forCond->evaluate(resolver_).flag();
  // evalRec_ is reset before any return, so later evaluations read the buffer again.
  evalRec_ = nullptr;
  if (direct) return Status::ok();
  if (v.isError())
    return {Code::Invalid, ix.ntx.path() + ": key " + ix.key.text() + ": " + v.text()};
  // The value is encoded at the index's own key length and decimals.
  key = ntx::encodeKey(v, ix.ntx.keyLength(), ix.ntx.keyInfo().keyDecimals);
  return Status::ok();
}

// Returns the field index only when the key text, trimmed of blanks, is a bare name of a C or N
// field. Example: "  NAME " gives NAME's index, while "NAME+CITY" gives -1 because of the '+'.
int WorkArea::keyFieldOf(const expr::Expression& key) const {
  std::string_view t = key.text();
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  // A name must not start with a digit and may hold only letters, digits and '_'.
  if (t.empty() || std::isdigit(static_cast<unsigned char>(t[0]))) return -1;
  for (char c : t)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return -1;
  const int i = table_.fieldIndex(t);
  if (i < 0) return -1;
  const char type = table_.fields()[std::size_t(i)].type;
  return type == 'C' || type == 'N' ? i : -1;
}

// Fills key from the field bytes and returns true, or returns false so the caller evaluates the
// expression instead.
bool WorkArea::fieldKey(int field, const NtxKeyInfo& info, const std::string& rec, std::string& key) const {
  const Field& f = table_.fields()[std::size_t(field)];
  // A buffer of the wrong length, such as one that was cleared, is never sliced.
  if (rec.size() != table_.recordLength()) return false;
  const char* p = rec.data() + f.offset;
  const std::size_t len = std::size_t(f.length), klen = std::size_t(info.keyLength);
  if (f.type == 'C') {
    // Example: a 10-byte field under a 12-byte key gives the 10 bytes plus 2 blanks; a longer
    // field is cut to the key length.
    key.assign(p, std::min(len, klen));
    key.resize(klen, ' ');
    return true;
  }
  // Blanks, then at least one digit, then the point and exactly `decimals`
  // digits: STR() gives these bytes back, so the key is them with the blanks
  // as '0'. Up to 15 digits, which a double holds exactly.
  const std::size_t dec = std::size_t(f.decimals);
  if (len != klen || f.decimals != info.keyDecimals || len > 15 || (dec > 0 && dec + 2 > len)) return false;
  // Example: length 8 with 2 decimals puts the point at 5. "   12.50" skips 3 blanks, checks the
  // digits at 3 and 4, the '.' at 5 and the digits at 6 and 7, and gives "00012.50".
  const std::size_t point = dec > 0 ? len - dec - 1 : len;
  std::size_t i = 0;
  while (i < len && p[i] == ' ') ++i;
  // An all-blank field, or blanks running up to the point, is refused. A '-' fails the digit test,
  // so negative values fall back to evaluation.
  if (i >= point) return false;
  for (std::size_t j = i; j < len; ++j)
    if (j == point ? p[j] != '.' : (p[j] < '0' || p[j] > '9')) return false;
  key.assign(len, '0');
  std::memcpy(key.data() + i, p + i, len - i);
  return true;
}

Status WorkArea::flush() {
  // A repair left by an earlier cut-short write runs before anything new is written.
  if (cutChain_ && table_.isOpen()) ZOLT_TRY(finishCutChain());
  if (!table_.isOpen() || (!dirty_ && !appended_)) return Status::ok();
  // The phantom EOF record has nothing to write, so its flags are just dropped.
  if (eof_) {
    dirty_ = appended_ = false;
    return Status::ok();
  }
  if (table_.shared() && !isRecordLocked(recno_)) {
    // Nothing is written without a lock: the change is dropped.
    record_ = original_;
    dirty_ = appended_ = false;
    if (intent_.active()) ZOLT_TRY(intent_.end());
    // The error is Code::Invalid, which MoveResult lets a move pass.
    return notLocked();
  }
  // The keys before and after, so that the change is announced before the first write.
  changes_.resize(indexes_.size());
  bool any = false;
  for (std::size_t i = 0; i < indexes_.size(); ++i) {
    OpenIndex& ix = *indexes_[i];
    KeyChange& c = changes_[i];
    ZOLT_TRY(keyOf(ix, record_, c.newKey, c.newIn));
    c.oldIn = false;
    // An appended record has no old key, so oldIn stays false and every index counts as changed.
    if (!appended_) ZOLT_TRY(keyOf(ix, original_, c.oldKey, c.oldIn));
    // Example: a key that stays "SMITH" for a member record is unchanged, and its index is skipped
    // below.
    c.changed = appended_ || c.oldIn != c.newIn || (c.oldIn && c.oldKey != c.newKey);
    any = any || c.changed;
  }
  if (any && table_.shared()) {
    // appendBlank already began an intent for the new record, so a buffer still flagged as
    // appended reuses it.
    if (!(intent_.active() && appended_)) ZOLT_TRY(beginIntent(false));
  } else if (any) {
    // Exclusive tables log no intent; instead each index is told that changes begin.
    for (auto& ix : indexes_) ZOLT_TRY(ix->ntx.beginChanges());
  }
  // A write refused half-way (a full disk) leaves the record and its indexes
  // apart: the change is dropped from the buffer, and before the table is used
  // again they are made to agree from the record as the disk has it.
  const auto cutShort = [&](Status s) {
    // Only a shared, unbatched write with an active intent is cut short. Otherwise the buffer
    // stays dirty and the error is just returned.
    if (table_.shared() && !table_.batching() && intent_.active()) {
      cutChain_ = CutChain{recno_, appended_, changes_};
      record_ = original_;
      dirty_ = appended_ = false;
    }
    return s;
  };
  // An appended record that was never changed gets no row write, because appendBlank already wrote
  // its blank row; only its keys are added.
  if (dirty_) {
    if (Status s = table_.writeRecord(recno_, record_); !s.isOk()) return cutShort(s);
  }
  for (std::size_t i = 0; i < indexes_.size(); ++i) {
    const KeyChange& c = changes_[i];
    if (!c.changed) continue;
    OpenIndex& ix = *indexes_[i];
    // Example: a key going from "A" to "B" removes "A" and inserts "B". A record that leaves the
    // FOR condition is only removed.
    Status s = c.oldIn ? ix.ntx.remove(c.oldKey, recno_) : Status::ok();
    if (s.isOk() && c.newIn) s = ix.ntx.insert(c.newKey, recno_);
    if (!s.isOk() && table_.batching()) {
      // The index dropped every change of the batch since it was last
      // written: the slot that names these records stays for the repair.
      intent_.keepForRepair();
      dirty_ = appended_ = false;
      original_ = record_;
    }
    if (!s.isOk()) return cutShort(s);
    // order_ counts from 1, with 0 meaning record order, so index i controls when i + 1 == order_.
    // Its cursor is stale after the change.
    if (int(i) + 1 == order_) cursorValid_ = false;
  }
  // The intent ends only after the row and every key are written.
  if (intent_.active()) ZOLT_TRY(intent_.end());
  original_ = record_;
  dirty_ = appended_ = false;
  return Status::ok();
}

// ---------------------------------------------------------------- movement

bool WorkArea::visible() {
  // The phantom EOF record always counts as visible, so every skipping loop ends there.
  if (eof_) return true;
  // Deleted records are hidden only while the session asks for it.
  if (session_.hideDeleted() && isDeleted()) return false;
  // Both filter forms are tested, though the setFilter overloads keep only one of them set.
  if (filter_ && !filter_(*this)) return false;
  if (filterExpr_ && !filterExpr_->evaluate(resolver_).flag()) return false;
  return true;
}

// Puts the index cursor on the current record. It uses original_, the key as the index holds it,
// rather than a buffer that may hold unwritten changes.
Status WorkArea::syncCursor(OpenIndex& ix) {
  if (eof_) return Status::ok();
  ZOLT_TRY(ensureLoaded());
  std::string key;
  bool member = false;
  ZOLT_TRY(keyOf(ix, original_, key, member));
  bool hit = false;
  // seekEntry looks for this exact key and record number. Failing that, a soft seek stands where
  // the key would sort.
  if (member) ZOLT_TRY(ix.ntx.seekEntry(key, recno_, &hit));
  if (!hit) ZOLT_TRY(ix.ntx.seek(key, true, &hit));  // not in the index: its place in the order
  cursorValid_ = true;
  return Status::ok();
}

// Makes one raw move, with no visibility test. end is set when the move runs off either end.
Status WorkArea::step(int direction, bool& end) {
  end = false;
  OpenIndex* ix = controlling();
  if (!ix) {
    if (direction > 0) {
      // Before the last record counts as the end, a shared table is recounted to see other
      // stations' appends.
      if (!eof_ && recno_ >= table_.recordCount() && table_.shared()) ZOLT_TRY(table_.recount());
      if (eof_ || recno_ >= table_.recordCount()) {
        setEof();
        end = true;
        return Status::ok();
      }
      return position(recno_ + 1);
    }
    // Stepping back from EOF lands on the last record.
    if (eof_) {
      if (table_.shared()) ZOLT_TRY(table_.recount());
      if (table_.recordCount() == 0) {
        end = true;
        return Status::ok();
      }
      return position(table_.recordCount());
    }
    if (recno_ <= 1) {
      end = true;
      return Status::ok();
    }
    return position(recno_ - 1);
  }
  // In index order, stepping back from EOF goes to the last entry; stepping forward from EOF ends
  // at once.
  if (eof_ && direction < 0) {
    ZOLT_TRY(ix->ntx.last());
  } else if (eof_) {
    end = true;
    return Status::ok();
  } else {
    if (!cursorValid_) ZOLT_TRY(syncCursor(*ix));
    ZOLT_TRY(direction > 0 ? ix->ntx.next() : ix->ntx.prev());
    // Stepping back past the first entry ends without moving the record.
    if (direction < 0 && ix->ntx.bof()) {
      end = true;
      return Status::ok();
    }
  }
  if (ix->ntx.eof()) {
    setEof();
    end = true;
    return Status::ok();
  }
  // An entry past the known count is a newer append, so the table is recounted before position()
  // would refuse it.
  if (table_.shared() && ix->ntx.recno() > table_.recordCount()) ZOLT_TRY(table_.recount());
  ZOLT_TRY(position(ix->ntx.recno()));
  cursorValid_ = true;
  return Status::ok();
}

// Moves in direction until a visible record or EOF. none is set when a step runs off the end.
Status WorkArea::skipInvisible(int direction, bool& none) {
  none = false;
  while (!eof_ && !visible()) {
    bool end = false;
    ZOLT_TRY(step(direction, end));
    if (end) {
      none = true;
      return Status::ok();
    }
  }
  return Status::ok();
}

// Writes the buffer, then moves. A lock refusal still moves and is returned afterwards; a failed
// move takes precedence. goTop, goBottom, skip and seek follow the same pattern.
Status WorkArea::goTo(std::uint32_t n) {
  ZOLT_TRY(needOpen());
  MoveResult result(flush());
  if (result.stop()) return result.status;
  Status moved = goToCold(n);
  return moved.isOk() ? result.status : moved;
}

Status WorkArea::goTop() {
  ZOLT_TRY(needOpen());
  MoveResult result(flush());
  if (result.stop()) return result.status;
  Status moved = goTopCold();
  return moved.isOk() ? result.status : moved;
}

Status WorkArea::goBottom() {
  ZOLT_TRY(needOpen());
  MoveResult result(flush());
  if (result.stop()) return result.status;
  Status moved = goBottomCold();
  return moved.isOk() ? result.status : moved;
}

Status WorkArea::skip(long n) {
  ZOLT_TRY(needOpen());
  MoveResult result(flush());
  if (result.stop()) return result.status;
  Status moved = skipCold(n);
  return moved.isOk() ? result.status : moved;
}

Status WorkArea::seek(const Value& key, bool soft) {
  ZOLT_TRY(needOpen());
  MoveResult result(flush());
  if (result.stop()) return result.status;
  Status moved = seekCold(key, soft);
  return moved.isOk() ? result.status : moved;
}

Status WorkArea::goToCold(std::uint32_t n) {
  // The recount happens only when the target lies beyond the known count.
  if (table_.shared() && n > table_.recordCount()) ZOLT_TRY(table_.recount());
  cursorValid_ = false;
  bof_ = false;
  // Out of range here gives EOF with an ok status.
  if (n == 0 || n > table_.recordCount()) {
    setEof();
    return Status::ok();
  }
  return position(n);
}

// Goes to the first visible record in index order, or to record 1 without an index.
Status WorkArea::goTopCold() {
  if (table_.shared()) ZOLT_TRY(table_.recount());
  OpenIndex* ix = controlling();
  bof_ = false;
  if (ix) {
    ZOLT_TRY(ix->ntx.first());
    if (ix->ntx.eof()) {
      setEof();
    } else {
      if (ix->ntx.recno() > table_.recordCount()) ZOLT_TRY(table_.recount());
      ZOLT_TRY(position(ix->ntx.recno()));
      cursorValid_ = true;
    }
  } else if (table_.recordCount() == 0) {
    setEof();
  } else {
    ZOLT_TRY(position(1));
  }
  bool none = false;
  ZOLT_TRY(skipInvisible(+1, none));
  if (eof_) bof_ = true;  // nothing to show: both ends at once
  return Status::ok();
}

// Starts from EOF, so a single step back lands on the last entry or record.
Status WorkArea::goBottomCold() {
  if (table_.shared()) ZOLT_TRY(table_.recount());
  setEof();
  bof_ = false;
  bool end = false;
  ZOLT_TRY(step(-1, end));
  // An empty table leaves the area at EOF with BOF set as well.
  if (end) {
    bof_ = true;
    return Status::ok();
  }
  bool none = false;
  ZOLT_TRY(skipInvisible(-1, none));
  // When no record is visible, both EOF and BOF are set.
  if (none) {
    setEof();
    bof_ = true;
  }
  return Status::ok();
}

Status WorkArea::skipCold(long n) {
  if (n == 0) {
    // A skip of 0 reads the current record again from disk.
    if (!eof_) return load(recno_);
    return Status::ok();
  }
  const int dir = n > 0 ? 1 : -1;
  bof_ = false;
  // Counts visible records moved, |n| of them. Example: from record 1 with 2 and 3 hidden, skip(1)
  // steps through 2 and 3 and stops on 4.
  for (long i = 0; i < (n > 0 ? n : -n); ++i) {
    // Forward from EOF nothing moves, and no error is given.
    if (dir > 0 && eof_) return Status::ok();
    bool end = false;
    do {
      ZOLT_TRY(step(dir, end));
    } while (!end && !visible());
    if (end) {
      if (dir < 0) {
        // Before the first visible record: BOF, standing on the first.
        ZOLT_TRY(goTopCold());
        bof_ = true;
      }
      // Running off forward leaves the EOF that step() set.
      return Status::ok();
    }
  }
  return Status::ok();
}

Status WorkArea::seekCold(const Value& key, bool soft) {
  OpenIndex* ix = controlling();
  if (!ix) return {Code::Invalid, table_.path() + ": seek without a controlling index"};
  std::string raw;
  // Text keys go in raw, cut to the key length, so a shorter text seeks by prefix. Other types are
  // encoded as the index stores them.
  if (key.isText())
    raw = key.text().substr(0, std::size_t(ix->ntx.keyLength()));
  else
    raw = ntx::encodeKey(key, ix->ntx.keyLength(), ix->ntx.keyInfo().keyDecimals);
  // Other stations' appends are counted when the index leads past the count.
  bool hit = false;
  ZOLT_TRY(ix->ntx.seek(raw, soft, &hit));
  bof_ = false;
  found_ = false;
  if (ix->ntx.eof()) {
    setEof();
    return Status::ok();
  }
  // The existing comment above this seek describes this recount.
  if (ix->ntx.recno() > table_.recordCount()) ZOLT_TRY(table_.recount());
  ZOLT_TRY(position(ix->ntx.recno()));
  cursorValid_ = true;
  // If the record found is hidden, the search moves on to the next visible one, and hit holds only
  // if that record's key still starts with the sought bytes.
  if (!visible()) {
    bool none = false;
    ZOLT_TRY(skipInvisible(+1, none));
    if (!eof_ && hit) {
      std::string k;
      bool member = false;
      ZOLT_TRY(ensureLoaded());
      ZOLT_TRY(keyOf(*ix, record_, k, member));
      hit = k.compare(0, raw.size(), raw) == 0;
    } else {
      hit = false;
    }
  }
  found_ = hit && !eof_;
  // A hard seek that misses goes to EOF; a soft one stays where the index led.
  if (!found_ && !soft) setEof();
  return Status::ok();
}

// ---------------------------------------------------------------- fields

Status WorkArea::get(int field, Value& out) const {
  ZOLT_TRY(needOpen());
  ZOLT_TRY(ensureLoaded());
  return table_.getValue(record_, field, out);
}

Status WorkArea::get(std::string_view name, Value& out) const {
  ZOLT_TRY(needOpen());
  int i = table_.fieldIndex(name);
  if (i < 0) return {Code::Invalid, table_.path() + ": no field " + std::string(name)};
  ZOLT_TRY(ensureLoaded());
  return table_.getValue(record_, i, out);
}

Value WorkArea::get(std::string_view name) const {
  Value v;
  Status s = get(name, v);
  // Failures come back as an error value carrying the message.
  return s.isOk() ? v : Value::error(s.message());
}

Status WorkArea::notLocked() const {
  return {Code::Invalid, table_.path() + ": record " + std::to_string(recno_) + " is not locked"};
}

Status WorkArea::mayChange() const {
  ZOLT_TRY(needOpen());
  // Read-only tables refuse every change. On a shared table the current record must be locked
  // unless the area is at EOF.
  if (table_.readOnly()) return {Code::Invalid, table_.path() + ": opened read-only"};
  if (!eof_ && table_.shared() && !isRecordLocked(recno_)) return notLocked();
  // The record is loaded so that a replace edits its current contents.
  return ensureLoaded();
}

Status WorkArea::replace(int field, const Value& v) {
  ZOLT_TRY(mayChange());
  if (eof_) return Status::ok();  // the phantom record at EOF takes no values
  ZOLT_TRY(table_.putValue(record_, field, v));
  dirty_ = true;
  return Status::ok();
}

Status WorkArea::replace(std::string_view name, const Value& v) {
  ZOLT_TRY(needOpen());
  int i = table_.fieldIndex(name);
  if (i < 0) return {Code::Invalid, table_.path() + ": no field " + std::string(name)};
  return replace(i, v);
}

Status WorkArea::remove() {
  ZOLT_TRY(mayChange());
  if (eof_) return Status::ok();
  // The deletion mark goes into byte 0 of the buffer and reaches the disk at the next flush().
  record_[0] = kDeletedMark;
  dirty_ = true;
  return Status::ok();
}

Status WorkArea::recall() {
  ZOLT_TRY(mayChange());
  if (eof_) return Status::ok();
  // Clearing byte 0 takes the deletion mark away again.
  record_[0] = ' ';
  dirty_ = true;
  return Status::ok();
}

// ---------------------------------------------------------------- records

Status WorkArea::appendBlank() {
  ZOLT_TRY(needOpen());
  // Pending changes to the current record go out before the new one is added.
  ZOLT_TRY(flush());
  std::uint32_t n = 0;
  if (table_.shared()) {
    // Held for a batch, the append lock keeps every other station out of the
    // append, so the count is ours.
    lock::Guard appendLock;
    // Under lockFile() the append lock is already held, so it is neither taken again nor is the
    // table recounted.
    if (!appendHeld_) {
      ZOLT_TRY(netResult(appendLock.acquire(table_.file(), lock::append())));
      ZOLT_TRY(table_.countForAppend());
      if (g_appendWindowHook) g_appendWindowHook(table_.path());
    }
    // Without the file lock, this area's record locks are dropped and only the new record's number
    // is locked.
    if (!fileLocked_) {
      for (std::uint32_t r : lockedRecords_) (void)lock::unlock(table_.file(), lock::record(r));
      lockedRecords_.clear();
      ZOLT_TRY(netResult(lock::tryLock(table_.file(), lock::record(table_.recordCount() + 1))));
      lockedRecords_.insert(table_.recordCount() + 1);
    }
    // The new record is in no index until its buffer is written: announced now.
    const std::uint32_t was = recno_;
    // recno_ is set for beginIntent, which logs the current record number; a failure restores it.
    recno_ = table_.recordCount() + 1;
    Status s = indexes_.empty() ? Status::ok() : beginIntent(true);
    if (s.isOk()) s = table_.appendRecord(table_.blankRecord(), n);
    if (!s.isOk()) {
      recno_ = was;
      // On failure the intent just begun ends, and the lock on the new record's number goes.
      if (intent_.active()) (void)intent_.end();
      if (!fileLocked_) {
        (void)lock::unlock(table_.file(), lock::record(table_.recordCount() + 1));
        lockedRecords_.clear();
      }
      return s;
    }
  } else {
    ZOLT_TRY(table_.appendRecord(table_.blankRecord(), n));
  }
  setNetErr(false);
  // The buffer is blank and appended_ is set, so the next flush() inserts its keys.
  record_ = original_ = table_.blankRecord();
  recno_ = n;
  eof_ = bof_ = false;
  loaded_ = true;
  appended_ = true;
  cursorValid_ = false;
  return Status::ok();
}

// Calls each for every record as it stands in the file, reading about 1 MiB at a time. Example:
// 100-byte records give per = 10485; 25000 records are read as 10485, 10485 and 4030.
Status WorkArea::scan(const std::function<Status(std::uint32_t, const std::string&)>& each) {
  const std::uint32_t len = table_.recordLength();
  // At least one record per read, even when one record is longer than 1 MiB.
  const std::uint32_t per = std::max<std::uint32_t>(1, (1u << 20) / len);
  // The count is taken once, so records appended during the scan are not visited.
  const std::uint32_t count = table_.recordCount();
  // Pending writes go out first, so the raw read sees them.
  ZOLT_TRY(table_.writePending());
  std::string chunk, rec(len, ' ');
  for (std::uint32_t first = 1; first <= count; first += per) {
    std::uint32_t n = std::min(per, count - first + 1);
    chunk.resize(std::size_t(n) * len);
    ZOLT_TRY(table_.file().readExact(chunk.data(), chunk.size(),
                                     table_.headerLength() + std::uint64_t(first - 1) * len));
    for (std::uint32_t i = 0; i < n; ++i) {
      rec.assign(chunk, std::size_t(i) * len, len);
      // A failing callback stops the scan with its status.
      ZOLT_TRY(each(first + i, rec));
    }
  }
  return Status::ok();
}

Status WorkArea::appendFrom(WorkArea& from) {
  ZOLT_TRY(needOpen());
  ZOLT_TRY(from.needOpen());
  ZOLT_TRY(flush());
  ZOLT_TRY(from.flush());
  // The source is recounted so that other stations' appends are copied too.
  if (from.table_.shared()) ZOLT_TRY(from.table_.recount());
  // Fields matched by name once.
  std::vector<std::pair<int, int>> map;  // (ours, theirs)
  // Fields are matched by name. Fields of ours with no match in the source stay blank.
  for (int i = 0; i < fieldCount(); ++i) {
    int j = from.table_.fieldIndex(table_.fields()[std::size_t(i)].name);
    if (j >= 0) map.emplace_back(i, j);
  }
  const bool hide = session_.hideDeleted();
  return from.scan([&](std::uint32_t, const std::string& rec) -> Status {
    // Deleted source rows are skipped only while deleted records are hidden; otherwise they are
    // copied and marked deleted below.
    if (hide && DbfTable::isDeleted(rec)) return Status::ok();
    ZOLT_TRY(appendBlank());
    for (auto [ours, theirs] : map) {
      Value v;
      ZOLT_TRY(from.table_.getValue(rec, theirs, v));
      const char to = table_.fields()[std::size_t(ours)].type;
      const bool textTo = to == 'C' || to == 'M';
      // A value whose type does not suit the target field, such as a number for a C field, is
      // skipped.
      if (textTo ? !v.isText() : (to == 'N' ? !v.isNumber() : (to == 'D' ? !v.isDate() : !v.isLogical())))
        continue;  // a field of another type stays blank
      if (to == 'C' && v.type() == ValueType::Memo) v = Value::character(v.text());
      // Character data going into a memo loses its trailing blanks.
      if (to == 'M' && v.type() == ValueType::Character) {
        std::string t = v.text();
        while (!t.empty() && t.back() == ' ') t.pop_back();
        v = Value::memo(std::move(t));
      }
      ZOLT_TRY(replace(ours, v));
    }
    if (DbfTable::isDeleted(rec)) ZOLT_TRY(remove());
    // Each row, with its keys, is written before the next appendBlank.
    return flush();
  });
}

Status WorkArea::zap() {
  ZOLT_TRY(needOpen());
  // Emptying a shared table needs the file lock from lockFile().
  if (table_.shared() && !fileLocked_) return {Code::Invalid, table_.path() + ": zap needs the table for itself"};
  // The buffer is dropped rather than written, since its record is about to vanish.
  dirty_ = appended_ = loaded_ = false;
  // The indexes marked for a rebuild, on the disk, before the table changes.
  for (auto& ix : indexes_) {
    ZOLT_TRY(ix->ntx.beginChanges(true));
    if (!table_.file().isWork()) ZOLT_TRY(ix->ntx.flush(true));
  }
  ZOLT_TRY(table_.zap());
  // Each index is rebuilt from the now empty table before the area goes to the top.
  for (auto& ix : indexes_) ZOLT_TRY(rebuild(*ix));
  return goTop();
}

Status WorkArea::pack() {
  ZOLT_TRY(needOpen());
  ZOLT_TRY(flush());
  bool done = false;
  // The existing comment explains why nothing read before stays current.
  loaded_ = false;  // the rows move: none read before stays current
  ZOLT_TRY(packTail(done));
  // When packTail reports done, the area only goes to the top.
  if (done) return goTop();
  // The indexes are marked for a rebuild, on the disk, before the table
  // changes; built again, each is synced before its mark goes.
  for (auto& ix : indexes_) {
    ZOLT_TRY(ix->ntx.beginChanges(true));
    ZOLT_TRY(ix->ntx.flush(true));
  }
  packStep(table_.path(), "marked");
  ZOLT_TRY(table_.pack());
  for (auto& ix : indexes_) {
    // Rebuilt durably, each index clears its rebuild mark only after it is synced.
    ZOLT_TRY(rebuild(*ix, nullptr, true));
    packStep(table_.path(), "indexed");
  }
  return goTop();
}

// ---------------------------------------------------------------- locks

Status WorkArea::lockRecord() {
  // Locks the current record and releases every other record lock this area holds.
  ZOLT_TRY(needOpen());
  if (eof_) return {Code::Invalid, table_.path() + ": no current record to lock"};
  ZOLT_TRY(flush());
  // Exclusive or file-locked tables need no record lock, and the net-error flag is cleared.
  if (!table_.shared() || fileLocked_) return netResult(Status::ok());
  for (std::uint32_t r : lockedRecords_)
    if (r != recno_) (void)lock::unlock(table_.file(), lock::record(r));
  // These two erases keep only recno_ in the set. Example: {2, 5, 9} with recno_ 5 becomes {5}.
  lockedRecords_.erase(lockedRecords_.begin(), lockedRecords_.lower_bound(recno_));
  lockedRecords_.erase(lockedRecords_.upper_bound(recno_), lockedRecords_.end());
  if (!lockedRecords_.count(recno_)) {
    ZOLT_TRY(netResult(lock::tryLock(table_.file(), lock::record(recno_))));
    lockedRecords_.insert(recno_);
  }
  setNetErr(false);
  return load(recno_);  // see the other station's last write
}

// Like lockRecord, but keeps the locks already held.
Status WorkArea::lockRecordAlso() {
  ZOLT_TRY(needOpen());
  if (eof_) return {Code::Invalid, table_.path() + ": no current record to lock"};
  ZOLT_TRY(flush());
  if (!table_.shared() || fileLocked_) return netResult(Status::ok());
  if (!lockedRecords_.count(recno_)) {
    ZOLT_TRY(netResult(lock::tryLock(table_.file(), lock::record(recno_))));
    lockedRecords_.insert(recno_);
  }
  setNetErr(false);
  return load(recno_);
}

Status WorkArea::lockFile() {
  ZOLT_TRY(needOpen());
  ZOLT_TRY(flush());
  if (!table_.shared() || fileLocked_) return netResult(Status::ok());
  // The file lock covers every record, so the record locks are dropped first.
  for (std::uint32_t r : lockedRecords_) (void)lock::unlock(table_.file(), lock::record(r));
  lockedRecords_.clear();
  ZOLT_TRY(netResult(lock::tryLock(table_.file(), lock::fileLock())));
  // The append lock with it: a station that counted for its append and has
  // not locked its new record yet is waited for here (the caller's wait),
  // not met again at each append under this lock.
  if (!appendHeld_) {
    // If the append lock cannot be had, the file lock is given up too, so neither is left held.
    if (Status s = lock::tryLock(table_.file(), lock::append()); !s.isOk()) {
      (void)lock::unlock(table_.file(), lock::fileLock());
      return netResult(s);
    }
    appendHeld_ = true;
  }
  fileLocked_ = true;
  // With the whole file locked, the count and the current record are read fresh.
  ZOLT_TRY(table_.recount());
  if (!eof_ && recno_ <= table_.recordCount()) return load(recno_);
  return Status::ok();
}

// Needs lockFile() first on a shared table. Each index is held and the table starts gathering
// writes until unlock().
Status WorkArea::holdForBatch() {
  ZOLT_TRY(needOpen());
  if (!table_.shared()) return Status::ok();
  if (!fileLocked_) return {Code::Invalid, table_.path() + ": a batch needs the file lock"};
  // The append lock came with the file lock (lockFile()).
  for (auto& ix : indexes_) {
    Status s = ix->ntx.hold(true);
    if (!s.isOk()) {
      // Releases every index, including any not yet held.
      for (auto& h : indexes_) h->ntx.release();
      return netResult(s);
    }
  }
  // Rows and index pages gather from here and are written once, at unlock().
  return table_.beginBatch();
}

Status WorkArea::holdForReading() {
  ZOLT_TRY(needOpen());
  if (!table_.shared()) return Status::ok();
  for (auto& ix : indexes_) {
    // A failure releases the indexes already held for reading.
    Status s = ix->ntx.holdForReading();
    if (!s.isOk()) {
      releaseReading();
      return netResult(s);
    }
  }
  return Status::ok();
}

void WorkArea::releaseReading() {
  for (auto& ix : indexes_) ix->ntx.releaseReading();
}

Status WorkArea::writeBatch() {
  // The rows first, then the pages that point at them. Rows that cannot be
  // written take their keys with them; rows already out (a batch past the
  // gathering limit) keep the write-intent slot set for the repair.
  if (Status t = table_.endBatch(); !t.isOk()) {
    table_.abandonBatch();
    for (auto& ix : indexes_) ix->ntx.discard();
    intent_.keepForRepair();
    return t;
  }
  // Every index is flushed even after a failure; the first failure is the one returned.
  Status first;
  for (auto& ix : indexes_) {
    Status s = ix->ntx.flush();
    if (!s.isOk() && first.isOk()) {
      intent_.keepForRepair();
      first = s;
    }
  }
  return first;
}

// Writes the buffer and any batch, then releases the indexes, the record locks, the append lock
// and the file lock, in that order. Every step runs, and the first failure is kept.
Status WorkArea::unlock() {
  if (!table_.isOpen()) return Status::ok();
  Status first = flush();
  if (table_.batching()) {
    Status s = writeBatch();
    if (first.isOk()) first = s;
  }
  for (auto& ix : indexes_) ix->ntx.release();
  for (std::uint32_t r : lockedRecords_) {
    Status s = lock::unlock(table_.file(), lock::record(r));
    if (first.isOk()) first = s;
  }
  lockedRecords_.clear();
  if (appendHeld_) {
    Status s = lock::unlock(table_.file(), lock::append());
    if (first.isOk()) first = s;
    appendHeld_ = false;
  }
  if (fileLocked_) {
    Status s = lock::unlock(table_.file(), lock::fileLock());
    if (first.isOk()) first = s;
    fileLocked_ = false;
  }
  return first;
}

// Writes as writeOut() does, then flushes the table itself.
Status WorkArea::commit() {
  ZOLT_TRY(writeOut());
  return table_.flush();
}

Status WorkArea::writeOut() {
  ZOLT_TRY(needOpen());
  ZOLT_TRY(flush());
  ZOLT_TRY(table_.writeOut());
  // The indexes are written after the table rows.
  for (auto& ix : indexes_) ZOLT_TRY(ix->ntx.flush());
  return Status::ok();
}

// ---------------------------------------------------------------- indexes

Status WorkArea::addIndex(NtxIndex&& ntx) {
  // Takes ownership of an opened index and compiles its key and FOR expressions. On any failure
  // the index is dropped with ix and never added.
  auto ix = std::make_unique<OpenIndex>();
  ix->ntx = std::move(ntx);
  const NtxKeyInfo& info = ix->ntx.keyInfo();
  ix->key = expr::Expression::compile(info.expression);
  if (!ix->key.ok()) return {Code::Invalid, ix->ntx.path() + ": key " + info.expression + ": " + ix->key.error()};
  if (!info.forExpression.empty()) {
    ix->forCond = std::make_unique<expr::Expression>(expr::Expression::compile(info.forExpression));
    if (!ix->forCond->ok())
      return {Code::Invalid, ix->ntx.path() + ": condition " + info.forExpression + ": " + ix->forCond->error()};
  }
  ix->keyField = keyFieldOf(ix->key);
  std::string key;
  bool member = false;
  // A trial key from the blank record rejects a key expression this table cannot evaluate.
  ZOLT_TRY(keyOf(*ix, table_.blankRecord(), key, member));  // the expression fits this table
  // Alone with the index, a larger page cache pays: nobody else makes it stale.
  if (!table_.shared()) ix->ntx.setCacheSize(kExclusiveIndexCache);
  indexes_.push_back(std::move(ix));
  // The first index added becomes the controlling one when none controls yet.
  if (order_ == 0) order_ = 1;
  cursorValid_ = false;
  return Status::ok();
}

Status WorkArea::openIndex(const std::string& path) {
  ZOLT_TRY(needOpen());
  ZOLT_TRY(flush());
  NtxIndex ntx;
  Status s = ntx.open(path, table_.shared());
  if (!s.isOk()) {
    // Missing and corrupt index files are raised as runtime errors as well as returned.
    if (s.code() == Code::NotFound || s.code() == Code::Corrupt) (void)raiseRuntimeError(s);
    return s;
  }
  s = addIndex(std::move(ntx));
  // An index marked unfinished is rebuilt, except on a read-only table, which reports it instead.
  if (s.isOk() && indexes_.back()->ntx.needsRebuild()) {
    // A program stopped in exclusive work (or a rebuild) on this index.
    s = table_.readOnly() ? Status{Code::Corrupt, path + ": index was left unfinished; reindex it"}
                          : rebuild(*indexes_.back());
    if (s.isOk()) reportRepair(path);
  } else if (s.isOk() && !table_.shared() && !table_.readOnly()) {
    s = widenKeys(*indexes_.back());
  }
  // Intents logged for this index by any station are replayed against it.
  if (s.isOk() && !table_.readOnly()) s = repairIntents(*indexes_.back());
  if (!s.isOk()) (void)raiseRuntimeError(s);
  return s;
}

Status WorkArea::widenKeys(OpenIndex& ix) {
  // An index built before its text key was sized on a full record (or by a
  // program that sizes it on a blank one) cuts its keys: opened alone with
  // it, it is built again at the length its key now gets.
  NtxKeyInfo info = ix.ntx.keyInfo();
  // Nothing is rebuilt unless the key is text and its new length exceeds the stored one; a key
  // that cannot be sized is left as it is.
  if (!sizeKey(ix.ntx.path(), ix.key, info).isOk() || info.keyType != 'C' || info.keyLength <= ix.ntx.keyLength())
    return Status::ok();
  return rebuild(ix, &info);
}

Status WorkArea::beginIntent(bool appended) {
  // The intent names the current record and, for each open index, the old key (none for an
  // append).
  IntentLog::Intent in;
  in.recno = recno_;
  in.appended = appended;
  // A batch's index pages go out at its end: its span covers the batch, and
  // the slot changes only once what it announced is written.
  if (appended && table_.batching()) in.span = IntentLog::kBatchSpan;
  for (std::size_t i = 0; i < indexes_.size(); ++i) {
    IntentLog::Entry e;
    e.index = intentIndexName(indexes_[i]->ntx.path());
    if (!appended && i < changes_.size()) {
      e.oldIn = changes_[i].oldIn;
      e.oldKey = changes_[i].oldKey;
    }
    in.entries.push_back(std::move(e));
  }
  // A batch whose intent cannot cover this record is written out, and a new batch begins.
  if (table_.batching() && !intent_.covers(in)) {
    ZOLT_TRY(writeBatch());
    ZOLT_TRY(table_.beginBatch());
  }
  return intent_.begin(table_.path(), in);
}

Status WorkArea::repairRecord(OpenIndex& ix, std::uint32_t n, bool appended, bool oldIn, const std::string& oldKey) {
  // Rebuilds index ix's entries for record n from the record as the disk holds it. It is safe to
  // repeat: a key present already is not inserted twice.
  lock::Guard recordLock;
  if (table_.shared() && !isRecordLocked(n)) {
    Status s = recordLock.acquire(table_.file(), lock::record(n));
    // A conflict goes back to the caller, which stops and leaves the work to the station writing
    // the record.
    if (s.code() == Code::LockConflict) return s;  // being written again
    ZOLT_TRY(s);
  }
  std::string rec, key;
  bool member = false;
  ZOLT_TRY(table_.readRecord(n, rec));
  // An append stopped before its fields were written leaves a blank row that
  // no one wrote: it goes, as a deleted row.
  if (appended && rec == table_.blankRecord()) {
    rec[0] = kDeletedMark;
    ZOLT_TRY(table_.writeRecord(n, rec));
    if (n == recno_ && loaded_) record_ = original_ = rec;
  }
  ZOLT_TRY(keyOf(ix, rec, key, member));
  // The old key goes when the record left the index, the key length changed, or the key differs.
  // The loop removes every copy of the old entry.
  if (!appended && oldIn && (!member || ix.ntx.keyLength() != int(oldKey.size()) || oldKey != key))
    for (bool removed = true; removed;) ZOLT_TRY(ix.ntx.remove(oldKey, n, &removed));
  if (member) {
    bool hit = false;
    // The new key is inserted only if the exact entry is missing.
    ZOLT_TRY(ix.ntx.seekEntry(key, n, &hit));
    if (!hit) ZOLT_TRY(ix.ntx.insert(key, n));
  }
  cursorValid_ = false;
  return Status::ok();
}

Status WorkArea::finishCutChain() {
  const CutChain& c = *cutChain_;
  if (table_.shared()) ZOLT_TRY(table_.recount());
  // A record number of 0 or past the count has nothing to repair.
  if (c.recno != 0 && c.recno <= table_.recordCount()) {
    for (std::size_t i = 0; i < indexes_.size(); ++i) {
      const bool oldIn = i < c.keys.size() && c.keys[i].oldIn;
      Status s = repairRecord(*indexes_[i], c.recno, c.appended, oldIn, oldIn ? c.keys[i].oldKey : std::string());
      // A record another station holds is being written again: its write completes it.
      if (s.code() == Code::LockConflict) break;
      ZOLT_TRY(s);
    }
  }
  if (recno_ == c.recno && c.recno <= table_.recordCount()) loaded_ = false;  // read as the disk has it
  cutChain_.reset();
  if (intent_.active()) ZOLT_TRY(intent_.end());
  return Status::ok();
}

Status WorkArea::repairIntents(OpenIndex& ix) {
  // Called for each intent logged for this index. done reports whether every record of it was
  // repaired.
  auto repair = [&](const IntentLog::Intent& in, const IntentLog::Entry& e, bool& done) -> Status {
    done = false;
    if (table_.shared()) ZOLT_TRY(table_.recount());
    // An append's span: each record of it there is (records never written have no keys either).
    const std::uint32_t last = in.appended ? in.recno + (in.span - 1) : in.recno;
    // The n != 0 test stops at record 0 and on wraparound of the counter.
    for (std::uint32_t n = in.recno; n != 0 && n <= last && n <= table_.recordCount(); ++n) {
      Status s = repairRecord(ix, n, in.appended, e.oldIn, e.oldKey);
      if (s.code() == Code::LockConflict) return Status::ok();  // being written again: a later open repairs
      ZOLT_TRY(s);
    }
    done = true;
    return Status::ok();
  };
  return IntentLog::recover(table_.path(), intentIndexName(ix.ntx.path()), repair);
}

// Gathers a key for every record that passes forCond. Plain field keys are copied directly, as in
// keyOf.
Status WorkArea::buildKeys(const NtxKeyInfo& info, const expr::Expression& key, const expr::Expression* forCond,
                           NtxKeyList& keys) {
  keys.reserve(table_.recordCount());
  const int field = keyFieldOf(key);
  std::string direct;
  return scan([&](std::uint32_t n, const std::string& rec) -> Status {
    evalRec_ = &rec;
    const bool raw = field >= 0 && fieldKey(field, info, rec, direct);
    Value v = raw ? Value() : key.evaluate(resolver_);
    bool member = !forCond || forCond->evaluate(resolver_).flag();
    evalRec_ = nullptr;
    // The first record whose key fails to evaluate stops the build.
    if (v.isError()) return {Code::Invalid, "key " + info.expression + ": " + v.text()};
    if (member) keys.add(raw ? direct : ntx::encodeKey(v, info.keyLength, info.keyDecimals), n);
    return Status::ok();
  });
}

Status WorkArea::createIndex(const std::string& path, const std::string& keyExpression, const IndexOptions& opt) {
  ZOLT_TRY(needOpen());
  ZOLT_TRY(flush());
  // Unless additive, the indexes open before are closed first.
  if (!opt.additive) ZOLT_TRY(closeIndexes());
  if (table_.shared()) ZOLT_TRY(table_.recount());
  expr::Expression key = expr::Expression::compile(keyExpression);
  if (!key.ok()) return {Code::Invalid, path + ": key " + keyExpression + ": " + key.error()};
  std::unique_ptr<expr::Expression> forCond;
  if (!opt.forExpression.empty()) {
    forCond = std::make_unique<expr::Expression>(expr::Expression::compile(opt.forExpression));
    if (!forCond->ok()) return {Code::Invalid, path + ": condition " + opt.forExpression + ": " + forCond->error()};
  }
  NtxKeyInfo info;
  info.expression = keyExpression;
  info.unique = opt.unique;
  info.descending = opt.descending;
  info.forExpression = opt.forExpression;
  // The length and type come from sizeKey before any key is built, because NtxKeyList needs the
  // length.
  ZOLT_TRY(sizeKey(path, key, info));
  NtxKeyList keys(info.keyLength);
  ZOLT_TRY(buildKeys(info, key, forCond.get(), keys));
  NtxIndex ntx;
  ZOLT_TRY(ntx.create(path, info, keys));
  // On a shared table the new file is reopened in shared mode.
  if (table_.shared()) {
    ZOLT_TRY(ntx.close());
    ZOLT_TRY(ntx.open(path, true));
  }
  ZOLT_TRY(addIndex(std::move(ntx)));
  // The new index becomes the controlling order.
  order_ = int(indexes_.size());
  return goTop();
}

Status WorkArea::sizeKey(const std::string& path, const expr::Expression& key, NtxKeyInfo& info) {
  // The type comes from the blank record, as other programs take it; a text
  // key is as long as the longer of its blank and its full record's value
  // (padded to that), so a key that trims its fields is never cut.
  const std::string blank = table_.blankRecord();
  const std::string full = fullRecord(table_);
  evalRec_ = &blank;
  Value sample = key.evaluate(resolver_);
  evalRec_ = &full;
  Value widest = key.evaluate(resolver_);
  evalRec_ = nullptr;
  if (sample.isError()) return {Code::Invalid, path + ": key " + info.expression + ": " + sample.text()};
  // A memo key is indexed as text.
  info.keyType = sample.typeLetter() == 'M' ? 'C' : sample.typeLetter();
  info.keyDecimals = 0;
  switch (info.keyType) {
    case 'C':
      info.keyLength = int(sample.text().size());
      // Example: a key trimming a 10-byte field gives 0 bytes on the blank record and 10 on the
      // full one, so its length is 10. The full value counts only when it has the blank's type.
      if (widest.typeLetter() == sample.typeLetter())  // a key wider than a page allows is cut there
        info.keyLength = std::max(info.keyLength, std::min(ntxfmt::kMaxKeyLength, int(widest.text().size())));
      break;
    case 'N':
      // With no width, a numeric key is 10 wide plus the point and its decimals: 2 decimals give
      // 13.
      info.keyLength = sample.width() > 0 ? sample.width() : 10 + (sample.decimals() > 0 ? sample.decimals() + 1 : 0);
      info.keyDecimals = sample.decimals() > 0 ? sample.decimals() : 0;
      break;
    case 'D': info.keyLength = 8; break;
    case 'L': info.keyLength = 1; break;
    default: return {Code::Invalid, path + ": key " + info.expression + " has no index type"};
  }
  if (info.keyLength < 1 || info.keyLength > ntxfmt::kMaxKeyLength)
    return {Code::Invalid, path + ": key " + info.expression + " has an unusable length"};
  return Status::ok();
}

Status WorkArea::rebuild(OpenIndex& ix, const NtxKeyInfo* resized, bool durable) {
  // resized comes from widenKeys; otherwise the stored key description is kept.
  const NtxKeyInfo info = resized ? *resized : ix.ntx.keyInfo();
  const std::string path = ix.ntx.path();
  NtxKeyList keys(info.keyLength);
  // Keys are built before the old file closes, so a failed scan leaves the index open as it was.
  ZOLT_TRY(buildKeys(info, ix.key, ix.forCond.get(), keys));
  ZOLT_TRY(ix.ntx.close());
  ZOLT_TRY(ix.ntx.create(path, info, keys, durable));
  if (table_.shared()) {
    ZOLT_TRY(ix.ntx.close());
    ZOLT_TRY(ix.ntx.open(path, true));
  }
  cursorValid_ = false;
  return Status::ok();
}

Status WorkArea::reindex() {
  ZOLT_TRY(needOpen());
  ZOLT_TRY(flush());
  // Rebuilding on a shared table needs the file lock.
  if (table_.shared() && !fileLocked_)
    return {Code::Invalid, table_.path() + ": reindex needs the table for itself"};
  if (table_.shared()) ZOLT_TRY(table_.recount());
  for (auto& ix : indexes_) ZOLT_TRY(rebuild(*ix));
  return goTop();
}

// The buffer is written while the indexes are still open. Every index is closed even after a
// failure, and the order returns to record order.
Status WorkArea::closeIndexes() {
  Status first = flush();
  for (auto& ix : indexes_) {
    Status s = ix->ntx.close();
    if (first.isOk()) first = s;
  }
  indexes_.clear();
  order_ = 0;
  cursorValid_ = false;
  return first;
}

Status WorkArea::setOrder(int order) {
  ZOLT_TRY(needOpen());
  // Order 0 is record order; 1 to the index count picks an index.
  if (order < 0 || order > int(indexes_.size()))
    return {Code::Invalid, table_.path() + ": no index " + std::to_string(order)};
  ZOLT_TRY(flush());
  order_ = order;
  cursorValid_ = false;
  return Status::ok();
}

Status WorkArea::currentKey(int i, std::string& key) {
  ZOLT_TRY(needOpen());
  // Here i counts from 0, unlike the order numbers of setOrder.
  if (i < 0 || i >= int(indexes_.size())) return {Code::Invalid, table_.path() + ": no index " + std::to_string(i)};
  bool member = false;
  ZOLT_TRY(ensureLoaded());
  return keyOf(*indexes_[std::size_t(i)], record_, key, member);
}

// ---------------------------------------------------------------- filters

void WorkArea::setFilter(std::function<bool(WorkArea&)> predicate) {
  // A predicate replaces any expression filter; only one filter is kept.
  filterExpr_.reset();
  filter_ = std::move(predicate);
}

Status WorkArea::setFilter(const std::string& expression) {
  auto e = std::make_unique<expr::Expression>(expr::Expression::compile(expression));
  // A filter that fails to compile leaves the current filter in place.
  if (!e->ok()) return {Code::Invalid, "filter " + expression + ": " + e->error()};
  filter_ = nullptr;
  filterExpr_ = std::move(e);
  return Status::ok();
}

void WorkArea::clearFilter() {
  filter_ = nullptr;
  filterExpr_.reset();
}

// ---------------------------------------------------------------- session

WorkAreas::WorkAreas() {
  areas_.reserve(kMaxAreas);
  // Areas are numbered from 1 to kMaxAreas, and each keeps a reference to this session.
  for (int i = 1; i <= kMaxAreas; ++i) areas_.push_back(std::make_unique<WorkArea>(*this, i));
}

WorkAreas::~WorkAreas() { (void)closeAll(); }

// Numbers out of range are clamped: area(0) gives area 1, and a number past the last gives the
// last area.
WorkArea& WorkAreas::area(int n) { return *areas_[std::size_t(std::clamp(n, 1, kMaxAreas) - 1)]; }

int WorkAreas::freeArea() const {
  for (int i = 0; i < kMaxAreas; ++i)
    if (!areas_[std::size_t(i)]->isOpen()) return i + 1;
  // 0 means every area is open.
  return 0;
}

Status WorkAreas::select(int n) {
  // Selecting 0 picks the first free area; with none free it fails.
  if (n == 0) n = freeArea();
  if (n < 1 || n > kMaxAreas) return {Code::Invalid, "no free work area"};
  current_ = n;
  return Status::ok();
}

Status WorkAreas::select(std::string_view alias) {
  WorkArea* a = find(alias);
  if (!a) return {Code::NotFound, "alias " + std::string(alias) + " is not open"};
  current_ = a->number();
  return Status::ok();
}

WorkArea* WorkAreas::find(std::string_view alias) {
  for (auto& a : areas_)
    if (a->isOpen() && sameAlias(a->alias(), alias)) return a.get();
  return nullptr;
}

std::string WorkAreas::aliasFromPath(const std::string& path) {
  // Example: "/data/Customers.dbf" gives "Customers". A leading dot, as in ".hidden", is kept.
  std::size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  if (name.size() > kMaxAlias) name.resize(kMaxAlias);
  return name;
}

Status WorkAreas::use(const std::string& path, const UseOptions& opt) {
  std::string alias = opt.alias.empty() ? aliasFromPath(path) : opt.alias;
  if (alias.size() > kMaxAlias) alias.resize(kMaxAlias);
  WorkArea& a = current();
  WorkArea* holder = find(alias);
  // An alias held by the current area itself is allowed, since open() closes that table first.
  if (holder && holder != &a) return {Code::Invalid, "alias " + alias + " is already in use"};
  Status s = a.open(path, alias, opt);
  // A lock conflict only sets the net-error flag, while other failures are raised as runtime
  // errors.
  if (s.isConflict()) {
    setNetErr(true);
    return s;
  }
  if (!s.isOk()) return raiseRuntimeError(s);
  setNetErr(false);
  return s;
}

Status WorkAreas::close(int n) {
  if (n < 1 || n > kMaxAreas) return {Code::Invalid, "no work area " + std::to_string(n)};
  return area(n).close();
}

Status WorkAreas::closeAll() {
  Status first;
  for (auto& a : areas_) {
    Status s = a->close();
    if (first.isOk()) first = s;
  }
  // The current area goes back to 1.
  current_ = 1;
  return first;
}

WorkAreas& workAreas() {
  // One session for the process, built on first use.
  static WorkAreas session;
  return session;
}

}  // namespace zolt::platform::tables
