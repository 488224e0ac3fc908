// process_test.cpp - command words, the real runner on small system
// programs, and the recording fake.
#include "zolt/core/platform/os/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace os = zolt::platform::os;
namespace fs = std::filesystem;
using Words = std::vector<std::string>;
using Outcome = os::RunResult::Outcome;

namespace {

// Words split on runs of spaces and tabs. A single or double quote groups spaces into one word and
// is kept in it. A quote inside a word continues that word, an unclosed quote runs to the end of
// the line, and empty quotes make a word of their own.
TEST(ProcessWords, SplitTable) {
  struct Case {
    std::string in;
    Words out;
  };
  const Case cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"a b", {"a", "b"}},
      {"  a    b  ", {"a", "b"}},
      {"a\tb", {"a", "b"}},
      {"tiskal /RAW /F'Lucida Console' 1734.dok", {"tiskal", "/RAW", "/F'Lucida Console'", "1734.dok"}},
      {"\"C:\\Program Files\\x.exe\" arg", {"\"C:\\Program Files\\x.exe\"", "arg"}},
      {"'say \"hi there\"' x", {"'say \"hi there\"'", "x"}},
      {"a\"b c\"d e", {"a\"b c\"d", "e"}},
      {"a 'b  c", {"a", "'b  c"}},
      {"\"\" x", {"\"\"", "x"}},
  };
  // The brackets make whitespace-only inputs visible in a failure message.
  for (const auto& c : cases) EXPECT_EQ(os::splitCommandWords(c.in), c.out) << "[" << c.in << "]";
}

// A trailing ">nul" in any case, with or without spaces around '>', is removed and sets
// discardOutput. It is not recognised inside quotes, and ">null" stays part of the word.
TEST(ProcessWords, NulRedirection) {
  struct Case {
    std::string in;
    Words words;
    bool discard;
  };
  const Case cases[] = {
      {"tiskal /RAW 1734.852>nul", {"tiskal", "/RAW", "1734.852"}, true},
      {"tiskal 1734.dok >NUL", {"tiskal", "1734.dok"}, true},
      {"tiskal 1734.dok > Nul", {"tiskal", "1734.dok"}, true},
      {"tiskal '1734 x.dok'>nul", {"tiskal", "'1734 x.dok'"}, true},
      {"tiskal 'x>nul'", {"tiskal", "'x>nul'"}, false},
      {"tiskal x>null", {"tiskal", "x>null"}, false},
      {"tiskal x", {"tiskal", "x"}, false},
  };
  for (const auto& c : cases) {
    const os::CommandLine line = os::parseCommandLine(c.in);
    EXPECT_EQ(line.words, c.words) << c.in;
    EXPECT_EQ(line.discardOutput, c.discard) << c.in;
  }
}

// Redirects this process's standard output to a file while alive.
class CaptureStdout {
 public:
  // Pending stdio output is flushed first so that it does not land in the capture file. The
  // original stdout is saved with dup, and dup2 points descriptor 1 at the file, where child
  // processes inherit it.
  CaptureStdout() : path_(fs::temp_directory_path().string() + "/zolt-out-XXXXXX") {
    fflush(stdout);
    fd_ = ::mkstemp(path_.data());
    saved_ = ::dup(STDOUT_FILENO);
    ::dup2(fd_, STDOUT_FILENO);
  }
  std::string finish() {
    // Flushing before the restore sends this process's buffered output into the file rather than
    // to the real stdout.
    fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    ::close(fd_);
    std::ifstream in(path_);
    std::stringstream s;
    s << in.rdbuf();
    ::unlink(path_.c_str());
    return s.str();
  }

 private:
  // The name starts as a mkstemp template and holds the real file name once the constructor has
  // run.
  std::string path_;
  int fd_ = -1;
  // Duplicate of the original stdout, used by finish() to restore it.
  int saved_ = -1;
};

// `code` holds the exit status for Exited, the signal number for Signalled and an errno value for
// NotStarted. Quotes around a program name are removed, and an empty argument list gives EINVAL.
TEST(ProcessRunnerSystem, ExitStatusesAndStartFailures) {
  os::SystemProcessRunner runner;
  struct Case {
    Words argv;
    Outcome outcome;
    int code;
  };
  const Case cases[] = {
      {{"/bin/true"}, Outcome::Exited, 0},
      {{"/bin/false"}, Outcome::Exited, 1},
      {{"true"}, Outcome::Exited, 0},  // found on PATH
      {{"'/bin/true'"}, Outcome::Exited, 0},
      {{"/bin/sh", "-c", "exit 3"}, Outcome::Exited, 3},
      {{"/bin/sh", "-c", "kill -TERM $$"}, Outcome::Signalled, SIGTERM},
      {{"zolt-no-such-program"}, Outcome::NotStarted, ENOENT},
      {{"/nonexistent/prog"}, Outcome::NotStarted, ENOENT},
      {{}, Outcome::NotStarted, EINVAL},
  };
  for (const auto& c : cases) {
    const os::RunResult r = runner.run(c.argv, {});
    EXPECT_EQ(r.outcome, c.outcome) << (c.argv.empty() ? "" : c.argv[0]);
    EXPECT_EQ(r.code, c.code) << (c.argv.empty() ? "" : c.argv[0]);
  }
  // succeeded() needs an exit with status 0; started() is false only for NotStarted.
  EXPECT_TRUE(runner.run({"/bin/true"}, {}).succeeded());
  EXPECT_FALSE(runner.run({"/bin/false"}, {}).succeeded());
  EXPECT_FALSE(runner.run({"zolt-no-such-program"}, {}).started());
}

TEST(ProcessRunnerSystem, ChildGetsOnlyStandardStreamsAndDefaultSignals) {
  // Opened without O_CLOEXEC, so only the runner itself can keep it out of the child.
  const int fd = ::open("/dev/null", O_RDONLY);  // no close-on-exec
  // A descriptor of 3 or more keeps the probe from testing stdin, stdout or stderr.
  ASSERT_GE(fd, 3);
  // The shell succeeds only if the descriptor number is absent from its /proc/self/fd.
  const std::string probe = "[ ! -e /proc/self/fd/" + std::to_string(fd) + " ]";
  EXPECT_TRUE(os::SystemProcessRunner().run({"/bin/sh", "-c", probe}, {}).succeeded());
  ::close(fd);

  // An ignored SIGTERM in the parent is not passed on.
  auto previous = std::signal(SIGTERM, SIG_IGN);
  // An ignored signal stays ignored across exec, so a Signalled result shows that the runner reset
  // SIGTERM to its default in the child.
  const os::RunResult r = os::SystemProcessRunner().run({"/bin/sh", "-c", "kill -TERM $$"}, {});
  std::signal(SIGTERM, previous);
  EXPECT_EQ(r.outcome, Outcome::Signalled);
}

TEST(ProcessRunnerSystem, ArgumentsArriveAsWordsWithQuotes) {
  CaptureStdout capture;
  // printf repeats "%s|" for each argument. Double spaces collapse, and the quotes reach the
  // program as characters, so no shell strips them.
  const os::RunResult r = os::runCommand("printf %s| /F'Lucida Console'  \"a b\" x");
  const std::string out = capture.finish();
  EXPECT_TRUE(r.succeeded());
  EXPECT_EQ(out, "/F'Lucida Console'|\"a b\"|x|");
}

TEST(ProcessRunnerSystem, DiscardsStandardOutput) {
  CaptureStdout capture;
  EXPECT_TRUE(os::runCommand("echo kept").succeeded());
  EXPECT_TRUE(os::runCommand("echo dropped>nul").succeeded());
  // Discarding by option works the same as ">nul" in the text; only "kept" reaches the capture.
  EXPECT_TRUE(os::runCommand("echo dropped too", {.discardOutput = true}).succeeded());
  EXPECT_EQ(capture.finish(), "kept\n");
}

// findProgram searches the working folder, drops a ".exe" suffix in any case, and returns "./name"
// for a program found there. A name given with a folder keeps that folder.
TEST(ProcessRunnerSystem, LooksUpWorkingFolderAndDropsExe) {
  std::string dir = fs::temp_directory_path().string() + "/zolt-prog-XXXXXX";
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  fs::create_symlink("/bin/true", dir + "/zolt-test-prog");
  const fs::path saved = fs::current_path();
  fs::current_path(dir);
  EXPECT_EQ(os::findProgram("zolt-test-prog"), "./zolt-test-prog");
  EXPECT_EQ(os::findProgram("zolt-test-prog.EXE"), "./zolt-test-prog");
  EXPECT_EQ(os::findProgram(dir + "/zolt-test-prog.exe"), dir + "/zolt-test-prog");
  // The same look-up applies inside runCommand, together with the removal of ">nul".
  EXPECT_TRUE(os::runCommand("zolt-test-prog.exe /RAW x.dok>nul").succeeded());
  // With ".exe" removed nothing is left, so no program is found.
  EXPECT_EQ(os::findProgram(".exe"), "");
  // Not executable: not found; executable but no program: not started either.
  std::ofstream(dir + "/plain") << "text";
  fs::permissions(dir + "/plain", fs::perms::owner_read | fs::perms::owner_write);
  // A file without the execute bit is not found, so the result is ENOENT.
  EXPECT_EQ(os::runCommand("./plain").code, ENOENT);
  std::ofstream(dir + "/garbage") << "\x01\x02 not a program";
  fs::permissions(dir + "/garbage", fs::perms::owner_all);
  // The file is executable but its bytes are no program, so exec fails with ENOEXEC and the run
  // counts as not started.
  const os::RunResult garbage = os::runCommand("./garbage");
  EXPECT_EQ(garbage.outcome, Outcome::NotStarted);
  EXPECT_EQ(garbage.code, ENOEXEC);
  fs::current_path(saved);
  fs::remove_all(dir);
}

TEST(ProcessRunnerFake, RecordsArgumentVectorsAndReturnsScript) {
  os::RecordingProcessRunner fake;
  // Scripted results are returned in order, one per call; once they are used up, a successful exit
  // is returned.
  fake.script(os::RunResult::exited(2));
  fake.script(os::RunResult::notStarted(ENOENT));
  {
    // The fake serves runCommand only while this object lives; leaving the block restores the
    // previous runner.
    os::ScopedProcessRunner scope(fake);
    EXPECT_EQ(os::runCommand("tiskal.exe /RAW  /F'Lucida Console' 1734.852>nul").code, 2);
    EXPECT_FALSE(os::runCommand("notepad 1734.dok").started());
    EXPECT_TRUE(os::runCommand("x").succeeded());  // script used up: the default
    // A whitespace-only command fails with EINVAL before the runner, so only three calls are
    // recorded.
    EXPECT_EQ(os::runCommand("   ").code, EINVAL);  // never reaches the runner
  }
  ASSERT_EQ(fake.calls().size(), 3u);
  EXPECT_EQ(fake.calls()[0].argv, (Words{"tiskal.exe", "/RAW", "/F'Lucida Console'", "1734.852"}));
  EXPECT_TRUE(fake.calls()[0].options.discardOutput);
  EXPECT_EQ(fake.calls()[1].argv, (Words{"notepad", "1734.dok"}));
  EXPECT_FALSE(fake.calls()[1].options.discardOutput);
  // The scope restored the system runner.
  EXPECT_NE(&os::currentProcessRunner(), &fake);
  // The real runner is back in use, so the fake's call count stays at three.
  EXPECT_TRUE(os::runCommand("/bin/true").succeeded());
  EXPECT_EQ(fake.calls().size(), 3u);
}

}  // namespace
