#include "zolt/retail/fiscal/exchange.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

namespace zolt::retail::fiscal {
namespace fs = std::filesystem;

TimePoint SystemWaiter::now() { return std::chrono::steady_clock::now(); }
void SystemWaiter::sleep(Duration d) { std::this_thread::sleep_for(d); }

void FakeWaiter::sleep(Duration d) {
  now_ += d;
  if (onSleep) onSleep();
}

namespace {

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string errnoText(std::string_view what, const fs::path& p) {
  return std::string(what) + " " + p.string() + ": " + std::strerror(errno);
}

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

bool removeIfThere(const fs::path& p, std::string& detail) {
  if (::unlink(p.c_str()) == 0 || errno == ENOENT) return true;
  detail = errnoText("cannot delete", p);
  return false;
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

namespace {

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
    if (waiter.now() >= deadline) {
      if (onLockWait) onLockWait(false);
      r.outcome = ExchangeResult::Outcome::Busy;
      return nullptr;
    }
    waiter.sleep(o.poll);
  }
  if (told && onLockWait) onLockWait(false);
  return lock;
}

// Polls for a complete response until `deadline`: true with its first
// bytes in r.response and its modification time in `made`.
bool pollResponse(const fs::path& resp, const ExchangeOptions& o, Waiter& waiter, TimePoint deadline,
                  ExchangeResult& r, struct timespec& made) {
  off_t lastSize = -1;
  TimePoint stableSince{};
  for (;;) {
    struct stat rs {};
    if (::stat(resp.c_str(), &rs) == 0) {
      TimePoint now = waiter.now();
      if (rs.st_size != lastSize) {
        lastSize = rs.st_size;
        stableSince = now;
      } else if (now - stableSince >= o.settle) {
        if (!openForWriting(resp)) {
          Fd in(::open(resp.c_str(), O_RDONLY | O_CLOEXEC));
          struct stat is {};
          if (in.get() >= 0 && ::fstat(in.get(), &is) == 0) {
            char buf[150];
            ssize_t n = ::read(in.get(), buf, sizeof buf);
            r.response.assign(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
            made = is.st_mtim;
            return true;
          }
        }
        stableSince = now;  // a writer still has it: start settling again
      }
    } else {
      lastSize = -1;
    }
    if (waiter.now() >= deadline) return false;
    // Until the response shows, it is looked for more often than it is
    // watched settling: the settle interval starts as soon as it is there.
    waiter.sleep(lastSize < 0 ? std::min<Duration>(o.poll, std::chrono::milliseconds(1)) : o.poll);
  }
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

}  // namespace

ExchangeResult runExchange(std::string_view request, const ExchangeOptions& o, Waiter& waiter,
                        const std::function<void(bool)>& onLockWait) {
  Timed t(waiter, o.wait);
  ExchangeResult& r = t.r;
  const TimePoint deadline = t.deadline;
  auto finish = [&t](ExchangeResult::Outcome outcome) { return t.finish(outcome); };
  const std::unique_ptr<Fd> lock = holdFolder(o, waiter, deadline, onLockWait, r);
  if (!lock) return finish(r.outcome);

  const fs::path req = o.folder / kRequestName, resp = o.folder / kResponseName;
  const fs::path tmp = o.folder / (".REQUEST." + std::to_string(::getpid()) + ".tmp");
  auto cleanUp = [&] {
    std::string ignored;
    removeIfThere(req, ignored);
    removeIfThere(resp, ignored);
    removeIfThere(tmp, ignored);
  };
  // Whatever an earlier exchange left is not an answer to this request.
  if (!removeIfThere(resp, r.detail) || !removeIfThere(req, r.detail)) {
    return finish(ExchangeResult::Outcome::FolderUnusable);
  }
  struct timespec placed {};  // the request's time, by the folder's own clock
  {
    Fd out(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    struct stat ws {};
    if (out.get() < 0 || !writeAll(out.get(), request) || ::fstat(out.get(), &ws) != 0) {
      r.detail = errnoText("cannot write", tmp);
      cleanUp();
      return finish(ExchangeResult::Outcome::FolderUnusable);
    }
    placed = ws.st_mtim;
  }
  if (::rename(tmp.c_str(), req.c_str()) != 0) {
    r.detail = errnoText("cannot place", req);
    cleanUp();
    return finish(ExchangeResult::Outcome::FolderUnusable);
  }

  struct timespec made {};
  if (pollResponse(resp, o, waiter, deadline, r, made)) {
    cleanUp();
    const bool older = made.tv_sec < placed.tv_sec || (made.tv_sec == placed.tv_sec && made.tv_nsec < placed.tv_nsec);
    return finish(older ? ExchangeResult::Outcome::Stale : ExchangeResult::Outcome::Answered);
  }
  // No answer in time: a request still there is taken back; one the program
  // took may be answered late, so what it writes is left for the one who
  // waits for that answer.
  std::string ignored;
  removeIfThere(tmp, ignored);
  if (::unlink(req.c_str()) != 0 && errno == ENOENT) r.taken = true;
  else removeIfThere(resp, ignored);
  return finish(ExchangeResult::Outcome::NoResponse);
}

ExchangeResult awaitAnswer(const ExchangeOptions& o, Waiter& waiter, const std::function<void(bool)>& onLockWait) {
  Timed t(waiter, o.wait);
  const std::unique_ptr<Fd> lock = holdFolder(o, waiter, t.deadline, onLockWait, t.r);
  if (!lock) return t.finish(t.r.outcome);
  const fs::path resp = o.folder / kResponseName;
  struct timespec made {};
  if (!pollResponse(resp, o, waiter, t.deadline, t.r, made)) return t.finish(ExchangeResult::Outcome::NoResponse);
  std::string ignored;
  removeIfThere(resp, ignored);
  return t.finish(ExchangeResult::Outcome::Answered);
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
