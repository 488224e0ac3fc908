#include "zolt/retail/fiscal/exchange.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <thread>

#include "zolt/retail/fiscal/folder_files.h"

namespace zolt::retail::fiscal {
namespace fs = std::filesystem;
using namespace folder_files;

TimePoint SystemWaiter::now() { return std::chrono::steady_clock::now(); }
void SystemWaiter::sleep(Duration d) { std::this_thread::sleep_for(d); }

void FakeWaiter::sleep(Duration d) {
  now_ += d;
  if (onSleep) onSleep();
}

namespace {

bool tryLockFolder(int fd) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// True while some process holds the file open for writing. A read lease is
// refused (EAGAIN) exactly then; where leases are not to be had (another
// owner, a network share) only the settle interval decides.
bool openForWriting(const fs::path& p) {
  Fd fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return true;  // gone or not readable yet: not complete
  if (::fcntl(fd.get(), F_SETLEASE, F_RDLCK) == 0) {
    ::fcntl(fd.get(), F_SETLEASE, F_UNLCK);
    return false;
  }
  return errno == EAGAIN;
}

// The folder checked and its lock file held (waiting for another station up
// to `deadline`); an invalid Fd with r.outcome set when it cannot be had.
std::unique_ptr<Fd> holdFolder(const ExchangeOptions& o, Waiter& waiter, TimePoint deadline,
                               const std::function<void(bool)>& onLockWait, ExchangeResult& r) {
  struct stat st {};
  errno = 0;
  if (::stat(o.folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    r.detail = errno ? errnoText("no folder", o.folder) : "not a folder " + o.folder.string();
    r.outcome = ExchangeResult::Outcome::FolderUnusable;
    return nullptr;
  }
  const fs::path lockPath = o.folder / kLockName;
  auto lock = std::make_unique<Fd>(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
  if (lock->get() < 0) {
    r.detail = errnoText("cannot open", lockPath);
    r.outcome = ExchangeResult::Outcome::FolderUnusable;
    return nullptr;
  }
  bool told = false;
  while (!tryLockFolder(lock->get())) {
    if (!told && onLockWait) onLockWait(true);
    told = true;
    if (waiter.now() >= deadline || (o.giveUp && o.giveUp())) {
      if (onLockWait) onLockWait(false);
      r.outcome = ExchangeResult::Outcome::Busy;
      return nullptr;
    }
    waiter.sleep(o.poll);
  }
  if (told && onLockWait) onLockWait(false);
  return lock;
}

fs::path placingPath(const fs::path& folder, std::string_view station) {
  return folder / (".REQUEST." + (station.empty() ? std::to_string(::getpid()) : std::string(station)) + ".tmp");
}

void step(const ExchangeOptions& o, const char* what) {
  if (o.step) o.step(std::string("FISK ") + what);
}

// Whether a response is complete now: its size held still over the
// settle interval and no writer holds it; its first bytes and time in r.
class ResponseWatch {
 public:
  ResponseWatch(const fs::path& resp, const ExchangeOptions& o) : resp_(resp), o_(o) {}
  bool there() const { return lastSize_ >= 0; }
  bool complete(TimePoint now, ExchangeResult& r, struct timespec& made) {
    struct stat rs {};
    if (::stat(resp_.c_str(), &rs) != 0) {
      lastSize_ = -1;
      return false;
    }
    if (rs.st_size != lastSize_) {
      lastSize_ = rs.st_size;
      stableSince_ = now;
      return false;
    }
    if (now - stableSince_ < o_.settle) return false;
    if (!openForWriting(resp_)) {
      Fd in(::open(resp_.c_str(), O_RDONLY | O_CLOEXEC));
      struct stat is {};
      if (in.get() >= 0 && ::fstat(in.get(), &is) == 0) {
        char buf[150];
        ssize_t n = ::read(in.get(), buf, sizeof buf);
        r.response.assign(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
        made = is.st_mtim;
        return true;
      }
    }
    stableSince_ = now;  // a writer still has it: start settling again
    return false;
  }
  // Until the response shows, it is looked for more often than it is
  // watched settling: the settle interval starts as soon as it is there.
  Duration pause() const { return lastSize_ < 0 ? std::min<Duration>(o_.poll, std::chrono::milliseconds(1)) : o_.poll; }

 private:
  fs::path resp_;
  const ExchangeOptions& o_;
  off_t lastSize_ = -1;
  TimePoint stableSince_{};
};

// Polls until `deadline` for a complete response.
bool pollResponse(const fs::path& resp, const ExchangeOptions& o, Waiter& waiter, TimePoint deadline,
                  ExchangeResult& r, struct timespec& made) {
  ResponseWatch watch(resp, o);
  for (;;) {
    if (watch.complete(waiter.now(), r, made)) return true;
    if (waiter.now() >= deadline) return false;
    waiter.sleep(watch.pause());
  }
}

// The order in which the placed request went and a response came: by the
// folder's own events where it has them (inotify, in the order they
// happened), else by what each look saw; both first seen at one look
// without events is an order not known.
class Order {
 public:
  explicit Order(const fs::path& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_.get() >= 0)
      watching_ = ::inotify_add_watch(fd_.get(), folder.c_str(),
                                      IN_CREATE | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM) >= 0;
  }
  void look(bool requestThere, bool responseThere) {
    if (watching_) {
      alignas(inotify_event) char buf[4096];
      for (ssize_t n; (n = ::read(fd_.get(), buf, sizeof buf)) > 0;) {
        for (char* p = buf; p < buf + n;) {
          const auto* e = reinterpret_cast<const inotify_event*>(p);
          const std::string_view name = e->len ? std::string_view(e->name) : std::string_view();
          if (name == kRequestName && (e->mask & (IN_DELETE | IN_MOVED_FROM)) && !taken_) taken_ = ++seq_;
          if (name == kResponseName && (e->mask & (IN_CREATE | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE)) && !came_)
            came_ = ++seq_;
          p += sizeof(inotify_event) + e->len;
        }
      }
    }
    if (!requestThere && !taken_ && responseThere && !came_) unsure_ = true;
    if (!requestThere && !taken_) taken_ = ++seq_;
    if (responseThere && !came_) came_ = ++seq_;
  }
  bool taken() const { return taken_ != 0; }
  bool takenFirst() const { return taken_ && came_ && taken_ < came_ && !unsure_; }
  bool answeredFirst() const { return came_ && (!taken_ || came_ < taken_) && !unsure_; }
  void responseGone() {
    came_ = 0;
    unsure_ = false;
  }

 private:
  Fd fd_;
  bool watching_ = false;
  int seq_ = 0, taken_ = 0, came_ = 0;
  bool unsure_ = false;
};

// A complete response found while no request is in flight: the answer to
// the request before, when that was taken; else no one's.
bool routeIdleResponse(const ExchangeOptions& o, FolderNote& note, const std::string& response) {
  if (note.prior && note.priorTaken) {
    if (!keepFor(o.folder, *note.prior, response)) return false;
  } else {
    std::string ignored;
    removeIfThere(o.folder / kResponseName, ignored);
  }
  note.prior.reset();
  return true;
}

// Under the lock: a request in flight found in the note is its dead
// station's: taken back when still unplaced or untaken, else its answer
// may still come; a response found is kept for whom it answers.
bool recover(const ExchangeOptions& o, Waiter& waiter, FolderNote& note) {
  const fs::path req = o.folder / kRequestName, resp = o.folder / kResponseName;
  std::string ignored;
  if (note.current) {
    const fs::path placing = placingPath(o.folder, note.current->station);
    if (isThere(placing)) {
      removeIfThere(placing, ignored);
    } else if (isThere(req)) {
      removeIfThere(req, ignored);
      if (!note.prior || !note.priorTaken) {
        note.prior = note.current;
        note.priorTaken = false;
      }
    } else {
      note.prior = note.current;
      note.priorTaken = true;
    }
    note.current.reset();
  }
  // Cut off after its answer was kept: nothing more can come for it.
  if (note.prior && note.priorTaken && isThere(keptPath(o.folder, note.prior->station, note.prior->receipt)))
    note.prior.reset();
  if (isThere(resp)) {
    // One being written now is given its settle interval.
    ExchangeResult r;
    struct timespec made {};
    if (pollResponse(resp, o, waiter, waiter.now() + 4 * o.settle, r, made)) {
      if (!routeIdleResponse(o, note, r.response)) return false;
    } else if (!note.prior || !note.priorTaken) {
      removeIfThere(resp, ignored);
    }  // else the earlier request's answer still being written: the next wait sees it come
  }
  return writeNote(o.folder, note);
}

// An exchange's result, its wait timed from its start.
struct Timed {
  Waiter& waiter;
  const TimePoint start;
  const TimePoint deadline;
  ExchangeResult r;
  Timed(Waiter& w, Duration wait) : waiter(w), start(w.now()), deadline(start + wait) {}
  ExchangeResult finish(ExchangeResult::Outcome outcome) {
    r.outcome = outcome;
    r.waited = waiter.now() - start;
    return r;
  }
};

bool older(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

}  // namespace

ExchangeResult runExchange(std::string_view request, const ExchangeOptions& o, Waiter& waiter,
                           const std::function<void(bool)>& onLockWait) {
  using Outcome = ExchangeResult::Outcome;
  // The folder is waited for on its own deadline; the answer then gets the
  // whole wait.
  ExchangeResult held;
  const std::unique_ptr<Fd> lock = holdFolder(o, waiter, waiter.now() + o.wait, onLockWait, held);
  Timed t(waiter, o.wait);
  ExchangeResult& r = t.r;
  if (!lock) {
    r.detail = held.detail;
    return t.finish(held.outcome);
  }
  const fs::path req = o.folder / kRequestName, resp = o.folder / kResponseName;
  const fs::path tmp = placingPath(o.folder, o.station);
  FolderNote note = readNote(o.folder);
  if (!recover(o, waiter, note)) {
    r.detail = errnoText("cannot settle", o.folder);
    return t.finish(Outcome::FolderUnusable);
  }
  // A request the program still has not taken is no one's any more.
  if (!removeIfThere(req, r.detail)) return t.finish(Outcome::FolderUnusable);
  std::string ignored;
  struct timespec placed {};  // the request's time, by the folder's own clock
  {
    Fd out(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    struct stat ws {};
    if (out.get() < 0 || !writeAll(out.get(), request) || ::fstat(out.get(), &ws) != 0) {
      r.detail = errnoText("cannot write", tmp);
      removeIfThere(tmp, ignored);
      return t.finish(Outcome::FolderUnusable);
    }
    placed = ws.st_mtim;
  }
  const Entry mine{o.station, o.receipt};
  note.current = mine;
  if (!writeNote(o.folder, note)) {
    r.detail = errnoText("cannot note", o.folder / kStateName);
    removeIfThere(tmp, ignored);
    note.current.reset();
    return t.finish(Outcome::FolderUnusable);
  }
  step(o, "written");
  Order order(o.folder);
  if (::rename(tmp.c_str(), req.c_str()) != 0) {
    r.detail = errnoText("cannot place", req);
    removeIfThere(tmp, ignored);
    note.current.reset();
    (void)writeNote(o.folder, note);
    return t.finish(Outcome::FolderUnusable);
  }
  step(o, "placed");

  ResponseWatch watch(resp, o);
  struct timespec made {};
  for (;;) {
    const bool complete = watch.complete(waiter.now(), r, made);
    order.look(isThere(req), watch.there());
    if (complete) {
      step(o, "read");
      // Whose answer: the earlier request's while this one still lay in the
      // folder, this one's once it was taken first.
      std::optional<Entry> owner;
      if (!note.prior || *note.prior == mine) owner = mine;  // a receipt sent again: either answer is its own
      else if (note.priorTaken && order.answeredFirst()) owner = note.prior;
      else if (order.takenFirst()) owner = mine;
      if (owner && *owner != mine) {
        if (!keepFor(o.folder, *owner, r.response)) removeIfThere(resp, ignored);
        note.prior.reset();
        (void)writeNote(o.folder, note);
        r.response.clear();
        order.responseGone();
        continue;
      }
      removeIfThere(req, ignored);  // a program that leaves its requests in place
      if (!owner) {
        removeIfThere(resp, ignored);
        note = {};
        (void)writeNote(o.folder, note);
        return t.finish(Outcome::Unattributed);
      }
      const bool stale = older(made, placed);
      if (!stale && !o.station.empty()) {
        if (!keepFor(o.folder, mine, r.response)) removeIfThere(resp, ignored);
        step(o, "kept");
      } else {
        removeIfThere(resp, ignored);
      }
      note = {};
      (void)writeNote(o.folder, note);
      return t.finish(stale ? Outcome::Stale : Outcome::Answered);
    }
    if (waiter.now() >= t.deadline) break;
    waiter.sleep(watch.pause());
  }
  // No answer in time: a request still there is taken back; one the program
  // took may be answered late, and its answer is kept for this station by
  // whoever finds it.
  if (::unlink(req.c_str()) != 0 && errno == ENOENT) {
    r.taken = true;
    note.prior = mine;
    note.priorTaken = true;
  } else if (!note.prior || !note.priorTaken) {
    note.prior = mine;
    note.priorTaken = false;
  }
  note.current.reset();
  (void)writeNote(o.folder, note);
  return t.finish(Outcome::NoResponse);
}

ExchangeResult awaitAnswer(const ExchangeOptions& o, Waiter& waiter, const std::function<void(bool)>& onLockWait) {
  Timed t(waiter, o.wait);
  const std::unique_ptr<Fd> lock = holdFolder(o, waiter, t.deadline, onLockWait, t.r);
  if (!lock) return t.finish(t.r.outcome);
  FolderNote note = readNote(o.folder);
  if (!recover(o, waiter, note)) return t.finish(ExchangeResult::Outcome::FolderUnusable);
  const Entry mine{o.station, o.receipt};
  const auto kept = [&] { return isThere(keptPath(o.folder, o.station, o.receipt)); };
  if (kept()) return t.finish(ExchangeResult::Outcome::Answered);
  if (!note.prior || !note.priorTaken || *note.prior != mine) return t.finish(ExchangeResult::Outcome::NoResponse);
  const fs::path resp = o.folder / kResponseName;
  struct timespec made {};
  if (!pollResponse(resp, o, waiter, t.deadline, t.r, made)) return t.finish(ExchangeResult::Outcome::NoResponse);
  if (!routeIdleResponse(o, note, t.r.response) || !writeNote(o.folder, note))
    return t.finish(ExchangeResult::Outcome::FolderUnusable);
  return t.finish(kept() || o.station.empty() ? ExchangeResult::Outcome::Answered : ExchangeResult::Outcome::NoResponse);
}

bool settleFolder(const ExchangeOptions& o, Waiter& waiter, const std::function<void(bool)>& onLockWait) {
  Timed t(waiter, o.wait);
  const std::unique_ptr<Fd> lock = holdFolder(o, waiter, t.deadline, onLockWait, t.r);
  if (!lock) return false;
  FolderNote note = readNote(o.folder);
  return recover(o, waiter, note);
}

void forgetRequest(const ExchangeOptions& o, Waiter& waiter) {
  Timed t(waiter, o.wait);
  const std::unique_ptr<Fd> lock = holdFolder(o, waiter, t.deadline, {}, t.r);
  if (!lock) return;
  FolderNote note = readNote(o.folder);
  if (note.prior != Entry{o.station, o.receipt}) return;
  // A taken request given up: an answer that still comes cannot be told
  // from the next request's.
  note.priorTaken = false;
  (void)writeNote(o.folder, note);
}

bool withdrawRequest(const fs::path& folder, std::string_view request) {
  const fs::path req = folder / kRequestName;
  Fd in(::open(req.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return false;
  std::string bytes(request.size() + 1, '\0');
  const ssize_t n = ::read(in.get(), bytes.data(), bytes.size());
  if (n != static_cast<ssize_t>(request.size()) || std::string_view(bytes.data(), request.size()) != request)
    return false;
  return ::unlink(req.c_str()) == 0;
}

}  // namespace zolt::retail::fiscal
