// ntx_index.cpp - NtxIndex: opening, building, the index lock around every
// call of a shared index, and the public cursor and change calls.
//
// Lock states of a shared index (exclusive opens skip all of this):
//   unlocked --withLock(Read)--> read-locked: refresh(), then the cursor call
//   unlocked --withLock(Write)-> write-locked: refresh(), change, flush()
//   either   --end of withLock--> unlocked (a failed change drops its pages)
//   unlocked --hold()-----------> held: calls skip lock and header re-read
//   held     --release()--------> unlocked
//   unlocked --holdForReading()-> read-held: reading calls skip lock and header
//                                 re-read; a change lets it go first
// The lock is held between calls only when held; each change is still
// written whole before its call returns, unless held with deferred writes:
// then the changes since the last flush() go out together at the next flush()
// or release(), as one change of several pages.
#include <algorithm>
#include <chrono>
#include <thread>

#include "zolt/core/platform/tables/lock.h"
#include "zolt/core/platform/tables/ntx_tree.h"

namespace zolt::platform::tables {

namespace {

// Another process's index lock is held for one index operation (or a batch
// under hold()): spun for briefly, then waited for as the program waits for
// any lock (lock::longWait(): the user sees it and may give up). Without that
// wait a call reports the conflict after kLockWait.
constexpr auto kSpin = std::chrono::milliseconds(500);
constexpr auto kLockWait = std::chrono::seconds(10);

Status notOpen() { return {Code::Invalid, "index not open"}; }

Status acquireLock(NtxState& s, LockKind kind) {
  const auto start = std::chrono::steady_clock::now();
  auto pause = std::chrono::microseconds(200);
  bool asked = false;
  const auto attempt = [&] { return s.store->lock(kind, s.extendedLock()); };
  for (;;) {
    Status r = attempt();
    if (r.code() != Code::LockConflict) return r;
    const auto waited = std::chrono::steady_clock::now() - start;
    if (!asked && waited >= kSpin && lock::longWait()) {
      asked = true;
      if (std::optional<Status> w = lock::longWait()(attempt)) return *w;
    }
    if (waited >= kLockWait) return r;
    std::this_thread::sleep_for(pause);
    pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(20));
  }
}

// A shared change of several pages left half-written by a station that
// stopped (its lock died with it): rolled back under the write lock, then the
// lock of `kind` is held again.
Status rollBack(NtxState& s, LockKind kind) {
  if (kind == LockKind::Read) {
    (void)s.store->unlock(s.extendedLock());
    ZOLT_TRY(acquireLock(s, LockKind::Write));
  }
  Status r = s.refresh();
  if (r.isOk() && s.mark == ntxfmt::kMarkSharedChange) r = s.recover();
  if (!r.isOk() || kind == LockKind::Write) return r;
  (void)s.store->unlock(s.extendedLock());
  ZOLT_TRY(acquireLock(s, LockKind::Read));
  return s.refresh();
}

Status drainPending(NtxState* s);

// Runs `body` under the index lock of a shared index; alone with it, after the
// waiting inserts went in.
template <class Body>
Status withLock(NtxState* s, LockKind kind, Body&& body) {
  if (!s) return notOpen();
  if (!s->shared) {
    if (s->pending && s->pending->size() > 0) ZOLT_TRY(drainPending(s));
    return body();
  }
  Status r;
  if (s->readHeld && kind == LockKind::Write) {
    (void)s->store->unlock(s->extendedLock());
    s->readHeld = false;
  }
  if (s->readHeld) {
    // Read-locked since the hold: nobody can have changed the file.
  } else if (s->held) {
    // Nobody else can change the file: only a failed change makes us re-read it.
    if (s->reload) r = s->refresh();
  } else {
    ZOLT_TRY(acquireLock(*s, kind));
    r = s->refresh();
    if (r.isOk() && s->mark == ntxfmt::kMarkSharedChange) r = rollBack(*s, kind);
    if (r.isOk() && s->mark != 0) r = s->corrupt("ntx-mark", "index is still marked as half-changed");
  }
  const bool deferred = s->held && s->defer;
  // A deferred change is one from its first call to its flush: the journal's
  // before-images are the pages as they were then.
  if (kind == LockKind::Write && !(deferred && s->changing)) s->beginSharedChange();
  if (r.isOk()) r = body();
  if (kind == LockKind::Write) {
    if (r.isOk() && deferred)
      s->changing = true;
    else if (r.isOk())
      r = s->flush();
    if (!r.isOk()) {
      // Nothing half-done reaches the file (deferred: nothing since the last
      // flush); the next call re-reads the header.
      s->dropCache();
      s->headerDirty = false;
      s->reload = true;
    }
  }
  if (!s->held && !s->readHeld) (void)s->store->unlock(s->extendedLock());
  return r;
}

// Keeps the cursor's logical position (key and record) across a change.
class CursorKeeper {
 public:
  explicit CursorKeeper(NtxState& s) : s_(s), eof_(s.eof), bof_(s.bof), key_(s.curKey), recno_(s.curRecno) {}
  ~CursorKeeper() {
    s_.path.clear();
    s_.eof = eof_;
    s_.bof = bof_;
    s_.curKey = std::move(key_);
    s_.curRecno = recno_;
    s_.stale = !eof_;
  }
  CursorKeeper(const CursorKeeper&) = delete;
  CursorKeeper& operator=(const CursorKeeper&) = delete;

 private:
  NtxState& s_;
  bool eof_, bof_;
  std::string key_;
  std::uint32_t recno_;
};

// Waiting inserts take at most this much memory before they go into the tree.
constexpr std::size_t kPendingBytes = std::size_t(16) << 20;

// Puts the waiting inserts into the tree in key order (equal keys in the order
// they came, after those already there, as when inserted one by one). A failure
// leaves the file marked until it is built again: entries may be missing.
Status drainPending(NtxState* s) {
  if (!s->pending || s->pending->size() == 0) return Status::ok();
  CursorKeeper keep(*s);
  const NtxKeyList& keys = *s->pending;
  Status r;
  // Gathered in order first: a tight loop of independent loads overlaps the
  // cache misses that the inserts would otherwise wait for one at a time.
  NtxKeyList sorted(keys.keyLength());
  sorted.reserve(keys.size());
  for (std::uint32_t i : ntxSortedOrder(keys, s->info.descending, false)) sorted.add(keys.key(i), keys.recno(i));
  bool follows = false;
  std::uint32_t leaf = 0;  // where the last key went
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    bool added = false;
    r = s->insert(sorted.key(i), sorted.recno(i), added, &follows);
    if (!r.isOk()) {
      s->keepMark = true;
      break;
    }
    // A key in another leaf than the one before: no later key goes back there.
    if (s->landed != 0) {
      if (leaf != 0 && leaf != s->landed) s->retire(leaf);
      leaf = s->landed;
    }
    if (s->passed != 0) s->retire(s->passed);
  }
  s->retired.clear();  // fewer than a batch: they stay cached until the flush
  s->pending->clear();
  return r;
}

}  // namespace

NtxIndex::NtxIndex() = default;
NtxIndex::~NtxIndex() { (void)close(); }
NtxIndex::NtxIndex(NtxIndex&&) noexcept = default;
NtxIndex& NtxIndex::operator=(NtxIndex&& o) noexcept {
  if (this != &o) {
    (void)close();
    st_ = std::move(o.st_);
  }
  return *this;
}

Status NtxIndex::open(const std::string& path, bool shared) {
  ZOLT_TRY(close());
  std::unique_ptr<NtxStore> store;
  ZOLT_TRY(NtxStore::openFile(path, false, shared, store));
  return open(std::move(store), shared);
}

Status NtxIndex::open(std::unique_ptr<NtxStore> store, bool shared) {
  ZOLT_TRY(close());
  auto s = std::make_unique<NtxState>();
  s->store = std::move(store);
  s->shared = shared;
  if (shared) ZOLT_TRY(acquireLock(*s, LockKind::Read));
  Status r = s->readHeader();
  if (r.isOk() && s->mark == ntxfmt::kMarkSharedChange) {
    // A station stopped in the middle of a change: roll it back before use.
    if (shared) {
      (void)s->store->unlock(s->extendedLock());
      r = acquireLock(*s, LockKind::Write);
      if (r.isOk()) r = s->readHeader();
    }
    if (r.isOk() && s->mark == ntxfmt::kMarkSharedChange) r = s->recover();
    if (r.isOk()) r = s->readHeader();
  }
  if (shared) (void)s->store->unlock(s->extendedLock());
  ZOLT_TRY(r);
  st_ = std::move(s);
  return Status::ok();
}

Status NtxIndex::create(const std::string& path, const NtxKeyInfo& info, const NtxKeyList& keys, bool durable) {
  ZOLT_TRY(close());
  std::unique_ptr<NtxStore> store;
  ZOLT_TRY(NtxStore::openFile(path, true, false, store));
  return create(std::move(store), info, keys, durable);
}

Status NtxIndex::create(std::unique_ptr<NtxStore> store, const NtxKeyInfo& info, const NtxKeyList& keys,
                        bool durable) {
  ZOLT_TRY(close());
  auto s = std::make_unique<NtxState>();
  s->store = std::move(store);
  ZOLT_TRY(ntxBuild(*s, info, keys, durable));
  st_ = std::move(s);
  return Status::ok();
}

Status NtxIndex::close() {
  if (!st_) return Status::ok();
  Status r = flush();
  release();
  st_.reset();
  return r;
}

Status NtxIndex::flush(bool sync) {
  if (!st_) return Status::ok();
  ZOLT_TRY(drainPending(st_.get()));
  Status r = st_->flush(sync);
  if (!r.isOk() && st_->shared) {
    // As a failed change: the file keeps its last whole state (a flush cut
    // short is rolled back from the journal), and the next call re-reads it.
    st_->dropCache();
    st_->headerDirty = false;
    st_->reload = true;
  }
  ZOLT_TRY(r);
  return sync ? st_->store->sync() : Status::ok();
}

Status NtxIndex::sync() { return st_ ? st_->store->sync() : Status::ok(); }

Status NtxIndex::holdForReading() {
  if (!st_ || !st_->shared || st_->held || st_->readHeld) return Status::ok();
  ZOLT_TRY(acquireLock(*st_, LockKind::Read));
  Status r = st_->refresh();
  if (r.isOk() && st_->mark == ntxfmt::kMarkSharedChange) r = rollBack(*st_, LockKind::Read);
  if (r.isOk() && st_->mark != 0) r = st_->corrupt("ntx-mark", "index is still marked as half-changed");
  if (!r.isOk()) {
    (void)st_->store->unlock(st_->extendedLock());
    return r;
  }
  st_->readHeld = true;
  return Status::ok();
}

Status NtxIndex::hold(bool deferWrites) {
  if (!st_ || !st_->shared) return Status::ok();
  if (st_->readHeld) {
    (void)st_->store->unlock(st_->extendedLock());
    st_->readHeld = false;
  }
  if (st_->held) {
    if (!deferWrites && st_->defer) ZOLT_TRY(flush());
    st_->defer = deferWrites;
    return Status::ok();
  }
  ZOLT_TRY(acquireLock(*st_, LockKind::Write));
  Status r = st_->refresh();
  if (r.isOk() && st_->mark == ntxfmt::kMarkSharedChange) r = rollBack(*st_, LockKind::Write);
  if (r.isOk() && st_->mark != 0) r = st_->corrupt("ntx-mark", "index is still marked as half-changed");
  // A new version now: pages other stations cached are stale after any change made while held.
  if (r.isOk()) r = st_->writeHeader();
  if (!r.isOk()) {
    (void)st_->store->unlock(st_->extendedLock());
    return r;
  }
  st_->held = true;
  st_->defer = deferWrites;
  return Status::ok();
}

void NtxIndex::releaseReading() {
  if (!st_ || !st_->readHeld) return;
  (void)st_->store->unlock(st_->extendedLock());
  st_->readHeld = false;
}

void NtxIndex::release() {
  releaseReading();
  if (!st_ || !st_->held) return;
  // Deferred changes the caller did not flush go now; one that fails is
  // dropped whole and the file keeps its state before them.
  if (st_->changing) (void)flush();
  st_->held = st_->defer = false;
  (void)st_->store->unlock(st_->extendedLock());
}

void NtxIndex::discard() {
  if (!st_ || !st_->shared || !st_->changing) return;
  st_->dropCache();
  st_->headerDirty = false;
  st_->reload = true;
}

bool NtxIndex::isOpen() const { return st_ != nullptr; }

const std::string& NtxIndex::path() const {
  static const std::string none;
  return st_ ? st_->store->name() : none;
}

const NtxKeyInfo& NtxIndex::keyInfo() const {
  static const NtxKeyInfo none;
  return st_ ? st_->info : none;
}

int NtxIndex::keyLength() const { return st_ ? st_->geo.keyLength : 0; }
std::uint16_t NtxIndex::version() const { return st_ ? st_->version : 0; }

// Alone with the index, changed pages stay cached: the file carries the
// unfinished mark from the first change until the flush.
static Status markBatch(NtxState* s) {
  if (!s || s->shared || s->batchMarked) return Status::ok();
  ZOLT_TRY(s->writeMark(ntxfmt::kMarkUnfinished));
  s->batchMarked = true;
  return Status::ok();
}

Status NtxIndex::beginChanges(bool untilRebuilt) {
  if (!st_ || st_->shared) return Status::ok();
  ZOLT_TRY(markBatch(st_.get()));
  if (untilRebuilt) st_->keepMark = true;
  return Status::ok();
}

bool NtxIndex::needsRebuild() const { return st_ && st_->needsRebuild; }

Status NtxIndex::insert(std::string_view key, std::uint32_t recno, bool* added) {
  ZOLT_TRY(markBatch(st_.get()));
  if (st_ && st_->defersInserts()) {
    NtxState& s = *st_;
    if (!s.pending) s.pending = std::make_unique<NtxKeyList>(s.geo.keyLength);
    s.pending->add(key, recno);
    if (added) *added = true;
    if (s.pending->size() * (std::size_t(s.geo.keyLength) + 4) < kPendingBytes) return Status::ok();
    return drainPending(&s);
  }
  bool a = false;
  Status r = withLock(st_.get(), LockKind::Write, [&] {
    CursorKeeper keep(*st_);
    return st_->insert(st_->padKey(key), recno, a);
  });
  if (added) *added = a;
  return r;
}

Status NtxIndex::remove(std::string_view key, std::uint32_t recno, bool* removed) {
  ZOLT_TRY(markBatch(st_.get()));
  bool d = false;
  Status r = withLock(st_.get(), LockKind::Write, [&] {
    CursorKeeper keep(*st_);
    return st_->remove(st_->padKey(key), recno, d);
  });
  if (removed) *removed = d;
  return r;
}

Status NtxIndex::seek(std::string_view key, bool soft, bool* found) {
  bool f = false;
  Status r = withLock(st_.get(), LockKind::Read, [&] {
    NtxState& s = *st_;
    const std::size_t len = std::min(key.size(), std::size_t(s.geo.keyLength));
    ZOLT_TRY(s.seekBound(reinterpret_cast<const std::uint8_t*>(key.data()), len, false));
    s.bof = false;
    f = !s.eof && std::memcmp(s.curKey.data(), key.data(), len) == 0;
    if (!f && !soft) s.setEof();
    return Status::ok();
  });
  if (found) *found = f;
  return r;
}

Status NtxIndex::seekEntry(std::string_view key, std::uint32_t recno, bool* found) {
  bool f = false;
  Status r = withLock(st_.get(), LockKind::Read, [&] {
    ZOLT_TRY(st_->locate(st_->padKey(key), recno, f));
    st_->bof = false;
    if (!f) st_->setEof();
    return Status::ok();
  });
  if (found) *found = f;
  return r;
}

Status NtxIndex::first() {
  return withLock(st_.get(), LockKind::Read, [&] {
    ZOLT_TRY(st_->seekFirst());
    st_->bof = st_->eof;  // an empty index is at bof and eof at once
    return Status::ok();
  });
}

Status NtxIndex::last() {
  return withLock(st_.get(), LockKind::Read, [&] {
    st_->bof = false;
    return st_->seekLast();
  });
}

Status NtxIndex::next() {
  return withLock(st_.get(), LockKind::Read, [&] {
    NtxState& s = *st_;
    s.bof = false;
    if (s.eof) return Status::ok();
    if (s.stale) {
      // The tree changed since the cursor moved: find its entry again; when it
      // is gone, the entry after it is already the next one.
      std::string key = s.curKey;
      bool found = false;
      ZOLT_TRY(s.locate(key, s.curRecno, found));
      if (!found) return Status::ok();
    }
    return s.stepForward();
  });
}

Status NtxIndex::prev() {
  return withLock(st_.get(), LockKind::Read, [&] {
    NtxState& s = *st_;
    if (s.eof) return s.seekLast();
    if (s.stale) {
      std::string key = s.curKey;
      bool found = false;
      ZOLT_TRY(s.locate(key, s.curRecno, found));
      if (!found && s.eof) return s.seekLast();
    }
    ZOLT_TRY(s.stepBackward());
    if (s.eof) {
      // Before the first entry: stay on it, flagged bof.
      ZOLT_TRY(s.seekFirst());
      s.bof = true;
    }
    return Status::ok();
  });
}

bool NtxIndex::eof() const { return !st_ || st_->eof; }
bool NtxIndex::bof() const { return !st_ || st_->bof; }
std::string_view NtxIndex::key() const { return st_ && !st_->eof ? std::string_view(st_->curKey) : std::string_view(); }
std::uint32_t NtxIndex::recno() const { return st_ && !st_->eof ? st_->curRecno : 0; }

Status NtxIndex::refresh() {
  return withLock(st_.get(), LockKind::Read, [] { return Status::ok(); });
}

Status NtxIndex::check(std::vector<NtxEntry>* entries, bool strictFill) {
  if (entries) entries->clear();
  return withLock(st_.get(), LockKind::Read, [&] { return ntxCheck(*st_, entries, strictFill); });
}

void NtxIndex::setCacheSize(std::size_t pages) {
  if (!st_) return;
  st_->capacity = std::max<std::size_t>(16, pages);
}

}  // namespace zolt::platform::tables
