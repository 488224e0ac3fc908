// backup.cpp - diskette backup and restore (ZASTITA, VRATI, PER_BACK, PER_REST).
#include "zolt/service/backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "zolt/core/output/utilities.h"
#include "zolt/core/platform/console/alert.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/tables/dbf.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/platform/values/mem_file.h"
#include "zolt/core/net.h"
#include "zolt/core/run_gate.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/service/common.h"
#include "zolt/service/reorg.h"

namespace zolt::service {

namespace con = platform::console;
namespace fs = std::filesystem;
namespace mf = platform::memfile;
using platform::Value;

namespace {

constexpr std::size_t kBackupBlock = 10240;
constexpr std::size_t kRestoreBlock = 1024;
constexpr const char* kControl = "per_back.mem";
const char* const kNoMedia = "SORRY, Drive does not contain a removable media";

// ---------------------------------------------------------------- capacities

// Capacities from ZOLT_DISK_SIZE ("A=1457664;B=737280").
std::map<char, std::uint64_t> parseSizes() {
  std::map<char, std::uint64_t> m;
  const char* env = std::getenv("ZOLT_DISK_SIZE");
  const std::string s = env ? env : "";
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::size_t end = s.find(';', pos);
    if (end == std::string::npos) end = s.size();
    const std::string item = s.substr(pos, end - pos);
    if (item.size() > 2 && item[1] == '=' && std::isalpha(static_cast<unsigned char>(item[0])))
      m[char(std::toupper(static_cast<unsigned char>(item[0])))] = std::strtoull(item.c_str() + 2, nullptr, 10);
    pos = end + 1;
  }
  return m;
}

std::map<char, std::uint64_t>& sizes() {
  static std::map<char, std::uint64_t> m = parseSizes();
  return m;
}

}  // namespace

std::uint64_t diskCapacity(char drive) {
  auto& m = sizes();
  auto it = m.find(char(std::toupper(static_cast<unsigned char>(drive))));
  return it == m.end() ? 0 : it->second;
}

void reloadDiskSizes() { sizes() = parseSizes(); }

namespace {

// ---------------------------------------------------------------- files

bool matchesDb(const std::string& name) {
  const std::string n = core::upper(name);
  const auto dot = n.rfind('.');
  return dot != std::string::npos && n.compare(dot, 3, ".DB") == 0;
}

// A posting journal: in a backup it is a run cut off before the backup
// (no run goes on while the backup copies), which the opening after a
// restore finishes against the tables of that same moment.
bool isJournal(const std::string& name) {
  const std::string n = core::upper(name);
  return n.size() > 4 && n.compare(n.size() - 4, 4, ".JRN") == 0;
}

// Regular files of a folder (no folders, no links), sorted by name.
std::vector<fs::path> regularFiles(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.is_regular_file() && !e.is_symlink()) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

std::uint64_t fileSize(const fs::path& p) {
  std::error_code ec;
  auto s = fs::file_size(p, ec);
  return ec ? 0 : s;
}

// The diskette of a drive letter: the drive's root folder.
fs::path driveFolder(char drive) { return fs::path(platform::os::driveRoot(drive)); }

bool writable(const fs::path& folder) {
  const fs::path test = folder / "temp";
  const int fd = ::open(test.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  ::close(fd);
  return ::unlink(test.c_str()) == 0;
}

// Room left on a diskette: the capacity from ZOLT_DISK_SIZE less what its
// files take, else the file system's free space.
std::uint64_t roomLeft(char drive, const fs::path& folder) {
  const std::uint64_t cap = diskCapacity(drive);
  if (cap == 0) {
    std::error_code ec;
    auto s = fs::space(folder, ec);
    return ec ? 0 : s.available;
  }
  std::uint64_t used = 0;
  for (const auto& p : regularFiles(folder)) used += fileSize(p);
  return used >= cap ? 0 : cap - used;
}

struct Control {
  double disk = 0, set = 0, bytes = 0;
};

bool readControl(const fs::path& folder, Control& c) {
  std::vector<mf::Variable> vars;
  std::string error;
  const fs::path p = folder / kControl;
  if (!fs::is_regular_file(p) || !mf::read(p, vars, error)) return false;
  for (const auto& v : vars) {
    if (v.name == "PX_DISK") c.disk = v.value.num();
    if (v.name == "PX_NUMBER") c.set = v.value.num();
    if (v.name == "PX_BYTE") c.bytes = v.value.num();
  }
  return true;
}

bool writeControl(const fs::path& folder, const Control& c) {
  std::string error;
  return mf::write(folder / kControl,
                   {{"PX_DISK", Value::number(c.disk, 3, 0)},
                    {"PX_NUMBER", Value::number(c.set, 14, 0)},
                    {"PX_BYTE", Value::number(c.bytes, 12, 0)}},
                   error);
}

// ---------------------------------------------------------------- screen

class Transfer {
 public:
  Transfer(bool backup, char drive) : backup_(backup), drive_(drive), c_(con::console()) {}

  void drawFrame(const std::string& source, const std::string& target) {
    c_.clear();
    c_.box(0, 0, 24, 79, con::kFrameDouble);
    c_.box(6, 40, 23, 75, con::kFrameSingle);
    c_.say(13, 40, "\xC3" + std::string(34, '\xC4') + "\xB4");
    c_.say(1, 2, backup_ ? cp(" ZAŠTITA PODATAKA NA DISKETE ") : cp(" POVRAT PODATAKA S DISKETA "), "N/W");
    c_.say(6, 42, " STATUS ", "N/W");
    c_.say(3, 5, cp("Izvorišni disk......") + " " + (backup_ ? source : std::string(1, drive_) + ":"));
    if (backup_) {
      c_.say(4, 5, cp("Izvorišne datoteke..") + " *.DB*");
      c_.say(5, 5, cp("Ciljni disk.........") + " " + target);
    } else {
      c_.say(4, 5, cp("Ciljni direktorij...") + " " + target);
    }
    c_.say(8, 42, cp("Potrebno vrijeme...."));
    c_.say(9, 42, cp("Byteova za kopiranje"));
    c_.say(11, 42, backup_ ? cp("Kopirano byteova....") : cp("Byteova kopirano...."));
    c_.say(12, 42, cp("Završeno............           %"));
  }

  void diskettesNeeded(std::uint64_t total) {
    c_.say(14, 42, cp("Potrebno disketa:"));
    const struct {
      int row;
      const char* label;
      double size;
    } kinds[] = {{16, "360 KB", 360000}, {17, "1.2 MB", 1200000}, {19, "720 KB", 720000}, {20, "1.44 MB", 1400000}};
    for (const auto& k : kinds) {
      c_.say(k.row, 44, k.label);
      char buf[16];
      std::snprintf(buf, sizeof buf, "%5.0f", std::ceil(double(total) / k.size));
      c_.say(k.row, 63, buf);
    }
  }

  // HSTAT: the status figures.
  void HSTAT(std::uint64_t total, std::uint64_t copied) {
    const std::uint64_t left = total > copied ? total - copied : 0;
    const std::uint64_t secs = left / 2900;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02llu:%02llu:%02llu", (unsigned long long)(secs / 3600),
                  (unsigned long long)(secs / 60 % 60), (unsigned long long)(secs % 60));
    c_.say(8, 66, buf);
    c_.say(9, 63, grouped(left));
    c_.say(11, 63, grouped(copied));
    std::snprintf(buf, sizeof buf, "%3d", total ? int(std::lround(100.0 * double(copied) / double(total))) : 100);
    c_.say(12, 69, buf);
    c_.flush();
  }

  // HPROMPT: a text on row 24.
  void HPROMPT(const std::string& text) {
    std::string t = text;
    t.resize(78, ' ');
    c_.say(24, 1, t);
  }

  // HSORRY: the error box (";" starts another row above row 22).
  void HSORRY(const std::string& text) {
    for (double ticks : {1.0, 1.0, 1.0, 2.0}) c_.tone(900, ticks);
    con::ScreenGuard guard(c_);
    std::vector<std::string> rows;
    for (std::size_t from = 0;;) {
      const std::size_t end = text.find(';', from);
      rows.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
      if (end == std::string::npos) break;
      from = end + 1;
    }
    std::size_t longest = 0;
    for (const auto& r : rows) longest = std::max(longest, r.size());
    const int width = int(longest) + 4;
    const int left = std::max(0, (80 - width) / 2);
    const int top = 20 - int(rows.size()) + 1;
    c_.box(top, left, 22, std::min(79, left + width - 1), con::kFrameDoubleFill, "W+/R");
    for (std::size_t i = 0; i < rows.size(); ++i) c_.say(top + 1 + int(i), left + 2, rows[i], "W+/R");
    std::string line = "                        Pritisnite neku tipku ...";
    line.resize(78, ' ');
    c_.say(24, 1, line, "N/W");
    c_.keyboard().wait(std::nullopt);
  }

  // The diskette request box on row 22; false after Esc.
  bool request(const std::string& text, const std::string& waiting) {
    const int width = int(text.size()) + 4;
    const int left = std::max(0, (80 - width) / 2);
    c_.box(21, left, 23, std::min(79, left + width - 1), con::kFrameDoubleFill, "W+/B");
    c_.say(22, left + 2, text, "W+/B");
    HPROMPT(waiting);
    const int key = c_.keyboard().wait(std::nullopt);
    c_.clear(21, 1, 23, 78);
    redrawStatusBox();
    if (key == con::keys::kEsc) return false;
    HPROMPT(cp("Backup:                       PRISTUP DISKETI                      <ESC>-Izlaz"));
    c_.flush();
    return true;
  }

  void redrawStatusBox() {
    c_.box(6, 40, 23, 75, con::kFrameSingle);
    c_.say(13, 40, "\xC3" + std::string(34, '\xC4') + "\xB4");
    c_.say(6, 42, " STATUS ", "N/W");
  }

  // The name of the file in the list (rows 8-22, columns 5, 23, 5 ...).
  void listName(const std::string& name, const std::string& mark) {
    const int row = 8 + listed_ % 15;
    const int col = (listed_ / 15) % 2 == 0 ? 5 : 23;
    if (listed_ % 15 == 0 && listed_ > 0) c_.clear(8, col, 22, col + 16);
    std::string n = name;
    n.resize(12, ' ');
    c_.say(row, col, n);
    c_.say(row, col + 12, mark, mark == " *" ? "N*/W+" : "");
    c_.flush();
  }
  void markListed(const std::string& name, const std::string& mark) {
    listName(name, mark);
    ++listed_;
  }

  con::Console& console() { return c_; }
  char drive() const { return drive_; }

 private:
  static std::string grouped(std::uint64_t n) {
    std::string digits = std::to_string(n), out;
    int k = 0;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
      if (k && k % 3 == 0) out.insert(out.begin(), ',');
      out.insert(out.begin(), *it);
      ++k;
    }
    if (out.size() < 11) out.insert(0, 11 - out.size(), ' ');
    return out;
  }

  bool backup_;
  char drive_;
  con::Console& c_;
  int listed_ = 0;
};

char driveLetter(std::string_view drive) {
  const std::string d = core::upper(core::trim(drive));
  return d.empty() ? ' ' : d[0];
}

std::string twoDigits(int n) {
  char b[16];
  std::snprintf(b, sizeof b, "%2d", n);
  return b;
}

// ---------------------------------------------------------------- whole copies

bool copyFile(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  return !ec;
}

std::string upperExt(const fs::path& p) { return core::upper(p.extension().string()); }
std::string upperStem(const fs::path& p) { return core::upper(p.stem().string()); }

enum class Copied { Whole, GivenUp, RunsGoingOn, Failed };

// A table's file and its memo file.
bool copyTable(const std::vector<fs::path>& files, const fs::path& table, const fs::path& target) {
  bool ok = copyFile(table, target / table.filename());
  for (const auto& m : files)
    if (upperExt(m) == ".DBT" && upperStem(m) == upperStem(table)) ok = copyFile(m, target / m.filename()) && ok;
  return ok;
}

// The file lock of an open table, tried for a moment: an append or a row
// written outside a run is over at once.
tb::Status lockForAMoment(tb::WorkArea& a) {
  tb::Status s = a.lockFile();
  for (int i = 0; i < 6 && s.isConflict(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    s = a.lockFile();
  }
  return s;
}

// One copy of every file under the run gate (no run writes meanwhile). Each
// table is copied under its file lock, so that no row written outside a run
// is copied half; a table another station holds for itself (a document's
// line table while its lines are typed, a book being edited) is copied as
// it stands, shared reading does not wait for it. A table whose lock another
// station keeps (a row being edited) is named in `busy`; the copy stops there.
Copied copyPass(const std::vector<fs::path>& files, const fs::path& target, std::string& stopped,
                std::string& busy) {
  std::set<std::string> tables;
  for (const auto& p : files)
    if (upperExt(p) == ".DBF") tables.insert(upperStem(p));
  for (const auto& p : files) {
    const std::string ext = upperExt(p);
    stopped = p.filename().string();
    if (ext == ".DBT" && tables.count(upperStem(p))) continue;  // with its table
    if (ext != ".DBF") {
      if (!copyFile(p, target / p.filename())) return Copied::Failed;
      continue;
    }
    tb::WorkAreas own;
    if (own.use(p.string(), {.alias = "ZASTITA"}).isOk() && lockForAMoment(own.current()).isConflict()) {
      busy = p.string();
      (void)own.closeAll();
      return Copied::GivenUp;
    }
    const bool ok = copyTable(files, p, target);
    (void)own.closeAll();
    if (!ok) return Copied::Failed;
  }
  stopped.clear();
  return Copied::Whole;
}

// Copies the files of the company folder `source` into `target` as one
// moment of the company: under the run gate, taken once the runs going on
// have ended (row 24's message meanwhile, Esc gives up: RunsGoingOn). A
// table whose lock a station keeps outside a run is waited for without the
// gate, so that the runs go on meanwhile (retried every 0.5 s with the
// message, until Esc: GivenUp), and the copy is made again. `stopped` names
// the file where the copy ended.
Copied copyWhole(const fs::path& source, const std::vector<fs::path>& files, const fs::path& target,
                 std::string& stopped) {
  for (;;) {
    std::string busy;
    Copied c;
    {
      core::BackupGate gate;
      if (!gate.take(source.string())) {
        stopped.clear();
        return Copied::RunsGoingOn;
      }
      c = copyPass(files, target, stopped, busy);
      if (c == Copied::Whole && busy.empty())
        for (const auto& p : regularFiles(source))
          if (isJournal(p.filename().string()) && !copyFile(p, target / p.filename())) {
            stopped = p.filename().string();
            c = Copied::Failed;
            break;
          }
    }
    if (busy.empty()) return c;
    tb::WorkAreas own;
    bool opened = false;
    const tb::Status s = core::waitFor(
        [&] {
          if (!opened) {
            const tb::Status o = own.use(busy, {.alias = "ZASTITA"});
            if (!o.isOk()) return o;
            opened = true;
          }
          return own.current().lockFile();
        },
        " NETKO JE ZAUZEO DATOTEKU, PRIČEKAJTE MOLIM ... ", 0);
    (void)own.closeAll();
    if (s.isConflict()) return Copied::GivenUp;
  }
}

// What ended a copy that was not whole, for the error box.
std::string notCopied(Copied how, const std::string& file, const char* ended) {
  const std::string name = platform::os::diskNameToCp852(file);
  if (how == Copied::GivenUp) return cp("Tablicu ") + name + cp(" koristi druga radna stanica - ") + cp(ended);
  if (how == Copied::RunsGoingOn) return cp("Druga radna stanica knjiži - ") + cp(ended);
  return cp("Datoteka se ne može čitati: ") + name;
}

// A private folder for the copies a backup takes, removed with it.
class Staging {
 public:
  Staging() {
    std::string templ = (fs::temp_directory_path() / "zolt-zastita-XXXXXX").string();
    if (::mkdtemp(templ.data())) path_ = templ;
  }
  ~Staging() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// ---------------------------------------------------------------- backup

class Backup {
 public:
  Backup(Transfer& t, double set, std::uint64_t total) : t_(t), set_(set), total_(total) {}

  // HNEW: asks for diskette n and prepares it; false after Esc.
  bool HNEW(int n) {
    const fs::path folder = driveFolder(t_.drive());
    for (;;) {
      if (!t_.request(cp("Molim stavite disketu br.  ") + twoDigits(n) + "  u disk. jedinicu " + t_.drive() + " ",
                      cp("Čekanje:                   Pritisnite neku tipku                  <ESC>-Izlaz")))
        return false;
      if (!fs::is_directory(folder) || !writable(folder)) {
        t_.HSORRY(cp("Nema diskete u jedinici ili je zaštićena od pisanja!"));
        continue;
      }
      Control old;
      const bool marked = readControl(folder, old);
      if (marked && old.set == set_ && old.disk < n) {
        t_.HSORRY(cp("Ova je disketa već korištena"));
        continue;
      }
      std::vector<fs::path> files = regularFiles(folder);
      if (!marked && !files.empty()) {
        // Files of no backup set: asked before they go.
        con::ScreenGuard guard(t_.console());
        const int k = con::alertBox(t_.console(),
                                    cp("Na disketi su datoteke koje nisu zaštita podataka.;Obrisati ih?"), {"DA", "NE"});
        if (k != 1) continue;
      }
      bool ok = true;
      for (const auto& f : files) {
        std::error_code ec;
        if (!fs::remove(f, ec)) ok = false;
      }
      if (!ok || !writeControl(folder, {double(n), set_, double(total_)})) {
        t_.HSORRY(cp("Nema diskete u jedinici ili je zaštićena od pisanja!"));
        continue;
      }
      disk_ = n;
      return true;
    }
  }

  // Copies one file up to `size` bytes; false when the backup ended (Esc).
  bool copy(const fs::path& source, std::uint64_t size) {
    const std::string name = source.filename().string();
    t_.listName(platform::os::diskNameToCp852(name), " *");
    const int in = ::open(source.c_str(), O_RDONLY);
    if (in < 0) {
      // The set would lack the file: the backup ends.
      t_.markListed(platform::os::diskNameToCp852(name), " -");
      t_.HSORRY(cp("Datoteka se ne može čitati: ") + platform::os::diskNameToCp852(name));
      return false;
    }
    std::unique_ptr<int, void (*)(int*)> guard(new int(in), [](int* fd) {
      ::close(*fd);
      delete fd;
    });
    std::vector<char> block(kBackupBlock);
    std::uint64_t done = 0;
    int out = openTarget(name);
    while (done < size) {
      const std::size_t want = std::size_t(std::min<std::uint64_t>(kBackupBlock, size - done));
      const ssize_t got = ::pread(in, block.data(), want, off_t(done));
      if (got <= 0) break;  // the file shrank: what there is
      std::size_t written = 0;
      if (out >= 0) {
        const std::uint64_t room = roomLeft(t_.drive(), driveFolder(t_.drive()));
        const std::size_t allowed = std::size_t(std::min<std::uint64_t>(room, std::uint64_t(got)));
        while (written < allowed) {
          const ssize_t w = ::write(out, block.data() + written, allowed - written);
          if (w <= 0) break;  // ENOSPC or another short write: the diskette is full
          written += std::size_t(w);
        }
      }
      done += written;
      copied_ += written;
      t_.HSTAT(total_, copied_);
      if (written < std::size_t(got)) {
        // Full: the rest goes onto the next diskette under the same name.
        if (out >= 0) ::close(out);
        out = -1;
        if (!HNEW(disk_ + 1)) return false;
        out = openTarget(name);
        if (out < 0) return false;
      }
    }
    if (out >= 0) ::close(out);
    t_.markListed(platform::os::diskNameToCp852(name), " \xFB");
    return true;
  }

 private:
  int openTarget(const std::string& name) {
    const fs::path p = driveFolder(t_.drive()) / name;
    return ::open(p.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  }

  Transfer& t_;
  double set_;
  std::uint64_t total_;
  std::uint64_t copied_ = 0;
  int disk_ = 0;
};

// The time of day as HHMMSS.
std::string timeOfDay() {
  const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  localtime_r(&now, &tm);
  char b[16];
  std::snprintf(b, sizeof b, "%02d%02d%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return b;
}

double setIdentifier() {
  const auto today = platform::dates::toYmd(platform::dates::today());
  const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  localtime_r(&now, &tm);
  const int seconds = tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
  return double(today.year * 10000 + today.month * 100 + today.day) * 100000.0 + seconds;
}

}  // namespace

void PER_BACK(std::string_view folder, std::string_view drive) {
  con::Console& c = con::console();
  con::ScreenGuard screen(c);
  const double set = setIdentifier();
  const char d = driveLetter(drive);
  Transfer t(true, d);
  if (d != 'A' && d != 'B') {
    t.HSORRY(kNoMedia);
    return;
  }
  const fs::path source = platform::os::mapPathForOpen(folder);
  std::vector<fs::path> listed;
  for (const auto& p : regularFiles(source))
    if (matchesDb(p.filename().string())) listed.push_back(p);
  if (listed.empty()) {
    t.HSORRY(cp("Nema datoteka za zaštitu!"));
    return;
  }
  if (!core::UP_MREZ()) return;
  closeAllTables();
  t.drawFrame(std::string(folder), std::string(1, d) + ":");
  // Each table copied whole first, under its lock for a moment, so that the
  // diskettes (which take their time) carry copies nobody writes meanwhile
  // and the set's size is known before diskette 1 is marked.
  Staging staging;
  std::string stopped;
  const Copied copied = staging.path().empty() ? Copied::Failed : copyWhole(source, listed, staging.path(), stopped);
  if (copied != Copied::Whole) {
    t.HSORRY(notCopied(copied, stopped, "zaštita prekinuta"));
    return;
  }
  std::vector<std::pair<fs::path, std::uint64_t>> files;
  std::uint64_t total = 0;
  for (const auto& p : regularFiles(staging.path())) {
    files.emplace_back(p, fileSize(p));
    total += files.back().second;
  }
  t.diskettesNeeded(total);
  t.HSTAT(total, 0);
  Backup b(t, set, total);
  if (!b.HNEW(1)) return;
  for (const auto& [path, size] : files)
    if (!b.copy(path, size)) return;
  t.HSTAT(total, total);
  t.HSORRY(cp("ZAŠTITA ZAVRŠENA..."));
}

// ---------------------------------------------------------------- restore

namespace {

class Restore {
 public:
  Restore(Transfer& t, fs::path target) : t_(t), target_(std::move(target)) {}

  // Every table of the company folder opened exclusively, and kept so until
  // the restore ends; false (after naming it) when one is in use elsewhere.
  bool holdTables() {
    for (const auto& p : regularFiles(target_)) {
      if (core::upper(p.extension().string()) != ".DBF") continue;
      auto t = std::make_unique<tb::DbfTable>();
      tb::Status s = t->open(p.string(), tb::lock::Share::Exclusive);
      if (s.isConflict()) {
        t_.HSORRY(cp("Tablicu ") + platform::os::diskNameToCp852(p.filename().string()) +
                  cp(" koristi druga radna stanica - povrat prekinut"));
        release();
        return false;
      }
      if (s.isOk()) held_.push_back(std::move(t));
    }
    return true;
  }
  void release() {
    for (auto& t : held_) (void)t->close();
    held_.clear();
  }
  // The table of one file let go (it is being moved).
  void release(const fs::path& file) {
    for (auto it = held_.begin(); it != held_.end(); ++it)
      if (fs::path((*it)->path()) == file) {
        (void)(*it)->close();
        held_.erase(it);
        return;
      }
  }

  // The restore of every diskette; false when it ended before completion.
  bool run() {
    const fs::path folder = driveFolder(t_.drive());
    for (int n = 1;; ++n) {
      Control ctl;
      for (;;) {
        if (!t_.request(cp("Molim stavite disketu broj ") + twoDigits(n) + "  u disketnu jed.  " + t_.drive() + "]",
                        cp("Čekanje:                   Pritisnite neku tipku...                <ESC>-Izlaz")))
          return false;
        if (!readControl(folder, ctl)) {
          t_.HSORRY(cp("U disketnoj jedinici nema prave diskete..."));
          continue;
        }
        if (int(ctl.disk) != n) {
          t_.HSORRY(cp("Disketa nije po redoslijedu..."));
          continue;
        }
        if (n == 1) {
          set_ = ctl.set;
          total_ = std::uint64_t(ctl.bytes);
          t_.HSTAT(total_, 0);
        } else if (ctl.set != set_) {
          t_.HSORRY(cp("Umetnuli ste krivu disketu..."));
          continue;
        }
        break;
      }
      if (!HREST(folder)) return false;
      if (copied_ >= total_) return true;
      // The backup goes on to another diskette only when one is full: a
      // diskette with room left was the last, and the set lacks bytes.
      if (roomLeft(t_.drive(), folder) >= kBackupBlock) {
        t_.HSORRY(cp("Zaštita je nepotpuna: nedostaje ") + std::to_string(total_ - copied_) +
                  cp(" byteova.;Povrat prekinut - datoteke su ostale kakve su bile."));
        return false;
      }
    }
  }

  // HREST: the files of one diskette; the continuation of the file being
  // restored first, then the others in name order.
  bool HREST(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& p : regularFiles(folder)) {
      const std::string name = p.filename().string();
      if (core::upper(name) == core::upper(kControl) || !(matchesDb(name) || isJournal(name))) continue;
      files.push_back(p);
    }
    std::stable_partition(files.begin(), files.end(), [&](const fs::path& p) { return p.filename() == current_; });
    for (const auto& p : files) {
      const std::string name = p.filename().string();
      if (name != current_) {
        if (!current_.empty()) t_.markListed(platform::os::diskNameToCp852(current_), " \xFB");
        current_ = name;
        restored_.push_back(name);
        std::error_code ec;
        fs::remove(staged(name), ec);
      }
      t_.listName(platform::os::diskNameToCp852(name), " *");
      if (!append(p, staged(name))) return false;
      if (copied_ >= total_) break;
    }
    return true;
  }

  // After the last diskette: every restored file takes its place; the
  // replaced ones wait as "<name>.bak" until all are in place.
  bool commit() {
    std::vector<std::pair<fs::path, fs::path>> moved;  // .bak, original
    std::vector<fs::path> placed;
    std::error_code ec;
    for (const std::string& name : restored_) {
      const fs::path final = target_ / name;
      const fs::path bak = target_ / (name + ".bak");
      if (fs::exists(final)) {
        fs::rename(final, bak, ec);
        if (ec) return rollback(moved, placed);
        moved.emplace_back(bak, final);
      }
      fs::rename(staged(name), final, ec);
      if (ec) return rollback(moved, placed);
      placed.push_back(final);
    }
    for (const auto& [bak, final] : moved) fs::remove(bak, ec);
    return true;
  }

  // Files of the company folder that the backup does not hold, and which a
  // program would otherwise act on against the restored tables: tables and
  // memo files ("*.db*": a document's line table, a table made after the
  // backup), posting journals ("*.JRN", which a sweep or a document's open
  // would finish), and the side files the table layer completes at an open
  // (".dwi" write intents, ".ntj" index page journals, ".$p?" pack files),
  // and the way a return's entry moved stock (".smj", kept beside its line
  // table: a restored table without it is given back at the return's entry);
  // from the station folder its posting journals. They go into `aside`
  // (the station's into a folder of its name inside it); nothing is
  // deleted. Index files stay: the reorganisation after the restore builds
  // them again. The names moved; false when one could not be moved.
  bool moveAside(const fs::path& station, const fs::path& aside, std::vector<std::string>& moved) {
    std::set<std::string> held;
    for (const std::string& name : restored_) held.insert(core::upper(name));
    auto afterBackup = [&](const fs::path& p) {
      const std::string name = core::upper(p.filename().string());
      const std::string ext = upperExt(p);
      if (held.count(name) || name == "TEMP") return false;
      return matchesDb(name) || ext == ".JRN" || ext == ".DWI" || ext == ".NTJ" || ext == ".SMJ" ||
             (ext.size() == 4 && ext.compare(0, 3, ".$P") == 0);
    };
    std::vector<std::pair<fs::path, fs::path>> moves;  // from, to
    for (const auto& p : regularFiles(target_))
      if (afterBackup(p)) moves.emplace_back(p, aside / p.filename());
    std::error_code same;
    if (!station.empty() && fs::is_directory(station) && !fs::equivalent(station, target_, same))
      for (const auto& p : regularFiles(station))
        if (upperExt(p) == ".JRN") moves.emplace_back(p, aside / station.filename() / p.filename());
    bool ok = true;
    for (const auto& [from, to] : moves) {
      release(from);
      std::error_code ec;
      fs::create_directories(to.parent_path(), ec);
      fs::rename(from, to, ec);
      if (ec) {
        ok = false;
        continue;
      }
      moved.push_back(from.filename().string());
    }
    return ok;
  }

  // An end before completion: the new files go, nothing was replaced.
  void abandon() {
    std::error_code ec;
    for (const std::string& name : restored_) fs::remove(staged(name), ec);
    if (!current_.empty()) t_.markListed(platform::os::diskNameToCp852(current_), " -");
  }

 private:
  fs::path staged(const std::string& name) const { return target_ / (name + ".rst"); }

  bool rollback(const std::vector<std::pair<fs::path, fs::path>>& moved, const std::vector<fs::path>& placed) {
    std::error_code ec;
    for (const auto& p : placed) fs::remove(p, ec);
    for (const auto& [bak, final] : moved) fs::rename(bak, final, ec);
    abandon();
    return false;
  }

  bool append(const fs::path& from, const fs::path& to) {
    const int in = ::open(from.c_str(), O_RDONLY);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    bool ok = in >= 0 && out >= 0;
    int error = ok ? 0 : errno;
    std::vector<char> block(kRestoreBlock);
    while (ok) {
      const ssize_t got = ::read(in, block.data(), block.size());
      if (got < 0) {
        ok = false;
        error = errno;
        break;
      }
      if (got == 0) break;
      const ssize_t w = ::write(out, block.data(), std::size_t(got));
      if (w != got) {
        ok = false;
        error = w < 0 ? errno : ENOSPC;
        break;
      }
      copied_ += std::uint64_t(got);
      t_.HSTAT(total_, std::min(copied_, total_));
    }
    if (in >= 0) ::close(in);
    if (out >= 0) ::close(out);
    if (!ok) t_.HSORRY(cp("Disketa ima grešku na mediju...") + " (" + std::to_string(error) + ")");
    return ok;
  }

  Transfer& t_;
  fs::path target_;
  std::vector<std::unique_ptr<tb::DbfTable>> held_;
  std::vector<std::string> restored_;
  std::string current_;
  double set_ = 0;
  std::uint64_t total_ = 0, copied_ = 0;
};

}  // namespace

void PER_REST(std::string_view folder, std::string_view drive) {
  con::Console& c = con::console();
  bool reorganiseAfter = false;
  {
    con::ScreenGuard screen(c);
    const char d = driveLetter(drive);
    Transfer t(false, d);
    if (d != 'A' && d != 'B') {
      t.HSORRY(kNoMedia);
      return;
    }
    const fs::path target = platform::os::mapPathForOpen(folder);
    if (!fs::is_directory(target) || !writable(target)) {
      t.HSORRY(cp("Ciljni direktorij ne postoji "));
      return;
    }
    if (!core::UP_MREZ()) return;
    closeAllTables();
    t.drawFrame(std::string(1, d) + ":", std::string(folder));
    Restore r(t, target);
    if (!r.holdTables()) return;
    if (!r.run()) {
      r.abandon();
      r.release();
      return;
    }
    const bool ok = r.commit();
    if (!ok) {
      r.release();
      t.HSORRY(cp("Povrat nije uspio - datoteke su vraćene kakve su bile."));
      return;
    }
    // What was written after the backup goes aside before anyone can open it.
    const std::string asideName = "POVRAT_" + platform::dates::dtos(platform::dates::today()) + "_" + timeOfDay();
    const std::string station = core::trim(core::varText("DBF2VAR"));
    std::vector<std::string> moved;
    const bool allMoved =
        r.moveAside(station.empty() ? fs::path() : fs::path(platform::os::mapPathForOpen(station)), target / asideName, moved);
    r.release();
    std::string box = cp("POVRAT ZAVRŠEN");
    if (!moved.empty() || !allMoved)
      box += cp(";Datoteke koje zaštita ne sadrži premještene su u mapu;") + std::string(folder) + "\\" + asideName;
    if (!allMoved) box += cp(";Neke se nisu mogle premjestiti - ne radite s tvrtkom!");
    t.HSORRY(box);
    reorganiseAfter = true;
  }
  // A backup holds no index files: every index is built again.
  if (reorganiseAfter) {
    con::ScreenGuard screen(c);
    core::CEKAJ();
    (void)reorganise();
  }
}

// ---------------------------------------------------------------- entry routines

void ZASTITA() {
  con::Console& c = con::console();
  con::ScreenGuard screen(c);
  const std::string zass = core::trim(core::varText("ZASS"));
  std::vector<std::pair<int, std::string>> choices{{47, "A:"}};
  if (core::NUMDISKF() >= 2) choices.push_back({51, "B:"});
  if (!zass.empty()) choices.push_back({55, zass.substr(0, std::min<std::size_t>(2, zass.size()))});
  std::vector<con::MenuItem> items;
  for (const auto& [col, text] : choices) items.push_back({22, col, text, ""});
  const int k = con::menuChoose(c, items, 1, {"ZASTITA", __LINE__, ""});
  if (k == 0) return;
  const std::string folder = core::varText("DBFVAR");
  if (!zass.empty() && k == int(items.size())) {
    // The backup path: the files copied natively.
    const fs::path source = platform::os::mapPathForOpen(folder);
    const fs::path target = platform::os::mapPathForOpen(zass);
    Transfer t(true, ' ');
    std::vector<fs::path> listed;
    for (const auto& p : regularFiles(source))
      if (matchesDb(p.filename().string())) listed.push_back(p);
    closeAllTables();
    std::string stopped;
    const Copied copied = copyWhole(source, listed, target, stopped);
    if (copied == Copied::Failed)
      t.HSORRY(cp("Nije kopirano: ") + platform::os::diskNameToCp852(stopped));
    else if (copied != Copied::Whole)
      t.HSORRY(notCopied(copied, stopped, "zaštita prekinuta"));
    else
      t.HSORRY(cp("ZAŠTITA ZAVRŠENA..."));
    return;
  }
  PER_BACK(folder, items[std::size_t(k - 1)].text.substr(0, 1));
}

void VRATI() {
  con::Console& c = con::console();
  con::ScreenGuard screen(c);
  core::SM("POVRAT");
  std::vector<con::MenuItem> items{{12, 36, "A:", ""}};
  if (core::NUMDISKF() >= 2) items.push_back({12, 41, "B:", ""});
  const int k = con::menuChoose(c, items, 1, {"VRATI", __LINE__, ""});
  if (k == 0) return;
  PER_REST(core::varText("DBFVAR"), items[std::size_t(k - 1)].text.substr(0, 1));
}

}  // namespace zolt::service
