// posting_journal.cpp - the posting journal and running totals.
#include "zolt/core/posting_journal.h"
#include "zolt/core/posting_steps.h"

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
#include "zolt/core/platform/tables/restart_repair.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/util.h"

namespace zolt::core {

namespace tb = platform::tables;

namespace {

std::function<void(const std::string&)> g_hook;
// The whole program's kill points beyond the journalled ops: a journal's
// first moments ("<" before it is opened, ">" opened and empty, "=" its key
// written, its files not named yet) and the steps of a pack.
std::function<void(const std::string&)> g_startHook;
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

tb::FileMethods& journalMethods() {
  static tb::FileMethods m = tb::posixFileMethods();
  return m;
}
const tb::FileMethods& fm() { return journalMethods(); }

std::string readAll(int fd) {
  std::string text;
  char buf[8192];
  for (long long n; (n = fm().pread(fd, buf, sizeof buf, text.size())) > 0;) text.append(buf, std::size_t(n));
  return text;
}

// Appends `line` at the end of the file (`size`), moving `size` on.
bool appendAt(int fd, const std::string& line, std::uint64_t& size) {
  if (line.empty()) return true;
  const long long n = fm().pwrite(fd, line.data(), line.size(), size);
  if (n > 0) size += std::uint64_t(n);
  return n == static_cast<long long>(line.size());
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
    const int fd = fm().open(file.c_str(), O_RDWR, 0);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      fm().close(fd);
      continue;
    }
    const std::string text = readAll(fd);
    std::uint64_t size = wholeLength(text);
    if (size != text.size() && fm().truncate(fd, size) != 0) {
      fm().close(fd);
      continue;
    }
    std::istringstream in(text.substr(0, size));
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
      // Synced: a later change of the record must not outlive the verdict.
      if (appendAt(fd, std::string(made ? "D\t" : "N\t") + key + "\n", size)) (void)fm().sync(fd);
    }
    fm().close(fd);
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

const tb::FileMethods& journalFileMethods() { return journalMethods(); }
void setJournalFileMethods(const tb::FileMethods& m) { journalMethods() = m; }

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
  // The first moments and the packs are points only when asked for, so that
  // a run's points stay those of its journalled writes otherwise.
  if (const char* wide = std::getenv("ZOLT_KILL_WIDE"); wide && *wide == '1') {
    g_startHook = [](const std::string& key) { g_hook(key); };
    tb::setPackStepHook(g_startHook);
  }
}
const std::function<void(const std::string&)>& postingHook() { return g_hook; }

std::string finishedMessage(std::string_view what) {
  return t852("Prekinuto knjiženje ") + std::string(what) + t852(" je dovršeno.");
}

std::string PostingJournal::pathOf(std::string_view folderVar, std::string_view name) {
  return platform::os::mapPathForCreate(joinWin(varText(folderVar), std::string(name) + ".JRN"));
}

namespace {

// The journal whose run is being tracked by the file layer (the one that
// names the files its run writes).
PostingJournal* g_tracking = nullptr;

// Reads a journal left behind without taking it: its text, or nothing when
// there is none. With `free` given, it tells whether no live run holds the
// journal, and the text is read only then; with `read` false it is not read.
std::optional<std::string> readLeft(const std::string& path, bool* free, bool read = true) {
  const int fd = fm().open(path.c_str(), O_RDONLY, 0);
  if (fd < 0) return std::nullopt;
  const bool unheld = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
  if (free) *free = unheld;
  std::string text = read && (unheld || !free) ? readAll(fd) : std::string();
  fm().close(fd);
  return text;
}

}  // namespace

std::string bootId() {
  if (const char* forced = std::getenv("ZOLT_BOOT_ID"); forced && *forced) return forced;
  std::ifstream in("/proc/sys/kernel/random/boot_id");
  std::string id;
  std::getline(in, id);
  return trim(id);
}

bool PostingJournal::leftBehind(std::string_view folderVar, std::string_view name) {
  bool free = false;
  const std::optional<std::string> text = readLeft(pathOf(folderVar, name), &free);
  if (!text || !free) return false;
  PostingJournal j;
  j.load(*text);
  return j.runLeft_;
}

bool PostingJournal::cutOffRunWrote(const std::string& path) {
  const std::string named = clean(path);
  for (const char* var : {"DBFVAR", "DBF2VAR"}) {
    const std::string folder = varText(var);
    if (folder.empty()) continue;
    for (const std::filesystem::path& file : journalFiles(platform::os::mapPathForOpen(folder))) {
      bool free = false;
      const std::optional<std::string> text = readLeft(file.string(), &free);
      if (!text || !free || text->find(named) == std::string::npos) continue;
      PostingJournal j;
      j.load(*text);
      if (j.runLeft_ && j.rowsBefore_.count(named)) return true;
    }
  }
  return false;
}

bool PostingJournal::heldNow(std::string_view folderVar, std::string_view name) {
  bool free = true;
  return readLeft(pathOf(folderVar, name), &free, false) && !free;
}

bool PostingJournal::unreadable(std::string_view folderVar, std::string_view name) {
  bool free = false;
  const std::optional<std::string> text = readLeft(pathOf(folderVar, name), &free);
  if (!text || !free) return false;
  PostingJournal j;
  j.load(*text);
  if (text->empty() || j.torn_) return true;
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
    j.pending_ += "H\t" + clean(key) + "\t" + clean(info) + "\n";
    // On the disk before the document changes (with its folder entry, in one
    // group sync): a power cut finds it.
    if (!j.writeOut() || !tb::syncFiles({{j.fd_, j.path_, j.created_}}, fm()).isOk()) {
      j.close();
      return false;
    }
  }
  j.close();
  return true;
}

std::optional<std::string> PostingJournal::heldIn(std::string_view folderVar, std::string_view name,
                                                  const std::string& key) {
  const std::optional<std::string> text = readLeft(pathOf(folderVar, name), nullptr);
  if (!text) return std::nullopt;
  PostingJournal j;
  j.load(*text);
  return j.held(key);
}

std::optional<std::string> PostingJournal::held(const std::string& key) const {
  const auto it = held_.find(key);
  if (it == held_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::vector<std::string>> PostingJournal::peek(std::string_view folderVar, std::string_view name) {
  const std::optional<std::string> text = readLeft(pathOf(folderVar, name), nullptr);
  if (!text) return {};
  PostingJournal j;
  j.load(*text);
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
  if (j.fd_ >= 0 && fm().truncate(j.fd_, 0) == 0) {
    j.size_ = 0;
    j.pending_ = keep;
    (void)j.writeOut();
  }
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
  size_ = o.size_;
  created_ = o.created_;
  announced_ = o.announced_;
  failed_ = o.failed_;
  bootWritten_ = o.bootWritten_;
  resumed_ = o.resumed_;
  pending_ = std::move(o.pending_);
  doneMarks_ = std::move(o.doneMarks_);
  records_ = std::move(o.records_);
  begun_ = std::move(o.begun_);
  done_ = std::move(o.done_);
  notMade_ = std::move(o.notMade_);
  held_ = std::move(o.held_);
  rowsBefore_ = std::move(o.rowsBefore_);
  runLeft_ = o.runLeft_;
  torn_ = o.torn_;
  boot_ = std::move(o.boot_);
  confirmed_ = std::move(o.confirmed_);
  batch_ = o.batch_;
  o.batch_ = nullptr;
  gate_ = std::move(o.gate_);
  if (batch_) batch_->j_ = this;
  if (g_tracking == &o) g_tracking = this;
  return *this;
}

PostingJournal::Open PostingJournal::open(std::string_view folderVar, std::string_view name) {
  close();
  *this = PostingJournal{};
  path_ = pathOf(folderVar, name);
  // No run writes while a backup copies: it begins once the copy is over.
  gate_ = std::make_unique<RunGateHold>();
  if (g_startHook) g_startHook("<" + std::string(name));
  // Another station looking for left-behind journals holds one for a moment
  // (and may remove an empty one): a short retry tells that from a run still
  // going, and the lock must be on the file the name still shows.
  int fd = -1;
  bool existed = false;
  for (int attempt = 0;; ++attempt) {
    existed = fm().exists(path_.c_str()) != 0;
    fd = fm().open(path_.c_str(), O_RDWR | O_CREAT, 0666);
    if (fd < 0) return Open::Failed;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      struct stat held {}, named {};
      if (::fstat(fd, &held) == 0 && ::stat(path_.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
          held.st_dev == named.st_dev)
        break;
    }
    fm().close(fd);
    if (attempt >= 100) return Open::Busy;
    ::usleep(2000);
  }
  fd_ = fd;
  created_ = !existed;
  const std::string text = readAll(fd);
  load(text);
  size_ = wholeLength(text);
  // A torn last record is cut off, so that the next record starts a line of its own.
  if (torn_ && fm().truncate(fd, size_) != 0) {
    fm().close(fd);
    fd_ = -1;
    return Open::Failed;
  }
  resumed_ = runLeft_;
  bootWritten_ = resumed_;
  if (g_startHook && !resumed_) g_startHook(">" + std::string(name));
  // Written in an earlier start of the machine: a done mark not confirmed by
  // a sync of the run's files may have reached the disk without its write.
  if (resumed_ && !boot_.empty() && boot_ != bootId()) done_ = confirmed_;
  // The files the run writes are named here before their first write.
  if (!g_tracking) {
    g_tracking = this;
    tb::beginRunWrites([](const std::string& path) {
      if (g_tracking) g_tracking->nameFile(path);
    });
  }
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
    // The machine's start the run was written in, the files it wrote and a
    // restart's repair of them (recoverAfterRestart).
    if (f[0] == "BOOT" && f.size() >= 2) {
      boot_ = f[1];
      continue;
    }
    if (f[0] == "S") {
      confirmed_ = done_;
      continue;
    }
    if (f[0] == "F" && f.size() >= 3 && !f[2].empty()) {
      const std::uint32_t rows = std::uint32_t(std::strtoul(f[2].c_str(), nullptr, 10));
      auto [it, fresh] = rowsBefore_.emplace(f[1], rows);
      if (!fresh) it->second = std::min(it->second, rows);
      continue;
    }
    if (f[0] == "F" || f[0] == "R") continue;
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

bool PostingJournal::writeOut() {
  if (fd_ < 0) return false;
  if (pending_.empty()) return true;
  const bool ok = appendAt(fd_, pending_, size_);
  pending_.clear();
  return ok;
}

void PostingJournal::announce() {
  if (g_startHook && !announced_ && fd_ >= 0 && !failed_)
    g_startHook("=" + std::filesystem::path(path_).stem().string());
  // A journal made by this run is found after a power cut only when its
  // folder entry is on the disk too: both in one group sync.
  const bool entry = created_ && !announced_;
  if (fd_ < 0 || failed_ || !writeOut() ||
      !(entry ? tb::syncFiles({{fd_, path_, true}}, fm()).isOk() : fm().sync(fd_) == 0)) {
    failed_ = true;
    throw PostingStopped{};
  }
  announced_ = true;
}

namespace {

// A file's "F" record: its path, and a table's record count before the run
// writes it (a restart's repair takes the blank rows after it for appends
// whose filling was lost).
std::string fileRecord(const std::string& path) {
  const std::optional<std::uint32_t> rows = tb::dbfCountOnDisk(path);
  return "F\t" + clean(path) + (rows ? "\t" + std::to_string(*rows) : std::string()) + "\n";
}

}  // namespace

std::optional<std::uint32_t> PostingJournal::rowsBefore(const std::string& path) const {
  const auto it = rowsBefore_.find(clean(path));
  if (it == rowsBefore_.end()) return std::nullopt;
  return it->second;
}

void PostingJournal::nameFile(const std::string& path) {
  if (fd_ < 0) return;
  pending_ += fileRecord(path);
  try {
    announce();
  } catch (const PostingStopped&) {
    // Told at the run's next step (failed_): the write itself goes on.
  }
}

void PostingJournal::nameOpenFiles() {
  for (const std::string& path : tb::openFilePaths()) {
    const std::string ext = upper(std::filesystem::path(path).extension().string());
    if (ext != ".DBF" && ext != ".NTX" && ext != ".DBT") continue;
    pending_ += fileRecord(path);
    tb::runFileNamed(path);
  }
}

void PostingJournal::write(const std::string& line, bool now) {
  if (fd_ < 0 || failed_) throw PostingStopped{};
  // In the file before any later table write (a killed process loses
  // nothing written), or with the next record written when not `now`; the
  // done marks go out with it.
  pending_ += std::move(doneMarks_);
  doneMarks_.clear();
  pending_ += line + "\n";
  // After the run's first record (its key comes first).
  if (!bootWritten_) {
    pending_ += "BOOT\t" + clean(bootId()) + "\n";
    bootWritten_ = true;
  }
  if (now && !writeOut()) {
    failed_ = true;
    throw PostingStopped{};
  }
}

namespace {

std::string joined(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) line += (i ? "\t" : "") + clean(fields[i]);
  return line;
}

}  // namespace

void PostingJournal::record(const std::vector<std::string>& fields) {
  write(joined(fields));
  records_.push_back(fields);
}

void PostingJournal::queue(const std::vector<std::string>& fields) {
  write(joined(fields), false);
  records_.push_back(fields);
}

void PostingJournal::begin(const std::string& key, const std::string& info) {
  write("B\t" + clean(key) + "\t" + clean(info));
  begun_[key] = info;
}

void PostingJournal::markDone(const std::string& key) {
  doneMarks_ += "D\t" + clean(key) + "\n";
  done_.insert(key);
}

void PostingJournal::flush() {
  if (fd_ < 0) return;
  commitTotals();
  // What the run wrote is on the disk: the done marks so far hold after a
  // power cut too ("S").
  if (!tb::syncRunWrites().isOk()) throw PostingStopped{};
  pending_ += std::move(doneMarks_);
  doneMarks_.clear();
  pending_ += "S\n";
  announce();
}

void PostingJournal::op(const std::string& key, const std::function<std::string()>& info,
                        const std::function<bool(const std::string&)>& already,
                        const std::function<void(const std::string&)>& write) {
  if (done_.count(key)) return;
  commitTotals();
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
  // Nothing is written before the run's intent is on the disk.
  if (!announced_ || failed_) announce();
  if (g_hook) g_hook("+" + key);
  write(i);
  commitTotals();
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
        bool blocked = false;
        const bool found = appendedAfter(a, std::uint32_t(std::strtoul(i.c_str(), nullptr, 10)), match, blocked);
        if (blocked) throw PostingStopped{};
        return found;
      },
      [&](const std::string&) { write(); });
}

bool PostingJournal::runLive() { return g_tracking != nullptr; }

void PostingJournal::stopTracking() {
  if (g_tracking != this) return;
  g_tracking = nullptr;
  tb::endRunWrites();
}

void PostingJournal::finish() {
  if (fd_ < 0) return close();
  if (batch_) batch_->release();
  // Every file the run wrote is on the disk before its journal goes: a
  // journal gone means a run complete.
  if (!tb::syncRunWrites().isOk()) {
    close();
    return;
  }
  stopTracking();
  (void)fm().unlink(path_.c_str());
  fm().close(fd_);
  fd_ = -1;
  pending_.clear();
  doneMarks_.clear();
  gate_.reset();
}

void PostingJournal::close() {
  if (fd_ < 0) {
    gate_.reset();
    return;
  }
  if (batch_) batch_->release();
  // The run stops here: its done marks go out, confirmed when what they mark is on the disk.
  pending_ += std::move(doneMarks_);
  doneMarks_.clear();
  if (tb::syncRunWrites().isOk() && !pending_.empty()) pending_ += "S\n";
  (void)writeOut();
  stopTracking();
  fm().close(fd_);
  fd_ = -1;
  gate_.reset();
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

bool appendedAfter(tb::WorkArea& a, std::uint32_t after, const std::function<bool(tb::WorkArea&)>& match,
                   bool& blocked) {
  (void)a.table().recount();
  for (std::uint32_t n = after + 1; n <= a.table().recordCount(); ++n) {
    if (!a.goTo(n).isOk()) break;
    if (!a.isDeleted() && match(a)) return true;
  }
  blocked = !removeBlankAppends(a, after);
  return false;
}

std::string totalIdentity(const tb::WorkArea& a, std::string_view field) {
  std::string file = std::filesystem::path(a.table().path()).filename().string();
  return upper(file) + "#" + std::to_string(a.recno()) + "#" + upper(std::string(field));
}

void PostingJournal::commitTotals() {
  if (batch_) batch_->commit();
}

TotalsBatch::TotalsBatch(PostingJournal& j) : j_(&j), outer_(j.batch_) { j.batch_ = this; }

TotalsBatch::~TotalsBatch() {
  release();
  if (j_ && j_->batch_ == this) j_->batch_ = outer_;
}

void TotalsBatch::release() {
  std::vector<tb::WorkArea*> areas;
  for (const Change& c : changes_)
    if (std::find(areas.begin(), areas.end(), c.area) == areas.end()) areas.push_back(c.area);
  changes_.clear();
  for (tb::WorkArea* a : areas) (void)a->unlock();
}

bool TotalsBatch::add(const std::string& key, tb::WorkArea& a, std::string_view field, double delta,
                      const std::function<void(tb::WorkArea&)>& alsoUnderLock) {
  const int fi = a.fieldIndex(field);
  const int decimals = fi < 0 ? 2 : a.table().fields()[std::size_t(fi)].decimals;
  SelectGuard keep;
  (void)tb::workAreas().select(a.number());
  const std::uint32_t recno = a.recno();
  if (!a.lockRecordAlso().isOk()) return false;  // re-reads the record
  // A record this batch changes already: its figure after that change.
  const auto earlier = std::find_if(changes_.rbegin(), changes_.rend(), [&](const Change& c) {
    return c.area == &a && c.recno == recno && upper(c.field) == upper(std::string(field));
  });
  const double now = earlier != changes_.rend() ? earlier->after : a.get(field).num();
  const std::int64_t nowScaled = money::scaled(now, decimals);
  const std::string identity = totalIdentity(a, field);
  if (earlier == changes_.rend()) settleDeadRuns(identity, nowScaled);
  const double after = money::round(now + delta, decimals);
  Announced t{identity, nowScaled, money::scaled(after, decimals)};
  j_->write("T\t" + key + "\t" + totalInfo(t));
  j_->begun_[key] = totalInfo(t);
  changes_.push_back({&a, recno, std::string(field), after, key, alsoUnderLock});
  return true;
}

void TotalsBatch::commit() {
  if (changes_.empty()) return;
  try {
    j_->announce();  // every announcement on the disk before the first change
    for (const Change& c : changes_) {
      SelectGuard keep;
      (void)tb::workAreas().select(c.area->number());
      if (g_hook) g_hook("+" + c.key);
      bool ok = c.area->goTo(c.recno).isOk() && c.area->replace(c.field, platform::Value::number(c.after)).isOk();
      if (c.alsoUnderLock) c.alsoUnderLock(*c.area);
      ok = c.area->writeBuffer().isOk() && ok;
      if (!ok) throw StepStopped{upper(std::filesystem::path(c.area->table().path()).stem().string())};
      if (g_hook) g_hook("-" + c.key);
      j_->markDone(c.key);
    }
  } catch (...) {
    release();
    throw;
  }
  release();
}

bool applyTotal(PostingJournal* journal, const std::string& key, tb::WorkArea& a, std::string_view field,
                double delta, const std::function<void(tb::WorkArea&)>& alsoUnderLock) {
  const int fi = a.fieldIndex(field);
  const int decimals = fi < 0 ? 2 : a.table().fields()[std::size_t(fi)].decimals;
  if (journal && journal->isDone(key)) return true;
  if (journal && journal->batch_ && !journal->begun_.count(key) && journal->batch_->add(key, a, field, delta, alsoUnderLock))
    return true;
  // Changed at once: a batch open on the journal goes first (it holds its
  // records, and may move this area to them).
  const std::uint32_t recno = a.recno();
  if (journal && journal->batch_) {
    journal->commitTotals();
    (void)a.goTo(recno);
  }
  SelectGuard keep;
  (void)tb::workAreas().select(a.number());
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
    // A refused figure changes nothing else of the record either.
    if (set && alsoUnderLock) alsoUnderLock(a);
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
    journal->announce();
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

void beforeRenumbering() {
  if (g_tracking) g_tracking->flush();
}

void recoverAfterRestart(const std::string& folder) {
  const std::string now = bootId();
  if (now.empty()) return;
  for (const std::filesystem::path& file : journalFiles(folder)) {
    const int fd = fm().open(file.c_str(), O_RDWR, 0);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      fm().close(fd);
      continue;
    }
    const std::string text = readAll(fd);
    std::uint64_t size = wholeLength(text);
    std::istringstream in(text.substr(0, size));
    std::string boot;
    // The files named, with the lowest record count a run of the journal
    // found before writing (a resumed run names its files again).
    std::map<std::string, std::optional<std::uint32_t>> files;
    bool repaired = false;
    for (std::string line; std::getline(in, line);) {
      const std::vector<std::string> f = split(line);
      if (f[0] == "BOOT" && f.size() >= 2) {
        boot = f[1];
      } else if (f[0] == "F" && f.size() >= 2) {
        std::optional<std::uint32_t> rows;
        if (f.size() >= 3 && !f[2].empty()) rows = std::uint32_t(std::strtoul(f[2].c_str(), nullptr, 10));
        auto [it, fresh] = files.emplace(f[1], rows);
        if (!fresh && it->second && (!rows || *rows < *it->second)) it->second = rows;
      } else if (f[0] == "R" && f.size() >= 2 && f[1] == now) {
        repaired = true;
      }
    }
    if (!boot.empty() && boot != now && !repaired) {
      bool ok = true;
      for (const auto& [path, rows] : files) ok = tb::distrustAfterPowerCut(path, rows).isOk() && ok;
      if (ok && (size == text.size() || fm().truncate(fd, size) == 0) && appendAt(fd, "R\t" + now + "\n", size))
        (void)fm().sync(fd);
    }
    fm().close(fd);
  }
}

}  // namespace zolt::core
