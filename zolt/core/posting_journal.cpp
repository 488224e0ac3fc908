// posting_journal.cpp - the posting journal and running totals.
#include "zolt/core/posting_journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "zolt/core/kill_point.h"
#include "zolt/core/money.h"
#include "zolt/core/net.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/util.h"

namespace zolt::core {

namespace tb = platform::tables;

namespace {

std::function<void(const std::string&)> g_hook;
bool g_soleWriter = false;

std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t tab = s.find('\t', from);
    out.push_back(s.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
    if (tab == std::string::npos) return out;
    from = tab + 1;
  }
}

// A field of a record never carries the separators.
std::string clean(std::string s) {
  for (char& c : s)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return s;
}

std::string readAll(int fd) {
  std::string text;
  char buf[8192];
  (void)::lseek(fd, 0, SEEK_SET);
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, std::size_t(n));
  return text;
}

bool appendLine(int fd, const std::string& line) {
  return ::write(fd, line.data(), line.size()) == ssize_t(line.size());
}

// The length of `text` up to its last whole record: a write cut short (a
// full disk, a stop inside the write) leaves a last line without its end.
std::size_t wholeLength(const std::string& text) {
  const std::size_t nl = text.rfind('\n');
  return nl == std::string::npos ? 0 : nl + 1;
}

// A total announced by a run: the record it names and the figures around the change.
struct Announced {
  std::string identity;
  std::int64_t before = 0, after = 0;
};

Announced parseTotal(const std::string& info) {
  Announced t;
  const std::vector<std::string> f = split(info);
  if (f.size() == 3) {
    t.identity = f[0];
    t.before = std::atoll(f[1].c_str());
    t.after = std::atoll(f[2].c_str());
  }
  return t;
}

std::string totalInfo(const Announced& t) {
  return t.identity + '\t' + std::to_string(t.before) + '\t' + std::to_string(t.after);
}

// Settles, in every journal of the company folder that no live run holds,
// the change of `identity` begun and not marked: made when the record shows
// the figure after it, not made when it shows the figure before it.
void settleDeadRuns(const std::string& identity, std::int64_t now) {
  if (g_soleWriter) return;
  for (const std::filesystem::path& file : journalFiles(platform::os::mapPathForOpen(varText("DBFVAR")))) {
    const int fd = ::open(file.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      continue;
    }
    std::istringstream in(readAll(fd));
    std::map<std::string, Announced> open;
    std::set<std::string> settled;
    for (std::string line; std::getline(in, line);) {
      const std::vector<std::string> f = split(line);
      if (f[0] == "T" && f.size() == 5 && f[2] == identity)
        open[f[1]] = parseTotal(f[2] + '\t' + f[3] + '\t' + f[4]);
      else if ((f[0] == "D" || f[0] == "N") && f.size() >= 2)
        settled.insert(f[1]);
    }
    for (const auto& [key, t] : open) {
      if (settled.count(key)) continue;
      const bool made = now != t.before || now == t.after;
      (void)appendLine(fd, std::string(made ? "D\t" : "N\t") + key + "\n");
    }
    ::close(fd);
  }
}

}  // namespace

std::vector<std::filesystem::path> journalFiles(const std::string& folder) {
  // The last listing, kept while the folder's modification time stands. It
  // is kept only when read a tenth of a second after that time (ten times
  // the coarsest timestamp step): a file made within one step of the
  // listing could leave the time unchanged.
  struct Listing {
    std::string folder;
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{};
    bool kept = false;
    std::vector<std::filesystem::path> files;
  };
  static std::mutex guard;
  static Listing last;
  struct stat st{};
  if (::stat(folder.c_str(), &st) != 0) return {};
  std::lock_guard lock(guard);
  if (last.kept && last.folder == folder && last.dev == st.st_dev && last.ino == st.st_ino &&
      last.mtime.tv_sec == st.st_mtim.tv_sec && last.mtime.tv_nsec == st.st_mtim.tv_nsec)
    return last.files;
  timespec readAt{};
  ::clock_gettime(CLOCK_REALTIME, &readAt);
  // Read by name only: the folder holds a table per document, and a path
  // made for every entry cost more than the listing itself.
  std::vector<std::filesystem::path> files;
  DIR* dir = ::opendir(folder.c_str());
  if (dir) {
    while (const dirent* e = ::readdir(dir)) {
      const std::string_view name = e->d_name;
      if (name.size() >= 4 && upper(name.substr(name.size() - 4)) == ".JRN")
        files.push_back(std::filesystem::path(folder) / name);
    }
    ::closedir(dir);
  }
  const double age = double(readAt.tv_sec - st.st_mtim.tv_sec) + double(readAt.tv_nsec - st.st_mtim.tv_nsec) / 1e9;
  last = {folder, st.st_dev, st.st_ino, st.st_mtim, dir != nullptr && age > 0.1, files};
  return files;
}

int DocKey::year() const { return date ? platform::dates::toYmd(date).year : 0; }

std::string DocKey::fileName() const { return upper(trim(kind)) + "_" + std::to_string(number); }

void setSoleWriterGenerating(bool on) { g_soleWriter = on; }

void setPostingHook(std::function<void(const std::string&)> hook) { g_hook = std::move(hook); }

void armKillPointFromEnvironment() {
  const char* at = std::getenv("ZOLT_KILL_AT");
  const char* points = std::getenv("ZOLT_KILL_POINTS");
  const int stop = at ? std::atoi(at) : 0;
  if (stop <= 0 && !points) return;
  g_hook = [stop, count = 0, list = std::string(points ? points : "")](const std::string& key) mutable {
    if (!list.empty()) std::ofstream(list, std::ios::app) << key << '\n';
    if (++count == stop) ::raise(SIGKILL);
  };
}
const std::function<void(const std::string&)>& postingHook() { return g_hook; }

std::string finishedMessage(std::string_view what) {
  return t852("Prekinuto knjiženje ") + std::string(what) + t852(" je dovršeno.");
}

std::string PostingJournal::pathOf(std::string_view folderVar, std::string_view name) {
  return platform::os::mapPathForCreate(joinWin(varText(folderVar), std::string(name) + ".JRN"));
}

bool PostingJournal::leftBehind(std::string_view folderVar, std::string_view name) {
  const std::string path = pathOf(folderVar, name);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool free = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
  PostingJournal j;
  if (free) j.load(readAll(fd));
  ::close(fd);
  return free && j.runLeft_;
}

bool PostingJournal::unreadable(std::string_view folderVar, std::string_view name) {
  const std::string path = pathOf(folderVar, name);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool free = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
  const std::string text = free ? readAll(fd) : std::string();
  ::close(fd);
  if (!free) return false;
  PostingJournal j;
  j.load(text);
  if (text.empty() || j.torn_) return true;
  const bool keyed = std::any_of(j.records_.begin(), j.records_.end(),
                                 [](const std::vector<std::string>& r) { return !r.empty() && r[0] == "KEY"; });
  return j.runLeft_ && !keyed;
}

bool PostingJournal::hold(std::string_view folderVar, std::string_view name, const std::string& key,
                          const std::string& info) {
  PostingJournal j;
  const Open o = j.open(folderVar, name);
  if (o == Open::Busy || o == Open::Failed) return false;
  if (j.runLeft_) {
    j.close();
    return false;
  }
  if (!j.held_.count(key)) {
    try {
      j.write("H\t" + clean(key) + "\t" + clean(info));
    } catch (const PostingStopped&) {
      return false;
    }
  }
  j.close();
  return true;
}

std::optional<std::string> PostingJournal::heldIn(std::string_view folderVar, std::string_view name,
                                                  const std::string& key) {
  PostingJournal j;
  const int fd = ::open(pathOf(folderVar, name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  j.load(readAll(fd));
  ::close(fd);
  return j.held(key);
}

std::optional<std::string> PostingJournal::held(const std::string& key) const {
  const auto it = held_.find(key);
  if (it == held_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::vector<std::string>> PostingJournal::peek(std::string_view folderVar, std::string_view name) {
  PostingJournal j;
  const int fd = ::open(pathOf(folderVar, name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  j.load(readAll(fd));
  ::close(fd);
  return j.records_;
}

void PostingJournal::discard(std::string_view folderVar, std::string_view name) {
  PostingJournal j;
  if (j.open(folderVar, name) == Open::Busy) return;
  if (j.held_.empty()) {
    j.finish();
    return;
  }
  std::string keep;
  for (const auto& [key, info] : j.held_) keep += "H\t" + key + "\t" + info + "\n";
  if (j.fd_ >= 0 && ::ftruncate(j.fd_, 0) == 0) (void)appendLine(j.fd_, keep);
  j.close();
}

PostingJournal::~PostingJournal() { close(); }

PostingJournal::PostingJournal(PostingJournal&& o) noexcept { *this = std::move(o); }

PostingJournal& PostingJournal::operator=(PostingJournal&& o) noexcept {
  if (this == &o) return *this;
  close();
  path_ = std::move(o.path_);
  fd_ = o.fd_;
  o.fd_ = -1;
  resumed_ = o.resumed_;
  queued_ = std::move(o.queued_);
  records_ = std::move(o.records_);
  begun_ = std::move(o.begun_);
  done_ = std::move(o.done_);
  notMade_ = std::move(o.notMade_);
  held_ = std::move(o.held_);
  runLeft_ = o.runLeft_;
  torn_ = o.torn_;
  return *this;
}

PostingJournal::Open PostingJournal::open(std::string_view folderVar, std::string_view name) {
  close();
  *this = PostingJournal{};
  path_ = pathOf(folderVar, name);
  // Another station looking for left-behind journals holds one for a moment
  // (and may remove an empty one): a short retry tells that from a run still
  // going, and the lock must be on the file the name still shows.
  int fd = -1;
  for (int attempt = 0;; ++attempt) {
    fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return Open::Failed;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      struct stat held {}, named {};
      if (::fstat(fd, &held) == 0 && ::stat(path_.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
          held.st_dev == named.st_dev)
        break;
    }
    ::close(fd);
    if (attempt >= 100) return Open::Busy;
    ::usleep(2000);
  }
  fd_ = fd;
  const std::string text = readAll(fd);
  load(text);
  // A torn last record is cut off, so that the next record starts a line of its own.
  if (torn_ && ::ftruncate(fd, off_t(wholeLength(text))) != 0) {
    ::close(fd);
    fd_ = -1;
    return Open::Failed;
  }
  resumed_ = runLeft_;
  return resumed_ ? Open::Resumed : Open::Fresh;
}

void PostingJournal::load(const std::string& whole) {
  // A last record without its line end was torn while written: it is taken
  // as never written (its write, or the change it announced, was not made).
  const std::size_t length = wholeLength(whole);
  torn_ = length != whole.size();
  std::istringstream in(whole.substr(0, length));
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    std::vector<std::string> f = split(line);
    if (f[0] == "H" && f.size() >= 2) {
      held_[f[1]] = f.size() > 2 ? f[2] : std::string();
      continue;
    }
    runLeft_ = true;
    if (f[0] == "B" && f.size() >= 2) {
      begun_[f[1]] = f.size() > 2 ? f[2] : std::string();
    } else if (f[0] == "T" && f.size() == 5) {
      begun_[f[1]] = f[2] + '\t' + f[3] + '\t' + f[4];
    } else if (f[0] == "D" && f.size() >= 2) {
      done_.insert(f[1]);
    } else if (f[0] == "N" && f.size() >= 2) {
      notMade_.insert(f[1]);
    } else {
      records_.push_back(std::move(f));
    }
  }
}

void PostingJournal::write(const std::string& line) {
  if (fd_ < 0) throw PostingStopped{};
  std::string l = std::move(queued_) + line + "\n";
  queued_.clear();
  // A killed process loses nothing already written; like the tables, the
  // journal is not synced against power loss.
  if (!appendLine(fd_, l)) throw PostingStopped{};
}

void PostingJournal::record(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) line += (i ? "\t" : "") + clean(fields[i]);
  write(line);
  records_.push_back(fields);
}

void PostingJournal::queue(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) line += (i ? "\t" : "") + clean(fields[i]);
  queued_ += line + "\n";
  records_.push_back(fields);
}

void PostingJournal::begin(const std::string& key, const std::string& info) {
  write("B\t" + clean(key) + "\t" + clean(info));
  begun_[key] = info;
}

void PostingJournal::markDone(const std::string& key) {
  queued_ += "D\t" + clean(key) + "\n";
  done_.insert(key);
}

void PostingJournal::flush() {
  if (fd_ < 0 || queued_.empty()) return;
  if (!appendLine(fd_, queued_)) throw PostingStopped{};
  queued_.clear();
}

void PostingJournal::op(const std::string& key, const std::function<std::string()>& info,
                        const std::function<bool(const std::string&)>& already,
                        const std::function<void(const std::string&)>& write) {
  if (done_.count(key)) return;
  std::string i;
  if (auto it = begun_.find(key); it != begun_.end()) {
    i = it->second;
    if (already(i)) {
      markDone(key);
      return;
    }
  } else {
    i = info();
    begin(key, i);
  }
  if (g_hook) g_hook("+" + key);
  write(i);
  if (g_hook) g_hook("-" + key);
  markDone(key);
}

void PostingJournal::appendOp(const std::string& key, tb::WorkArea& a,
                              const std::function<bool(tb::WorkArea&)>& match, const std::function<void()>& write) {
  op(
      key,
      [&] {
        if (!a.isFileLocked()) (void)a.table().recount();
        return std::to_string(a.table().recordCount());
      },
      [&](const std::string& i) {
        (void)a.table().recount();
        const std::uint32_t from = std::uint32_t(std::strtoul(i.c_str(), nullptr, 10));
        for (std::uint32_t n = from + 1; n <= a.table().recordCount(); ++n) {
          if (!a.goTo(n).isOk()) break;
          if (!a.isDeleted() && match(a)) return true;
        }
        if (!removeBlankAppends(a, from)) throw PostingStopped{};
        return false;
      },
      [&](const std::string&) { write(); });
}

void PostingJournal::finish() {
  if (fd_ < 0) return;
  std::error_code ec;
  std::filesystem::remove(path_, ec);
  ::close(fd_);
  fd_ = -1;
  queued_.clear();
}

void PostingJournal::close() {
  if (fd_ < 0) return;
  if (!queued_.empty()) (void)appendLine(fd_, queued_);
  queued_.clear();
  ::close(fd_);
  fd_ = -1;
}

namespace {

bool blankRow(const tb::WorkArea& a) {
  for (const tb::Field& f : a.table().fields())
    if (!a.get(f.name).empty()) return false;
  return true;
}

}  // namespace

bool removeBlankAppends(tb::WorkArea& a, std::uint32_t after) {
  SelectGuard keep;
  (void)tb::workAreas().select(a.number());
  const int order = a.order();
  (void)a.setOrder(0);
  bool ok = true;
  if (!a.isFileLocked()) (void)a.table().recount();
  for (std::uint32_t n = after + 1; ok && n <= a.table().recordCount(); ++n) {
    if (!a.goTo(n).isOk() || a.isDeleted() || !blankRow(a)) continue;
    if (!REC_LOCK()) {
      ok = false;
      break;
    }
    if (!a.isDeleted() && blankRow(a)) {
      const bool removed = a.remove().isOk();
      ok = a.unlock().isOk() && removed;
    } else {
      (void)a.unlock();
    }
  }
  (void)a.setOrder(order);
  return ok;
}

std::string totalIdentity(const tb::WorkArea& a, std::string_view field) {
  std::string file = std::filesystem::path(a.table().path()).filename().string();
  return upper(file) + "#" + std::to_string(a.recno()) + "#" + upper(std::string(field));
}

bool applyTotal(PostingJournal* journal, const std::string& key, tb::WorkArea& a, std::string_view field,
                double delta, const std::function<void(tb::WorkArea&)>& alsoUnderLock) {
  const int fi = a.fieldIndex(field);
  const int decimals = fi < 0 ? 2 : a.table().fields()[std::size_t(fi)].decimals;
  if (journal && journal->isDone(key)) return true;
  SelectGuard keep;
  (void)tb::workAreas().select(a.number());
  const std::uint32_t recno = a.recno();
  if (!REC_LOCK()) return false;
  (void)a.goTo(recno);  // the figure as it is now, after the lock
  const double now = a.get(field).num();
  const std::int64_t nowScaled = money::scaled(now, decimals);
  const std::string identity = totalIdentity(a, field);
  settleDeadRuns(identity, nowScaled);
  // False when the record could not be written: the journal then keeps the
  // change begun and not done, and the next run decides from the figure.
  const auto change = [&] {
    const bool set = a.replace(field, platform::Value::number(money::round(now + delta, decimals))).isOk();
    if (alsoUnderLock) alsoUnderLock(a);
    return a.unlock().isOk() && set;
  };
  if (!journal) return change();
  if (auto it = journal->begun_.find(key); it != journal->begun_.end()) {
    // Resumed: made when the record shows the figure after the change, or a
    // later station found it made; not made when it was found unchanged.
    const Announced t = parseTotal(it->second);
    const bool made = !journal->notMade_.count(key) && (nowScaled == t.after || nowScaled != t.before);
    if (!made) {
      if (!change()) return false;
    } else {
      (void)a.unlock();
    }
    journal->markDone(key);
    return true;
  }
  Announced t{identity, nowScaled, money::scaled(now + delta, decimals)};
  try {
    journal->write("T\t" + key + "\t" + totalInfo(t));
  } catch (const PostingStopped&) {
    (void)a.unlock();
    throw;
  }
  journal->begun_[key] = totalInfo(t);
  if (g_hook) g_hook("+" + key);
  if (!change()) return false;
  if (g_hook) g_hook("-" + key);
  journal->markDone(key);
  return true;
}

}  // namespace zolt::core
