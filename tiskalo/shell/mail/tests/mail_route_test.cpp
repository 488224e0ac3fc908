// mail_route_test.cpp - e-mail through the job pass: what is sent, what is
// kept, what the run's status says; and the real route of "/EMAIL" from the
// real tiskal through msmtp to a local SMTP server.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "tiskalo/engine/pdf/pdf_job.h"
#include "tiskalo/engine/render/tests/sample_report.h"
#include "tiskalo/shell/mail/address.h"
#include "tiskalo/shell/mail/mailer.h"
#include "tiskalo/shell/mail/tests/mail_fakes.h"
#include "tiskalo/shell/startup.h"

namespace tiskalo::test {
namespace {

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  // The previous value, if any, is kept so the destructor can restore it. `name` is stored as a
  // pointer and must outlive the object.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  // Restores the old value, or removes the variable when it had none before.
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The bridge's exit status and everything it wrote to standard error.
struct BridgeRun {
  int status;
  std::string messages;
};

// One start of the bridge in this process, with the recording renderer for
// the documents and the mailer with `settings` for the mail.
BridgeRun RunBridge(const TempFolder& dir, const std::vector<std::string>& args, const mail::MailSettings& settings) {
  // Runs RunTiskal in this process. Documents go to the recording renderer and mail to a real
  // MailJobRenderer built from `settings`. The sleeper does nothing, so waits in the run cost no
  // time.
  shell::FakeInstanceSignals signals;
  RecordingRenderer documents;
  mail::MailJobRenderer renderer(documents, settings);
  shell::StartupEnvironment env;
  env.programPath = dir.File("tiskal");
  env.settingsPath = dir.File("settings.ini");
  env.signals = &signals;
  env.renderer = &renderer;
  env.sleeper = [](std::chrono::milliseconds) {};
  ::testing::internal::CaptureStderr();
  const int status = shell::RunTiskal(args, env);
  return {status, ::testing::internal::GetCapturedStderr()};
}

// Every test runs with the temporary folder as its working folder, so the ".\Tiskalo.ini" a test
// writes there is the one found. XDG_RUNTIME_DIR points at "run", the private folder whose
// contents the tests check.
class MailRoute : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir.File("run"));
    std::filesystem::create_directory(dir.File("PDF"));
    input = dir.Write("PDF/Ponuda", "PONUDA 7\r\n\f");
    old = std::filesystem::current_path();
    // The old working folder is saved first so TearDown can go back to it.
    std::filesystem::current_path(dir.Path());
  }
  void TearDown() override { std::filesystem::current_path(old); }
  // Lists every file and folder under "run", at any depth.
  std::vector<std::string> PrivateFiles() const {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.File("run")))
      files.push_back(e.path().string());
    return files;
  }

  TempFolder dir;
  std::string input;
  std::filesystem::path old;
  // Declared after `dir`, so the variable is set once the folder exists and restored before the
  // folder goes.
  ScopedEnv runtime{"XDG_RUNTIME_DIR", dir.File("run")};
};

// After a successful send, the PDF written for the mail is gone from the private folder and was
// never written beside the input. The input itself stays.
TEST_F(MailRoute, SentOutputIsDeletedAndTheInputStays) {
  mail::MailSettings settings;
  settings.sendmail = RecordingProgram(dir, "sendmail");
  BridgeRun r = RunBridge(dir, {"/PDF", "/EMAIL'a@b.hr\\Ponuda 7'", input}, settings);
  EXPECT_EQ(r.status, 0) << r.messages;
  EXPECT_NE(ReadAll(dir.File("sendmail.in")).find("filename=\"Ponuda.PDF\""), std::string::npos);
  EXPECT_TRUE(PrivateFiles().empty());
  EXPECT_TRUE(std::filesystem::exists(input));
  EXPECT_FALSE(std::filesystem::exists(dir.File("PDF/Ponuda.PDF")));  // never beside the input
}

// In both cases the mail is not sent: a sendmail that exits with 69, and one that sleeps for 30 s.
// The time-out is 1 s. Each case must end with status 1, name the reason, and keep the PDF in a
// folder that only the owner can open (0700).
TEST_F(MailRoute, OutputThatWasNotSentIsKeptAndTheRunFails) {
  struct Case {
    const char* name;
    std::string program;
    const char* why;
  } cases[] = {
      {"refused", RecordingProgram(dir, "odbija", 69), "Error: 69"},
      {"hangs", WriteScript(dir, "visi", "exec sleep 30\n"), "did not end within 1 s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mail::MailSettings settings;
    settings.sendmail = c.program;
    settings.timeout = std::chrono::seconds(1);
    const auto start = std::chrono::steady_clock::now();
    BridgeRun r = RunBridge(dir, {"/PDF", "/EMAIL'a@b.hr'", "/DEL", input}, settings);
    // The 6 s bound shows the hanging program was ended by the time-out, not waited out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.messages.find(c.why), std::string::npos) << r.messages;
    const auto kept = r.messages.find("it is kept in ");
    ASSERT_NE(kept, std::string::npos) << r.messages;
    // The kept path is the rest of the line after "it is kept in ", which is 14 characters long.
    const std::string where = r.messages.substr(kept + 14, r.messages.find('\n', kept) - kept - 14);
    EXPECT_EQ(ReadAll(where), "%PDF-1.4\n");
    EXPECT_EQ(::access(std::filesystem::path(where).parent_path().c_str(), W_OK), 0);
    struct stat st{};
    ::stat(std::filesystem::path(where).parent_path().c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The kept folder is removed and the input written again, so the next case starts from the
    // same files.
    std::filesystem::remove_all(std::filesystem::path(where).parent_path());
    dir.Write("PDF/Ponuda", "PONUDA 7\r\n\f");
  }
}

// Attach1 names a file outside the attachment folder. The whole message is refused, and sendmail
// is never started, so it records no arguments.
TEST_F(MailRoute, RefusedAttachmentSendsNothing) {
  dir.Write("Tiskalo.ini", "[EMAIL]\nAttach1=/etc/passwd\n");
  mail::MailSettings settings;
  settings.sendmail = RecordingProgram(dir, "sendmail");
  settings.attachmentFolder = dir.File("PDF");
  BridgeRun r = RunBridge(dir, {"/PDF", "/EMAIL'a@b.hr'", input}, settings);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.messages.find("Attachment refused, nothing sent: /etc/passwd"), std::string::npos) << r.messages;
  EXPECT_FALSE(std::filesystem::exists(dir.File("sendmail.args")));
}

// A mail-only switch has no document of its own to send. This holds both with the default settings
// file and with an .ini named on the command line. Neither sendmail nor the SMTP sender may start.
TEST_F(MailRoute, MailOnlyJobWithoutAFileOfItsOwnIsAnError) {
  dir.Write("Tiskalo.ini", "[EMAIL]\nTo=a@b.hr\n");
  mail::MailSettings settings;
  settings.sendmail = RecordingProgram(dir, "sendmail");
  settings.smtpSender = RecordingProgram(dir, "Tiskalo.SMTP");
  // The default settings file, and one named on the command line.
  dir.Write("posebno.ini", "[EMAIL]\nTo=a@b.hr\n");
  for (std::vector<std::string> args : {std::vector<std::string>{"/EMAILP'a@b.hr'"}, {"/SMTPP'a@b.hr'", "posebno.ini"}}) {
    SCOPED_TRACE(args[0]);
    BridgeRun r = RunBridge(dir, args, settings);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.messages.find("Nothing to send"), std::string::npos) << r.messages;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("sendmail.args")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("Tiskalo.SMTP.args")));
}

TEST_F(MailRoute, MailClientGetsAnArgumentVector) {
  std::filesystem::create_directory(dir.File("bin"));
  TempFolder bin;
  RecordingProgram(bin, "xdg-email");
  ScopedEnv path("PATH", bin.Path() + ":" + std::getenv("PATH"));
  // No settings are given, so mail goes through the xdg-email found first on the prepended PATH.
  // The subject carries quotes, "&" and "$(x)", which must arrive as they are.
  BridgeRun r = RunBridge(dir, {"/PDF", "/EMLUI'Ana <ana@firma.hr>; ivo@firma.hr\\Ponuda; \"7\" & $(x)'", input}, {});
  EXPECT_EQ(r.status, 0) << r.messages;
  const auto args = RecordedArgs(bin, "xdg-email");
  // Seven arguments: the three option words and subject, "--attach" and its file, and the two
  // addresses without their display names.
  ASSERT_EQ(args.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 3),
            (std::vector<std::string>{"--utf8", "--subject", "Ponuda; \"7\" & $(x)"}));
  EXPECT_EQ(args[3], "--attach");
  EXPECT_EQ(std::filesystem::path(args[4]).filename(), "Ponuda.PDF");
  EXPECT_EQ(ReadAll(args[4]), "%PDF-1.4\n");  // still there for the mail client to read
  EXPECT_EQ(std::vector<std::string>(args.begin() + 5, args.end()),
            (std::vector<std::string>{"ana@firma.hr", "ivo@firma.hr"}));

  // The compose window gets only checked recipients.
  std::filesystem::remove(bin.File("xdg-email.args"));
  // A recipient joined to another by a colon is refused, and the compose window is never started.
  r = RunBridge(dir, {"/PDF", "/EMLUI'kupac@primjer.hr:drugi@primjer.example\\Ponuda'",
                      dir.Write("PDF/Ponuda8", "PONUDA 8\r\n\f")},
                {});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.messages.find("E-mail address refused, nothing sent: kupac@primjer.hr:drugi@primjer.example"),
            std::string::npos)
      << r.messages;
  EXPECT_FALSE(std::filesystem::exists(bin.File("xdg-email.args")));
}

TEST_F(MailRoute, RtfOpensInTheWordProcessorAndPrintsThroughLibreOffice) {
  TempFolder bin;
  RecordingProgram(bin, "soffice");
  ScopedEnv path("PATH", bin.Path() + ":" + std::getenv("PATH"));
  mail::MailSettings settings;
  settings.wordProcessor = RecordingProgram(bin, "pisac");
  BridgeRun r = RunBridge(dir, {"/RTF", input}, settings);
  EXPECT_EQ(r.status, 0) << r.messages;
  // The word processor is polled for up to 100 × 50 ms = 5 s, because its recorded arguments may
  // appear only after the run has returned.
  for (int i = 0; i < 100 && !std::filesystem::exists(bin.File("pisac.args")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(RecordedArgs(bin, "pisac"), (std::vector<std::string>{dir.File("PDF/Ponuda.RTF")}));

  // The print variant hands the file and the printer chosen by /SEL to soffice in headless mode.
  r = RunBridge(dir, {"/RTP", "/SEL'Kyocera'", dir.Write("PDF/Racun", "R\r\n")}, settings);
  EXPECT_EQ(r.status, 0) << r.messages;
  EXPECT_EQ(RecordedArgs(bin, "soffice"),
            (std::vector<std::string>{"--headless", "--pt", "Kyocera", dir.File("PDF/Racun.RTF")}));
}

// ---- the real route -------------------------------------------------------------

// Runs a program with an environment of its own, its standard error into
// `errors` when given; returns its exit status.
int RunWithEnv(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& cwd,
               const std::string& errors = "") {
  // In the child, a failed chdir or stderr redirection exits with 126 and a failed execve with
  // 127. execve does no PATH search, so argv[0] must be a full path, and only `env` is passed on.
  // A child killed by a signal gives -1.
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    if (!errors.empty()) {
      const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd < 0 || ::dup2(fd, 2) < 0) ::_exit(126);
    }
    std::vector<char*> a, e;
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    for (const auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    e.push_back(nullptr);
    ::execve(a[0], a.data(), e.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A local SMTP server (python3-aiosmtpd) writing each message it receives
// as received.<n>.eml, with its envelope recipients in received.<n>.rcpt.
class SmtpServer {
 public:
  // The script binds port 0 to get a free port, starts the server there and writes the port to
  // "received.port". Messages are numbered from 1. The .eml file is written before the .rcpt file,
  // so a present .rcpt file means the message is complete.
  explicit SmtpServer(const TempFolder& dir) : dir_(dir) {
    const std::string script = dir.Write("smtp.py",
        "import socket, sys, time\n"
        "from aiosmtpd.controller import Controller\n"
        "count = [0]\n"
        "class Handler:\n"
        "    async def handle_DATA(self, server, session, envelope):\n"
        "        count[0] += 1\n"
        "        base = '%s.%d' % (sys.argv[1], count[0])\n"
        "        open(base + '.eml', 'wb').write(envelope.content)\n"
        "        open(base + '.rcpt', 'w').write(' '.join(envelope.rcpt_tos))\n"
        "        return '250 OK'\n"
        "s = socket.socket(); s.bind(('127.0.0.1', 0)); port = s.getsockname()[1]; s.close()\n"
        "c = Controller(Handler(), hostname='127.0.0.1', port=port); c.start()\n"
        "open(sys.argv[1] + '.port', 'w').write(str(port))\n"
        "time.sleep(300)\n");
    pid_ = ::fork();
    if (pid_ == 0) {
      const std::string out = dir.File("received");
      ::execl("/usr/bin/python3", "python3", script.c_str(), out.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // The port file is polled for up to 200 × 50 ms = 10 s. An empty port means the server did not
    // start, and SetUp stops the test on that.
    for (int i = 0; i < 200 && port_.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      port_ = ReadAll(dir.File("received.port"));
    }
  }
  // The server process is ended and reaped so it does not outlive the test.
  ~SmtpServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& port() const { return port_; }
  // How many messages arrived so far.
  int Count() const {
    // Counts .rcpt files numbered from 1 up to the first one missing.
    int n = 0;
    while (std::filesystem::exists(Message(n + 1) + ".rcpt")) ++n;
    return n;
  }
  // Message n (from 1): its file; its envelope recipients.
  std::string Message(int n) const { return dir_.File("received." + std::to_string(n)); }
  std::string Recipients(int n) const { return ReadAll(Message(n) + ".rcpt"); }

 private:
  const TempFolder& dir_;
  pid_t pid_ = -1;
  std::string port_;
};

// The real tiskal with msmtp as its sendmail, delivering to a local server.
class MailRealRoute : public ::testing::Test {
 protected:
  // msmtp gets a .msmtprc in a private HOME: no authentication or TLS, the local server's port,
  // and a fixed From. The bridge's settings file under XDG_CONFIG_HOME makes msmtp its sendmail.
  void SetUp() override {
    ASSERT_EQ(::access("/usr/bin/msmtp", X_OK), 0) << "msmtp is needed (scripts/install-deps.sh)";
    ASSERT_FALSE(server.port().empty()) << "python3-aiosmtpd is needed (scripts/install-deps.sh)";
    std::filesystem::create_directories(dir.File("home"));
    const std::string rc = dir.Write("home/.msmtprc", "defaults\nauth off\ntls off\naccount default\nhost 127.0.0.1\nport " +
                                                          server.port() + "\nfrom tiskalo@firma.hr\n");
    ::chmod(rc.c_str(), 0600);
    std::filesystem::create_directories(dir.File("config/tiskalo"));
    dir.Write("config/tiskalo/settings.ini", "[Options]\nSendmail=/usr/bin/msmtp\n");
    std::filesystem::create_directories(dir.File("run"));
    std::filesystem::create_directories(dir.File("mail"));
    std::filesystem::create_directories(dir.File("plain"));
  }
  int Tiskal(const std::vector<std::string>& args) {
    // ZOLT_BINARY_DIR is given at build time and leads to the built tiskal program.
    std::vector<std::string> argv{std::string(ZOLT_BINARY_DIR) + "/bin/tiskal"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunWithEnv(argv, env, dir.Path(), dir.File("stderr.txt"));
  }
  std::string Errors() { return ReadAll(dir.File("stderr.txt")); }

  TempFolder dir;
  // Declared after `dir`, so it is built with the folder already in place.
  SmtpServer server{dir};
  // The program sees only these variables. HOME and XDG_CONFIG_HOME lead it to the files SetUp
  // writes, and PATH is kept to the system folders.
  const std::vector<std::string> env = {"HOME=" + dir.File("home"), "XDG_CONFIG_HOME=" + dir.File("config"),
                                        "XDG_RUNTIME_DIR=" + dir.File("run"), "PATH=/usr/bin:/bin"};
};

// The mailed PDF must equal the one written by /S from the same report, in size and SHA-256. The
// display name and the subject must read back with their Croatian letters. The envelope must hold
// both addresses, and no PDF may be left beside the mailed input or in the private folder.
TEST_F(MailRealRoute, ReportReachesTheSmtpServerThroughSendmail) {
  const std::string report = SampleReport(2);
  dir.Write("mail/Racun", report);
  dir.Write("plain/Racun", report);
  EXPECT_EQ(Tiskal({"/PDF", "/EMAIL'Ana Šimić <ana@firma.hr>;ivo@firma.hr\\Račun br. 7 Šibenik đ'", "mail/Racun"}), 0)
      << Errors();
  // The same report written as a file: the mailed PDF must be this one.
  EXPECT_EQ(Tiskal({"/PDF", "/S", "plain/Racun"}), 0) << Errors();
  ASSERT_TRUE(std::filesystem::exists(dir.File("plain/Racun.PDF")));
  ASSERT_EQ(server.Count(), 1);
  const std::string parsed = ParseWithPython(server.Message(1) + ".eml");
  EXPECT_NE(parsed.find("to: Ana Šimić <ana@firma.hr>, ivo@firma.hr"), std::string::npos) << parsed;
  EXPECT_NE(parsed.find("subject: Račun br. 7 Šibenik đ"), std::string::npos) << parsed;
  const auto pdfSize = std::filesystem::file_size(dir.File("plain/Racun.PDF"));
  EXPECT_NE(parsed.find("attachment: Racun.PDF application/pdf " + std::to_string(pdfSize) + " " +
                        Sha256(dir.File("plain/Racun.PDF"))),
            std::string::npos)
      << parsed;
  EXPECT_EQ(server.Recipients(1), "ana@firma.hr ivo@firma.hr");
  EXPECT_FALSE(std::filesystem::exists(dir.File("mail/Racun.PDF")));
  EXPECT_TRUE(std::filesystem::is_empty(dir.File("run")));
}

// Every recipient text, given by the switch and by the [EMAIL] section's To,
// through the real program: a plain mailbox (or a list of them) is mailed to
// exactly those addresses; anything else is refused with status 1, named in
// the message, and nothing reaches the server.
TEST_F(MailRealRoute, RecipientsAreCheckedBeforeAnythingIsSent) {
  // "300 characters" is 289 letters plus the 11 of "@primjer.hr"; the NUL row is 16 + 1 + 21 = 38
  // bytes.
  dir.Write("mail/Racun", SampleReport(1));
  struct Row {
    const char* what;
    std::string text;
    std::string delivered;  // envelope recipients; empty: refused
    std::string to;         // the To header as read back
  } rows[] = {
      {"good", "kupac@primjer.hr", "kupac@primjer.hr", "kupac@primjer.hr"},
      {"good with a name", "Kupac d.o.o. <kupac@primjer.hr>", "kupac@primjer.hr",
       "\"Kupac d.o.o.\" <kupac@primjer.hr>"},
      {"list with the separator", "kupac@primjer.hr; Ured <ured@primjer.hr>", "kupac@primjer.hr ured@primjer.hr",
       "kupac@primjer.hr, Ured <ured@primjer.hr>"},
      {"non-ASCII name", "Šime Čolić-Đurđević <sime@primjer.hr>", "sime@primjer.hr",
       "Šime Čolić-Đurđević <sime@primjer.hr>"},
      {"colon", "kupac@primjer.hr:drugi@primjer.example", "", ""},
      {"semicolon in a quoted local part", "\"kupac@primjer.hr;drugi\"@primjer.example", "", ""},
      {"semicolon inside the brackets", "Kupac <kupac@primjer.hr;drugi@primjer.example>", "", ""},
      {"group", "Kupci: kupac@primjer.hr, drugi@primjer.example;", "", ""},
      {"blank and Bcc:", "kupac@primjer.hr Bcc: drugi@primjer.example", "", ""},
      {"CR", "kupac@primjer.hr\rBcc: drugi@primjer.example", "", ""},
      {"LF", "kupac@primjer.hr\nBcc: drugi@primjer.example", "", ""},
      {"NUL", std::string("kupac@primjer.hr\0drugi@primjer.example", 38), "", ""},
      {"300 characters", std::string(289, 'k') + "@primjer.hr", "", ""},
  };
  for (const auto& row : rows) {
    // Each row is tried once in the /EMAIL switch and once as the [EMAIL] To line.
    for (bool bySwitch : {true, false}) {
      // A NUL cannot stand in an argument, nor a line break in a settings line.
      if ((bySwitch && row.text.find('\0') != std::string::npos) ||
          (!bySwitch && row.text.find('\n') != std::string::npos))
        continue;
      SCOPED_TRACE(std::string(row.what) + (bySwitch ? ", by the switch" : ", by [EMAIL] To"));
      // The previous pass's settings file is removed, so its To cannot add to this run.
      std::filesystem::remove(dir.File("Tiskalo.ini"));
      std::string mailSwitch = "/EMAIL'" + row.text + "\\Račun 7'";
      if (!bySwitch) {
        dir.Write("Tiskalo.ini", "[EMAIL]\nTo=" + row.text + "\n");
        // An empty address part leaves only the subject in the switch, so the recipients come from
        // To alone.
        mailSwitch = "/EMAIL'\\Račun 7'";
      }
      const int before = server.Count();
      const int status = Tiskal({"/PDF", mailSwitch, "mail/Racun"});
      const std::string errors = Errors();
      if (row.delivered.empty()) {
        EXPECT_EQ(status, 1) << errors;
        // The first piece is the refused one.
        const std::string named = mail::Visible(row.text.substr(0, row.text.find_first_of(",;"))).substr(0, 40);
        EXPECT_NE(errors.find("E-mail address refused, nothing sent: " + named), std::string::npos) << errors;
        // The server count is unchanged, showing that nothing reached it.
        EXPECT_EQ(server.Count(), before) << "nothing was to be sent";
        continue;
      }
      EXPECT_EQ(status, 0) << errors;
      ASSERT_EQ(server.Count(), before + 1) << errors;
      EXPECT_EQ(server.Recipients(before + 1), row.delivered);
      const std::string parsed = ParseWithPython(server.Message(before + 1) + ".eml");
      // The To header as the parser reads it back: an ASCII name with a dot comes back quoted.
      EXPECT_NE(parsed.find("to: " + row.to + "\n"), std::string::npos) << parsed;
      // "None" is what the parser prints when the message has no Cc header.
      EXPECT_NE(parsed.find("cc: None\n"), std::string::npos) << parsed;
    }
  }
}

}  // namespace
}  // namespace tiskalo::test
