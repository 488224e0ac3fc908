// private_cups.h - a private CUPS daemon with a capturing backend, for tests.
//
// Lives in a temporary folder with its own server root, listens on a Unix
// socket there and never touches the machine's own CUPS. Every job that
// reaches a queue of the "capture" backend is written to out/<queue>-job<id>.bin
// with its title, copies and options in a .meta file beside it. While it
// runs, CUPS_SERVER points at it for this process and the programs it starts.
// Shared by every test that prints (the interpreter, tiskal, the back office).
#pragma once

#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <cups/cups.h>

extern char** environ;

namespace tiskalo::test {

class PrivateCups {
 public:
  PrivateCups() = default;
  // Starts at once with `queues` (see Start); Available() tells whether it runs.
  explicit PrivateCups(const std::vector<std::string>& queues) { why_ = Start(queues); }

  bool Available() const { return why_.empty() && pid_ > 0; }
  const std::string& Why() const { return why_; }

  // Starts with raw queues on the capture backend, the first one the
  // default. Empty when it runs; otherwise why not (cupsd missing, not root).
  std::string Start(const std::vector<std::string>& queues) {
    why_ = StartDaemon(queues);
    return why_;
  }

 private:
  std::string StartDaemon(const std::vector<std::string>& queues) {
    namespace fs = std::filesystem;
    if (!fs::exists("/usr/sbin/cupsd") || !fs::exists("/usr/sbin/lpadmin")) return "cupsd is not installed";
    if (geteuid() != 0) return "cupsd needs root to run jobs as lp";
    struct group* lp = getgrnam("lp");
    if (!lp) return "no lp group";
    char pattern[] = "/tmp/zolt-cups-XXXXXX";
    if (!mkdtemp(pattern)) return "no temporary folder";
    dir_ = pattern;
    fs::permissions(dir_, fs::perms(0755));
    for (const char* sub : {"etc/ppd", "etc/ssl", "spool", "cache", "state", "log", "run", "out"})
      fs::create_directories(dir_ / sub);
    for (const char* sub : {"spool", "cache", "state", "log", "run", "out"}) {
      fs::path p = dir_ / sub;
      if (chown(p.c_str(), 0, lp->gr_gid) != 0) return "chown failed";
      fs::permissions(p, fs::perms(0775));
    }
    std::error_code ec;
    fs::copy("/usr/lib/cups", dir_ / "lib", fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) return "cannot copy /usr/lib/cups";
    const std::string d = dir_.string();
    std::ofstream(dir_ / "lib/backend/capture")
        << "#!/bin/sh\n"
           "if [ $# -eq 0 ]; then echo 'direct capture \"Unknown\" \"Capture backend\"'; exit 0; fi\n"
           "OUT=" << d << "/out/$PRINTER-job$1\n"
           "if [ -n \"$6\" ]; then cat \"$6\" > \"$OUT.tmp\"; else cat > \"$OUT.tmp\"; fi\n"
           "printf '%s\\n%s\\n%s\\n' \"$3\" \"$4\" \"$5\" > \"$OUT.meta\"\n"
           "mv \"$OUT.tmp\" \"$OUT.bin\"\n"
           "exit 0\n";
    fs::permissions(dir_ / "lib/backend/capture", fs::perms(0755));
    std::ofstream(dir_ / "etc/cupsd.conf")
        << "Listen " << d << "/run/cups.sock\n"
        << "WebInterface No\nDefaultAuthType None\nLogLevel debug\n"
        << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
        << "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
        << "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
    std::ofstream(dir_ / "etc/cups-files.conf")
        << "ServerRoot " << d << "/etc\nRequestRoot " << d << "/spool\nCacheDir " << d
        << "/cache\nStateDir " << d << "/state\nAccessLog " << d << "/log/access_log\nErrorLog "
        << d << "/log/error_log\nPageLog " << d << "/log/page_log\nServerBin " << d
        << "/lib\nUser lp\nGroup lp\nSystemGroup root\nSandboxing Relaxed\n";
    std::ofstream printers(dir_ / "etc/printers.conf");
    for (std::size_t i = 0; i < queues.size(); ++i) {
      const char* tag = i == 0 ? "DefaultPrinter" : "Printer";
      printers << "<" << tag << " " << queues[i] << ">\nDeviceURI capture:/" << queues[i]
               << "\nState Idle\nAccepting Yes\nShared No\n</" << tag << ">\n";
    }
    printers.close();
    socket_ = d + "/run/cups.sock";
    if (const char* old = std::getenv("CUPS_SERVER")) oldServer_ = old;
    setenv("CUPS_SERVER", socket_.c_str(), 1);
    cupsSetServer(socket_.c_str());

    std::string conf = d + "/etc/cupsd.conf", files = d + "/etc/cups-files.conf";
    std::vector<const char*> argv = {"/usr/sbin/cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), nullptr};
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, const_cast<char**>(argv.data()), environ) != 0) {
      pid_ = 0;
      return "cannot start cupsd";
    }
    for (int i = 0; i < 200 && !Listening(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    if (!Listening()) return "cupsd did not start";
    return {};
  }

 public:
  ~PrivateCups() {
    if (pid_ > 0) {
      // cupsd takes its time over a clean stop; the folder goes anyway.
      kill(pid_, SIGTERM);
      int status = 0;
      for (int i = 0; i < 10 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (waitpid(pid_, &status, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
      }
    }
    if (!socket_.empty()) {
      if (oldServer_) setenv("CUPS_SERVER", oldServer_->c_str(), 1);
      else unsetenv("CUPS_SERVER");
      cupsSetServer(nullptr);
    }
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  PrivateCups(const PrivateCups&) = delete;
  PrivateCups& operator=(const PrivateCups&) = delete;

  // lpadmin against this daemon; true on success.
  bool Admin(std::vector<std::string> args) {
    std::vector<const char*> argv = {"/usr/sbin/lpadmin"};
    for (auto& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv.data()), environ) != 0)
      return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  // A raw queue on the capture backend; `makeDefault` as lpadmin -d does.
  bool AddQueue(const std::string& name, bool makeDefault = false) {
    return Admin({"-p", name, "-E", "-v", "capture:/" + name, "-m", "raw"}) && (!makeDefault || Admin({"-d", name}));
  }

  std::filesystem::path Out() const { return dir_ / "out"; }

  // Files of the queue's captured jobs in job order, waiting up to `wait` for
  // `count` of them (cupsd hands jobs to the backend in its own time).
  std::vector<std::filesystem::path> JobFiles(const std::string& queue, std::size_t count,
                                              std::chrono::milliseconds wait = std::chrono::seconds(10)) const {
    const auto end = std::chrono::steady_clock::now() + wait;
    for (;;) {
      std::vector<std::pair<long, std::filesystem::path>> found;
      const std::string head = queue + "-job";
      for (const auto& e : std::filesystem::directory_iterator(Out())) {
        const std::string n = e.path().filename().string();
        if (e.path().extension() == ".bin" && n.rfind(head, 0) == 0)
          found.emplace_back(std::atol(n.c_str() + head.size()), e.path());
      }
      if (found.size() >= count || std::chrono::steady_clock::now() >= end) {
        std::sort(found.begin(), found.end());
        std::vector<std::filesystem::path> files;
        for (auto& f : found) files.push_back(std::move(f.second));
        return files;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // The bytes of those jobs.
  std::vector<std::string> Jobs(const std::string& queue, std::size_t count,
                                std::chrono::milliseconds wait = std::chrono::seconds(10)) const {
    std::vector<std::string> out;
    for (const auto& f : JobFiles(queue, count, wait)) out.push_back(Slurp(f));
    return out;
  }
  // Title, copies and options of each captured job (a line each).
  std::vector<std::string> Options(const std::string& queue) const {
    std::vector<std::string> out;
    for (auto f : JobFiles(queue, 0, {})) out.push_back(Slurp(f.replace_extension(".meta")));
    return out;
  }

  static std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

 private:
  bool Listening() const {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket_.c_str());
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
  }

  std::filesystem::path dir_;
  std::string socket_;
  pid_t pid_ = 0;
  std::string why_ = "not started";
  std::optional<std::string> oldServer_;
};

}  // namespace tiskalo::test
