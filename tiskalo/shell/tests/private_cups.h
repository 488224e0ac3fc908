// private_cups.h - a CUPS daemon of a test's own on a Unix socket, with a
// "capture" backend that writes every job's bytes and options into out/.
//
// Needs cupsd (run as root: the daemon runs its jobs as user lp). Available()
// is false when it cannot start; tests then skip. Programs reach the daemon
// through CUPS_SERVER, which Start() sets for this process and its children.
#pragma once

#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tiskalo/engine/job/tests/job_fakes.h"

// Runs a private cupsd for a test and reads back what its capture backend wrote. The constructor
// calls Start, which needs cupsd, root and an lp group; it builds a configuration tree under a
// temporary folder, writes a shell backend that copies each job into out/, spawns the daemon and
// points CUPS_SERVER at its socket. Available tells whether that socket appeared, and Why gives
// the reason when it did not. AddQueue creates raw queues through lpadmin, Jobs polls out/ for
// finished job files and Options reads their metadata. The destructor ends and reaps the daemon
// only when one was spawned.
extern char** environ;

namespace tiskalo::test {

class PrivateCups {
 public:
  PrivateCups() { Start(); }
  ~PrivateCups() {
    // pid_ leaves -1 only when posix_spawn succeeded, so a daemon that never started is neither
    // signalled nor waited on.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // Copies are refused: two objects would each send SIGTERM to the same pid and wait on it.
  PrivateCups(const PrivateCups&) = delete;
  PrivateCups& operator=(const PrivateCups&) = delete;

  bool Available() const { return ready_; }
  const std::string& Why() const { return why_; }

  // Adds a raw queue with the capture backend.
  bool AddQueue(const std::string& name, bool makeDefault = false) {
    // "-m raw" makes a queue without filters, so the job bytes reach the backend as sent; the
    // device URI capture:/name picks the backend that Start writes, and -E enables the queue.
    if (Run({"/usr/sbin/lpadmin", "-p", name, "-E", "-v", "capture:/" + name, "-m", "raw"}) != 0)
      return false;
    // With makeDefault false the second lpadmin never runs; when it runs and fails, the call
    // returns false even though the queue was added.
    return !makeDefault || Run({"/usr/sbin/lpadmin", "-d", name}) == 0;
  }

  // The captured jobs of a queue, waiting up to `wait` for `count` of them.
  std::vector<std::string> Jobs(const std::string& queue, std::size_t count,
                                std::chrono::milliseconds wait = std::chrono::seconds(10)) const {
    // Polls every 50 ms until `count` jobs are there or the deadline passes. After a timeout it
    // returns whatever it found, so a caller asking for 2 jobs may get 1 and must check the size.
    auto end = std::chrono::steady_clock::now() + wait;
    for (;;) {
      std::vector<std::string> jobs = Read(queue, ".bin");
      if (jobs.size() >= count || std::chrono::steady_clock::now() > end) return jobs;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  // Each .meta holds the backend's third to fifth arguments, which CUPS passes as title, copies
  // and options, one per line.
  std::vector<std::string> Options(const std::string& queue) const { return Read(queue, ".meta"); }

 private:
  std::vector<std::string> Read(const std::string& queue, const std::string& ext) const {
    std::vector<std::string> names, out;
    // The backend writes into a .tmp file and renames it to .bin only when done. A job still being
    // written is therefore never read as a job.
    for (const auto& e : std::filesystem::directory_iterator(dir_.File("out"))) {
      std::string n = e.path().filename().string();
      // rfind at position 0 is a prefix test, and extension() includes the dot, so ".bin" and
      // ".meta" select the two kinds of file.
      if (n.rfind(queue + "-job", 0) == 0 && e.path().extension() == ext) names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    for (const auto& n : names) {
      std::ifstream in(dir_.File("out/" + n), std::ios::binary);
      out.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    return out;
  }

  // posix_spawn does not search PATH, so argv[0] must be an absolute path. Children get this
  // process's environment, including the CUPS_SERVER set in Start. The result is the exit status,
  // or -1 when spawning fails or the child ends by a signal.
  static int Run(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid;
    if (::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Each early return leaves ready_ false with why_ set, and pid_ at -1, so the destructor does
  // nothing.
  void Start() {
    const std::string cupsd = "/usr/sbin/cupsd";
    if (::access(cupsd.c_str(), X_OK) != 0) {
      why_ = "cupsd is not installed";
      return;
    }
    if (::geteuid() != 0) {
      why_ = "the private cupsd needs root (its jobs run as user lp)";
      return;
    }
    struct group* lp = ::getgrnam("lp");
    if (!lp) {
      why_ = "no lp group";
      return;
    }
    const std::string d = dir_.Path();
    ::chmod(d.c_str(), 0755);
    for (const char* sub : {"etc", "etc/ppd", "etc/ssl"}) ::mkdir(dir_.File(sub).c_str(), 0755);
    for (const char* sub : {"spool", "cache", "state", "log", "run", "out"}) {
      ::mkdir(dir_.File(sub).c_str(), 0775);
      ::chown(dir_.File(sub).c_str(), 0, lp->gr_gid);
      ::chmod(dir_.File(sub).c_str(), 0775);
    }
    // Copies the system's CUPS server programs so the capture backend can sit beside them without
    // touching /usr/lib/cups; ServerBin below points at this copy.
    std::filesystem::copy("/usr/lib/cups", dir_.File("lib"),
                          std::filesystem::copy_options::recursive);
    // With no arguments the script prints a device line for discovery. Otherwise it copies the
    // file in $6, or standard input, into .tmp, writes .meta, and renames last.
    std::string backend = dir_.File("lib/backend/capture");
    std::ofstream(backend)
        << "#!/bin/sh\n"
           "if [ $# -eq 0 ]; then echo 'direct capture \"Unknown\" \"Capture backend\"'; exit 0; "
           "fi\n"
           "OUT="
        << d
        << "/out\n"
           "if [ -n \"$6\" ]; then cp \"$6\" \"$OUT/$PRINTER-job$1.tmp\"; "
           "else cat > \"$OUT/$PRINTER-job$1.tmp\"; fi\n"
           "printf '%s\\n%s\\n%s\\n' \"$3\" \"$4\" \"$5\" > \"$OUT/$PRINTER-job$1.meta\"\n"
           "mv \"$OUT/$PRINTER-job$1.tmp\" \"$OUT/$PRINTER-job$1.bin\"\n";
    ::chmod(backend.c_str(), 0755);
    // The daemon listens only on a Unix socket in run/, and / and /admin allow everyone, so
    // lpadmin works without authentication.
    std::ofstream(dir_.File("etc/cupsd.conf"))
        << "Listen " << d << "/run/cups.sock\nWebInterface No\nDefaultAuthType None\n"
        << "LogLevel warn\n<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
        << "<Location /admin>\nOrder allow,deny\nAllow all\n</Location>\n"
        << "<Policy default>\n<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n";
    // Moves every path the daemon uses into the temporary folder, and runs jobs as user and group
    // lp.
    std::ofstream(dir_.File("etc/cups-files.conf"))
        << "ServerRoot " << d << "/etc\nRequestRoot " << d << "/spool\nCacheDir " << d
        << "/cache\nStateDir " << d << "/state\nAccessLog " << d << "/log/access_log\n"
        << "ErrorLog " << d << "/log/error_log\nPageLog " << d << "/log/page_log\n"
        << "ServerBin " << d << "/lib\nUser lp\nGroup lp\nSystemGroup root\nSandboxing Relaxed\n";

    std::string conf = dir_.File("etc/cupsd.conf"), files = dir_.File("etc/cups-files.conf");
    // -f keeps cupsd in the foreground, so pid_ is the daemon itself and the destructor's SIGTERM
    // reaches it.
    std::vector<std::string> argv{cupsd, "-f", "-c", conf, "-s", files};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    if (::posix_spawn(&pid_, cupsd.c_str(), nullptr, nullptr, args.data(), environ) != 0) {
      why_ = "cupsd did not start";
      pid_ = -1;
      return;
    }
    std::string socket = dir_.File("run/cups.sock");
    ::setenv("CUPS_SERVER", socket.c_str(), 1);
    // Waits up to 100 × 20 ms = 2 s for the socket. CUPS_SERVER is set before this wait, even when
    // the socket never comes.
    for (int i = 0; i < 100 && ::access(socket.c_str(), F_OK) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ready_ = ::access(socket.c_str(), F_OK) == 0;
    if (!ready_) why_ = "cupsd made no socket";
  }

  // Members are destroyed after the destructor body, so the daemon is already stopped when dir_
  // goes.
  TempFolder dir_;
  pid_t pid_ = -1;
  bool ready_ = false;
  std::string why_;
};

}  // namespace tiskalo::test
