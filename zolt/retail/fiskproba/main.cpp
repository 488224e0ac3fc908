// fiskproba - a stand-in for the fiscalisation program, for tests and the
// demo. It watches an exchange folder for "REQUEST.TXT", checks each request,
// keeps a numbered copy with a verdict in its log folder (fiskproba.log:
// "0007 ok; answer ok; receipt 12; JIR <jir>", the receipt's sequence number
// from the request and the JIR where the answer carried one) and answers it
// once with "RESPONSE.TXT". A request is taken by renaming it away, so a
// till that withdraws it first is never answered. A list of answers makes
// it misbehave on purpose.
//
//   fiskproba --watch DIR [--log LOGDIR] [ANSWER...]
//
// ANSWER: ok | delay=MS | silent | blank | jir-only | truncate=N | split=MS |
// late=MS | garbage | error | repeat | stop, one per request in turn, the
// last repeating; "stop" takes the request and ends the program unanswered. "error" answers with the text of a refused request
// ("GRESKA s003: Neispravan OIB"); "repeat" with the codes it gave last. A
// malformed request is answered blank. SIGTERM or SIGINT ends it; a second
// instance on the same folder refuses to start (exit status 3).
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "zolt/retail/fiscal/request.h"
#include "zolt/retail/fiskproba/answers.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zolt::retail::fiskproba::Answer;

namespace {

std::atomic<bool> g_stop{false};
void onSignal(int) { g_stop = true; }

// Sleeps in small steps so a SIGTERM is answered at once; false when stopped.
bool pause(std::chrono::milliseconds ms) {
  auto end = std::chrono::steady_clock::now() + ms;
  while (std::chrono::steady_clock::now() < end) {
    if (g_stop) return false;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
        5ms, end - std::chrono::steady_clock::now()));
  }
  return !g_stop;
}

// One instance per folder: an abstract socket named after the folder's real
// path, released by the kernel however the process ends.
int claimFolder(const fs::path& folder) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  std::string name = "zolt-fiskproba:" + std::to_string(std::hash<std::string>{}(fs::canonical(folder).string()));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path + 1, name.data(), name.size());
  auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Waits until the file's size has held still for 20 ms; false when it went.
bool settled(const fs::path& p) {
  std::error_code ec;
  auto last = fs::file_size(p, ec);
  if (ec) return false;
  auto since = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - since < 20ms) {
    if (!pause(5ms)) return false;
    auto size = fs::file_size(p, ec);
    if (ec) return false;
    if (size != last) {
      last = size;
      since = std::chrono::steady_clock::now();
    }
  }
  return true;
}

// Wakes the watch as soon as a file is placed in the folder (a rename or a
// file closed after writing), else after the poll interval.
class FolderEvents {
 public:
  explicit FolderEvents(const fs::path& folder) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0 && ::inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~FolderEvents() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderEvents(const FolderEvents&) = delete;
  FolderEvents& operator=(const FolderEvents&) = delete;
  void wait(std::chrono::milliseconds limit) {
    if (fd_ < 0) {
      pause(limit);
      return;
    }
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, int(limit.count())) > 0) {
      alignas(inotify_event) char buf[4096];
      while (::read(fd_, buf, sizeof buf) > 0) {
      }
    }
  }

 private:
  int fd_ = -1;
};

class Codes {
 public:
  Codes() : rng_(std::random_device{}()) {}
  std::string hex(int n) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < n; ++i) s += digits[rng_() % 16];
    return s;
  }
  std::string uuid() { return hex(8) + "-" + hex(4) + "-4" + hex(3) + "-a" + hex(3) + "-" + hex(12); }
  std::string bytes(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(rng_() % 256);
    // Never a JIR by chance: the first byte is no hexadecimal digit.
    s[0] = static_cast<char>(0x80 | (rng_() % 128));
    return s;
  }

 private:
  std::mt19937_64 rng_;
};

bool writeResponse(const fs::path& file, const std::string& bytes, std::size_t firstPart = 0,
                   std::chrono::milliseconds hold = 0ms) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = true;
  auto put = [&](std::string_view b) {
    while (ok && !b.empty()) {
      ssize_t n = ::write(fd, b.data(), b.size());
      if (n < 0) ok = errno == EINTR;
      else b.remove_prefix(static_cast<std::size_t>(n));
    }
  };
  if (firstPart > 0 && firstPart < bytes.size()) {
    put(std::string_view(bytes).substr(0, firstPart));
    pause(hold);  // the file stays open meanwhile
    put(std::string_view(bytes).substr(firstPart));
  } else {
    put(bytes);
  }
  ::close(fd);
  return ok;
}

std::string answerName(const Answer& a) {
  switch (a.kind) {
    case Answer::Kind::Ok: return "ok";
    case Answer::Kind::Delay: return "delay=" + std::to_string(a.value);
    case Answer::Kind::Silent: return "silent";
    case Answer::Kind::Blank: return "blank";
    case Answer::Kind::JirOnly: return "jir-only";
    case Answer::Kind::Truncate: return "truncate=" + std::to_string(a.value);
    case Answer::Kind::Split: return "split=" + std::to_string(a.value);
    case Answer::Kind::Late: return "late=" + std::to_string(a.value);
    case Answer::Kind::Garbage: return "garbage";
    case Answer::Kind::Error: return "error";
    case Answer::Kind::Repeat: return "repeat";
    case Answer::Kind::Stop: return "stop";
  }
  return "?";
}

// Whether an answer hands the till a complete JIR (a late one may come
// after the till gave up; it is written all the same).
bool carriesJir(const Answer& a) {
  switch (a.kind) {
    case Answer::Kind::Ok:
    case Answer::Kind::Delay:
    case Answer::Kind::Late:
    case Answer::Kind::Split:
    case Answer::Kind::Repeat:
    case Answer::Kind::JirOnly: return true;
    case Answer::Kind::Truncate: return a.value >= 36;
    default: return false;
  }
}

// The receipt's sequence number: the request's third line.
std::string receiptOf(const std::string& request) {
  std::size_t at = 0;
  for (int line = 0; line < 2 && at != std::string::npos; ++line) {
    at = request.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos) return "?";
  return request.substr(at, request.find_first_of("\r\n", at) - at);
}

int usage() {
  std::fprintf(stderr,
               "usage: fiskproba --watch DIR [--log LOGDIR] [ANSWER...]\n"
               "ANSWER: ok delay=MS silent blank jir-only truncate=N split=MS late=MS garbage error repeat stop\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path watch, log;
  std::vector<Answer> answers;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--watch" && i + 1 < argc) watch = argv[++i];
    else if (a == "--log" && i + 1 < argc) log = argv[++i];
    else if (auto parsed = zolt::retail::fiskproba::parseAnswer(a)) answers.push_back(*parsed);
    else {
      std::fprintf(stderr, "fiskproba: unknown argument %s\n", a.c_str());
      return usage();
    }
  }
  if (watch.empty()) return usage();
  std::error_code ec;
  if (!fs::is_directory(watch, ec)) {
    std::fprintf(stderr, "fiskproba: %s is not a folder\n", watch.c_str());
    return 2;
  }
  if (log.empty()) log = watch / "log";
  fs::create_directories(log, ec);
  if (ec) {
    std::fprintf(stderr, "fiskproba: cannot make the log folder %s: %s\n", log.c_str(), ec.message().c_str());
    return 2;
  }
  int claim = claimFolder(watch);
  if (claim < 0) {
    std::fprintf(stderr, "fiskproba: %s is already watched by another fiskproba\n", watch.c_str());
    return 3;
  }

  struct sigaction sa {};
  sa.sa_handler = onSignal;
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGINT, &sa, nullptr);

  const fs::path request = watch / "REQUEST.TXT", response = watch / "RESPONSE.TXT";
  std::ofstream verdicts(log / "fiskproba.log", std::ios::app);
  Codes codes;
  zolt::retail::fiscal::Codes last;  // the codes of the answer before
  std::size_t answered = 0;          // requests of this run, for the list of answers
  FolderEvents events(watch);
  // A log folder kept from an earlier run goes on with its numbers, so no
  // request copy is written over.
  std::size_t n = 0;
  for (const auto& e : fs::directory_iterator(log, ec)) {
    const std::string name = e.path().filename().string();
    if (name.size() == 16 && name.substr(4) == "-REQUEST.TXT") n = std::max<std::size_t>(n, std::stoul("0" + name.substr(0, 4)));
  }
  while (!g_stop) {
    if (!fs::exists(request, ec)) {
      events.wait(5ms);
      continue;
    }
    // A request renamed into place is whole when it is seen, and one of the
    // right form is taken at once; anything else may still be being written
    // by a program that does not rename, so it is judged once its size has
    // held still.
    if (zolt::retail::fiscal::checkRequest(readFile(request)) && !settled(request)) continue;
    // Taken by a rename: a request the till withdrew meanwhile is not there
    // to take, and each request is answered once.
    const fs::path taken = watch / ".fiskproba.taken";
    if (::rename(request.c_str(), taken.c_str()) != 0) continue;
    std::string bytes = readFile(taken);
    fs::remove(taken, ec);
    char number[16];
    std::snprintf(number, sizeof number, "%04zu", ++n);
    {
      std::ofstream copy(log / (std::string(number) + "-REQUEST.TXT"), std::ios::binary);
      copy << bytes;
    }
    Answer a = zolt::retail::fiskproba::answerFor(answers, answered++);
    auto problem = zolt::retail::fiscal::checkRequest(bytes);
    if (problem) a = Answer{Answer::Kind::Blank, 0};

    zolt::retail::fiscal::Codes c{codes.uuid(), codes.uuid(), codes.hex(32)};
    if (a.kind == Answer::Kind::Repeat && !last.jir.empty()) c = last;
    last = c;
    std::string full = zolt::retail::fiscal::formatResponse(c);
    // The verdict names the JIR of an answer that carries one whole, so the
    // log tells which receipts were fiscalised.
    std::string verdict = problem ? "malformed: " + *problem + "; answered blank" : "ok; answer " + answerName(a);
    if (!problem) verdict += "; receipt " + receiptOf(bytes);
    if (!problem && carriesJir(a)) verdict += "; JIR " + c.jir;
    verdicts << number << " " << verdict << "\n" << std::flush;
    if (a.kind == Answer::Kind::Stop) break;
    switch (a.kind) {
      case Answer::Kind::Ok: writeResponse(response, full); break;
      case Answer::Kind::Delay:
      case Answer::Kind::Late:
        if (pause(std::chrono::milliseconds(a.value))) writeResponse(response, full);
        break;
      case Answer::Kind::Silent: break;
      case Answer::Kind::Blank: writeResponse(response, std::string(106, ' ') + "\r\n"); break;
      case Answer::Kind::JirOnly: writeResponse(response, c.jir + "\r\n"); break;
      case Answer::Kind::Truncate:
        writeResponse(response, full.substr(0, static_cast<std::size_t>(a.value)));
        break;
      case Answer::Kind::Split: writeResponse(response, full, 20, std::chrono::milliseconds(a.value)); break;
      case Answer::Kind::Garbage: writeResponse(response, codes.bytes(150)); break;
      case Answer::Kind::Error: writeResponse(response, "GRESKA s003: Neispravan OIB\r\n"); break;
      case Answer::Kind::Repeat: writeResponse(response, full); break;
      case Answer::Kind::Stop: break;
    }
  }
  ::close(claim);
  return 0;
}
