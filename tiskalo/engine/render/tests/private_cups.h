// private_cups.h - a private CUPS daemon with a capturing backend, for tests.
//
// Lives in a temporary folder with its own server root, listens on a Unix
// socket there and never touches the machine's own CUPS. Every job that
// reaches a queue of the "capture" backend is written to out/<queue>-job<id>.bin
// with its title, copies and options in a .meta file beside it.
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
  // Starts with raw queues on the capture backend, the first one the
  // default. Empty when it runs; otherwise why not (cupsd missing, not root).
  std::string Start(const std::vector<std::string>& queues) {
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
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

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

  // A raw queue on the capture backend.
  bool AddQueue(const std::string& name) {
    return Admin({"-p", name, "-E", "-v", "capture:/" + name, "-m", "raw"});
  }

  std::filesystem::path Out() const { return dir_ / "out"; }

  // Files of the queue's captured jobs, waiting up to 10 s for `count` of them.
  std::vector<std::filesystem::path> Jobs(const std::string& queue, std::size_t count) const {
    std::vector<std::filesystem::path> found;
    for (int i = 0; i < 400; ++i) {
      found.clear();
      for (const auto& e : std::filesystem::directory_iterator(Out()))
        if (e.path().extension() == ".bin" && e.path().filename().string().rfind(queue + "-job", 0) == 0)
          found.push_back(e.path());
      if (found.size() >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    std::sort(found.begin(), found.end());
    return found;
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
};

}  // namespace tiskalo::test
