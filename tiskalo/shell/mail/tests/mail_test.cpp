// mail_test.cpp - recipients, the [EMAIL] section, the MIME message and the
// three sending programs (recorded by stand-ins).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

#include "tiskalo/shell/mail/address.h"
#include "tiskalo/shell/mail/child_process.h"
#include "tiskalo/shell/mail/mailer.h"
#include "tiskalo/shell/mail/mime.h"
#include "tiskalo/shell/mail/tests/mail_fakes.h"

namespace tiskalo::test {
namespace {

using mail::CMapi;

// Messages shown, for checking what the user was told.
class RecordingUi : public UserInterface {
 public:
  void Show(const std::string& text) override { shown.push_back(text); }
  // All joins every shown message, each followed by a newline, so a test can search one string for
  // a phrase and print the whole record when a check fails.
  std::string All() const {
    std::string s;
    for (const auto& t : shown) s += t + "\n";
    return s;
  }
  std::vector<std::string> shown;
};

// Runs the test in `dir` (the settings file ".\Tiskalo.ini" is looked for
// in the working folder) and returns to the old folder afterwards.
class InFolder {
 public:
  // The old folder is read in the initializer list, before the body changes folder, so the
  // destructor can return to it; if the change throws, no object exists and nothing is restored.
  explicit InFolder(const std::string& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~InFolder() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

// Pieces are split at ';' and ',' with spaces trimmed, and empty pieces are skipped; a quoted name
// keeps its comma; a bare address becomes its own name.
TEST(MailRecipients, ListsSplitAndParse) {
  struct Case {
    const char* text;
    std::vector<CMapi::CRecipient> expected;
  } cases[] = {
      {"ana@firma.hr", {{"ana@firma.hr", "ana@firma.hr"}}},
      {"Ana Horvat <ana@firma.hr>", {{"ana@firma.hr", "Ana Horvat"}}},
      {"ana@firma.hr (Ana Horvat)", {{"ana@firma.hr", "Ana Horvat"}}},
      {"  a@b.hr ; c@d.hr,e@f.hr  ", {{"a@b.hr", "a@b.hr"}, {"c@d.hr", "c@d.hr"}, {"e@f.hr", "e@f.hr"}}},
      {"\"Horvat, Ana\" <ana@firma.hr>; ivo@firma.hr", {{"ana@firma.hr", "Horvat, Ana"}, {"ivo@firma.hr", "ivo@firma.hr"}}},
      {";; , a@b.hr,,", {{"a@b.hr", "a@b.hr"}}},
      {"Ured <>", {{"Ured <>", "Ured <>"}}},  // nothing between the brackets: the whole text
      {"", {}},
      {"  ", {}},
  };
  for (const auto& c : cases) {
    // Labels any failure below with the input text, so the failing case can be told apart from the
    // others.
    SCOPED_TRACE(c.text);
    std::vector<CMapi::CRecipient> got;
    CMapi::ParseRecipientList(c.text, got);
    EXPECT_EQ(got, c.expected);
  }
  CMapi::CMessage m;
  m.AddRecipients("a@b.hr", CMapi::kCc);
  m.AddRecipients("c@d.hr", CMapi::kBcc);
  // A kind that is neither kCc nor kBcc, here 7, lands in the To list, as the three size checks
  // show.
  m.AddRecipients("e@f.hr", 7);
  EXPECT_EQ(m.cc.size(), 1u);
  EXPECT_EQ(m.bcc.size(), 1u);
  EXPECT_EQ(m.to.size(), 1u);
}

TEST(MailCompose, SettingAndEmailSectionMakeTheMessage) {
  TempFolder dir;
  // Attach and BodyFile names in the section are looked up in this folder, so uvjeti.pdf resolves
  // to prilozi/uvjeti.pdf.
  std::filesystem::create_directory(dir.File("prilozi"));
  dir.Write("prilozi/uvjeti.pdf", "UVJETI");
  dir.Write("prilozi/tijelo.txt", "Po\xE7tovani,\r\nu privitku ra\x9Fun.");  // code page 852
  dir.Write("Tiskalo.ini",
            "[EMAIL]\nCc=Ured <ured@firma.hr>\nBcc=arhiva@firma.hr\nSubject=Ra\xC4\x8Dun 7\n"
            "Attach1=uvjeti.pdf\nAttach2=tijelo.txt\nAttach4=nije.pdf\nBodyFile=tijelo.txt\n");
  // The section is only found while the working folder holds Tiskalo.ini, so the folder change
  // must come before Compose.
  InFolder here(dir.Path());
  mail::MailSettings settings;
  settings.attachmentFolder = dir.File("prilozi");
  mail::Mailer mailer(settings);
  RecordingUi ui;
  // The job's messages go to `ui`, which the assertions read back.
  CPrinting p(nullptr, &ui);
  // Recipients come before the backslash and the subject after it; two recipients are parsed here.
  p.m_szEmail = "kupac@a.hr; Ivo <ivo@b.hr>\\Ponuda";
  p.m_nJobMailMode = 1;
  CMapi::CMessage m;
  m.attachments = {dir.File("123.PDF")};
  // On failure the recorded messages are printed, to show why Compose refused.
  ASSERT_TRUE(mailer.Compose(p, m, "")) << ui.All();
  ASSERT_EQ(m.to.size(), 2u);
  EXPECT_EQ(m.to[1], (CMapi::CRecipient{"ivo@b.hr", "Ivo"}));
  // The Cc entry comes only from the section, with "Ured" parsed out as the name.
  EXPECT_EQ(m.cc, (std::vector<CMapi::CRecipient>{{"ured@firma.hr", "Ured"}}));
  EXPECT_EQ(m.bcc.size(), 1u);
  EXPECT_EQ(m.subject, "Račun 7");  // the section's subject replaces the setting's
  EXPECT_EQ(m.body, "Poštovani,\r\nu privitku račun.");
  // The job's output, then Attach1 and Attach2; Attach4 is not read after the gap.
  ASSERT_EQ(m.attachments.size(), 3u);
  // Index 0 stays the job's own PDF; the first section attachment follows it.
  EXPECT_EQ(m.attachments[1], dir.File("prilozi/uvjeti.pdf"));

  // Without the section: the setting's subject; mode 1 needs someone to
  // send to, the compose window of mode 2 does not.
  std::filesystem::remove(dir.File("Tiskalo.ini"));
  p.m_szEmail = "\\Samo predmet";
  CMapi::CMessage bare;
  // Mode 1 with only a subject and no section has nobody to send to, so Compose refuses.
  EXPECT_FALSE(mailer.Compose(p, bare, ""));
  EXPECT_NE(ui.All().find("No e-mail recipient: nothing sent"), std::string::npos) << ui.All();
  // Mode 2 opens a compose window, where an empty To list is accepted.
  p.m_nJobMailMode = 2;
  CMapi::CMessage compose;
  ASSERT_TRUE(mailer.Compose(p, compose, ""));
  EXPECT_EQ(compose.subject, "Samo predmet");
  EXPECT_TRUE(compose.to.empty());
}

// The forms a recipient may take, and what they mean.
TEST(MailRecipients, OnlyPlainMailboxesPassTheCheck) {
  // Each list is checked whole: ParseCheckedList succeeds only if every piece is a plain mailbox.
  struct Case {
    const char* list;
    std::vector<CMapi::CRecipient> expected;  // empty: refused
  } cases[] = {
      {"ana@firma.hr", {{"ana@firma.hr", "ana@firma.hr"}}},
      {" Ana Horvat <ana@firma.hr> ", {{"ana@firma.hr", "Ana Horvat"}}},
      {"\"Horvat, Ana\" <ana@firma.hr>", {{"ana@firma.hr", "Horvat, Ana"}}},
      {"ana@firma.hr (Ana Horvat)", {{"ana@firma.hr", "Ana Horvat"}}},
      {"<ana@firma.hr>", {{"ana@firma.hr", "ana@firma.hr"}}},
      {"a.b+racuni@mail.firma-x.hr; c_d@e.example,", {{"a.b+racuni@mail.firma-x.hr", "a.b+racuni@mail.firma-x.hr"},
                                                       {"c_d@e.example", "c_d@e.example"}}},
      {"Ana <ana@firma.hr> x@y.hr", {}},        // text after the address
      {"ana@firma.hr (Ana) x@y.hr", {}},        // text after the name
      {"Ana <ana@firma.hr", {}},
      {"ana@firma", {}},                        // a domain of one label
      {"ana@-firma.hr", {}},
      {"ana@firma..hr", {}},
      {"ana@[127.0.0.1]", {}},
      {".ana@firma.hr", {}},
      {"-ana@firma.hr", {}},                    // would read as an option
      {"ana..horvat@firma.hr", {}},
      {"ana@firma.hr@drugi.hr", {}},
      {"\"ana@firma.hr\"", {}},
      {"ana%drugi.hr@firma.hr", {}},            // routing by the relay
      {"ana?bcc=x@firma.hr", {}},               // a mailto query
      {"ana@čakovec.hr", {}},
      {"Ana \"A\" Horvat <ana@firma.hr>", {}},
      {"Ana (Ured) <ana@firma.hr>", {}},
      {"ana@firma.hr, Ivo: ivo@firma.hr;", {}},  // one bad piece refuses the list
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    std::vector<CMapi::CRecipient> got;
    std::string refused;
    // The return value must match whether recipients are expected; `refused` carries the rejected
    // text and is printed on mismatch.
    EXPECT_EQ(mail::ParseCheckedList(c.list, got, refused), !c.expected.empty()) << refused;
    // On refusal `got` stays empty even when earlier pieces were good, as the last case shows with
    // its valid first address.
    EXPECT_EQ(got, c.expected);
  }
  // A 64-character local part and a 63-character label pass; 65 and 64 characters respectively
  // fail.
  EXPECT_TRUE(mail::IsMailAddress(std::string(64, 'a') + "@" + std::string(63, 'b') + ".hr"));
  EXPECT_FALSE(mail::IsMailAddress(std::string(65, 'a') + "@firma.hr"));
  EXPECT_FALSE(mail::IsMailAddress("a@" + std::string(64, 'b') + ".hr"));
  // Every label here is 63 characters or fewer, yet the address is refused for its overall length
  // of 260.
  EXPECT_FALSE(mail::IsMailAddress("a@" + std::string(63, 'b') + "." + std::string(63, 'c') + "." +
                                   std::string(63, 'd') + "." + std::string(63, 'e') + ".hr"));  // 260 characters
  // The length 7 keeps the NUL byte; CR, LF, NUL and tab become backslash letters and ESC becomes
  // "\x1B" in upper-case hex.
  EXPECT_EQ(mail::Visible(std::string("a\r\n\0\x1b\tb", 7)), "a\\r\\n\\0\\x1B\\tb");
}

TEST(MailCompose, FilesOutsideTheAttachmentFolderRefuseTheMessage) {
  TempFolder dir;
  std::filesystem::create_directory(dir.File("prilozi"));
  dir.Write("tajno.txt", "tajna");
  // The link sits inside the attachment folder but points out of it, so the check must follow
  // links, not just compare names.
  std::filesystem::create_symlink(dir.File("tajno.txt"), dir.File("prilozi/veza.txt"));
  const std::string sendmail = RecordingProgram(dir, "sendmail");
  struct Case {
    const char* line;
    const char* folder;  // attachment folder, relative to dir ("" none)
  } cases[] = {
      {"Attach1=/etc/passwd", "prilozi"},
      {"Attach1=../tajno.txt", "prilozi"},
      {"Attach1=prilozi\\..\\..\\tajno.txt", "prilozi"},
      {"Attach1=veza.txt", "prilozi"},  // a link leading out
      {"BodyFile=/etc/hostname", "prilozi"},
      {"Attach1=uvjeti.pdf", ""},  // no folder set: nothing may be attached
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // Each case rewrites the section, so exactly one bad line is tested at a time.
    dir.Write("Tiskalo.ini", std::string("[EMAIL]\n") + c.line + "\n");
    // Scoped to the loop body, so the folder is restored after every case.
    InFolder here(dir.Path());
    mail::MailSettings settings;
    settings.sendmail = sendmail;
    // An empty folder leaves attachmentFolder unset, and then even a plain name must be refused.
    if (*c.folder) settings.attachmentFolder = dir.File(c.folder);
    mail::Mailer mailer(settings);
    RecordingUi ui;
    CPrinting p(nullptr, &ui);
    p.m_szEmail = "a@b.hr";
    p.m_nJobMailMode = 1;
    CMapi::CMessage m;
    m.attachments = {dir.Write("1.PDF", "%PDF")};
    EXPECT_FALSE(mailer.SendViaMapi(p, m, ""));
    EXPECT_NE(ui.All().find("Attachment refused, nothing sent"), std::string::npos) << ui.All();
    // No recorded arguments means the sendmail program was never started.
    EXPECT_FALSE(std::filesystem::exists(dir.File("sendmail.args")));
  }
}

TEST(MailCompose, TheSettingsFileIsNeverMailed) {
  TempFolder dir;
  dir.Write("Tiskalo.ini", "[EMAIL]\nTo=a@b.hr\n");
  dir.Write("posebno.ini", "[EMAIL]\nTo=c@d.hr\n");
  InFolder here(dir.Path());
  // Default settings: no attachment folder and no programs.
  mail::Mailer mailer({});
  // Whether named relative to the working folder or by full path, the file passed as Compose's
  // third argument is dropped from the attachments; nothing is left, so "Nothing to send" is
  // shown.
  for (std::string given : {std::string("Tiskalo.ini"), dir.File("posebno.ini")}) {
    SCOPED_TRACE(given);
    RecordingUi ui;
    CPrinting p(nullptr, &ui);
    p.m_nJobMailMode = 1;
    p.m_bMailOnly = 1;  // "/EMAILP": the given file is the job's only file
    CMapi::CMessage m;
    m.attachments = {given};
    EXPECT_FALSE(mailer.Compose(p, m, given));
    EXPECT_TRUE(m.attachments.empty());
    EXPECT_NE(ui.All().find("Nothing to send"), std::string::npos);
  }
}

TEST(MailSendmail, StandardMessageThroughTheSendmailInterface) {
  TempFolder dir;
  InFolder here(dir.Path());
  // The explicit length keeps the embedded zero byte; 20 also takes in the literal's closing NUL,
  // which the attachment line below expects as its size.
  const std::string pdf = dir.Write("Ra\xC4\x8Dun 7.PDF", std::string("%PDF-1.4\n\x00\xff\x80 binary", 20));
  mail::MailSettings settings;
  settings.sendmail = RecordingProgram(dir, "sendmail");
  settings.from = "Tiskalo <tiskalo@firma.hr>";
  mail::Mailer mailer(settings);
  RecordingUi ui;
  CPrinting p(nullptr, &ui);
  // The back office's texts come in code page 852.
  p.m_szEmail = "Ana \xE6imi\x86 <ana@firma.hr>, ivo@firma.hr\\Ra\x9Fun br. 7 - \xE6ibenik";
  p.m_nJobMailMode = 1;
  dir.Write("Tiskalo.ini", "[EMAIL]\nBcc=arhiva@firma.hr\n");
  CMapi::CMessage m;
  m.attachments = {pdf};
  // SendViaMapi goes through the sendmail program here, which is the only program set.
  ASSERT_TRUE(mailer.SendViaMapi(p, m, "")) << ui.All();
  // "-oi" keeps a line holding only a dot from ending the message, and "--" ends options so no
  // address is read as one; To addresses come first and Bcc last.
  EXPECT_EQ(RecordedArgs(dir, "sendmail"),
            (std::vector<std::string>{"-oi", "--", "ana@firma.hr", "ivo@firma.hr", "arhiva@firma.hr"}));
  const std::string sent = ReadAll(dir.File("sendmail.in"));
  // The raw message is searched, so the Bcc address must appear in no header or body text.
  EXPECT_EQ(sent.find("arhiva"), std::string::npos) << "a Bcc recipient is in no header";
  const std::string parsed = ParseWithPython(dir.File("sendmail.in"));
  // The header must decode back to the UTF-8 names, proving the code page 852 input was converted
  // and encoded.
  EXPECT_NE(parsed.find("to: Ana Šimić <ana@firma.hr>, ivo@firma.hr"), std::string::npos) << parsed;
  EXPECT_NE(parsed.find("subject: Račun br. 7 - Šibenik"), std::string::npos) << parsed;
  // The attachment must arrive with its UTF-8 name, type, exact size and content hash, so no byte
  // was altered.
  EXPECT_NE(parsed.find("attachment: Račun 7.PDF application/pdf 20 " + Sha256(pdf)), std::string::npos) << parsed;
  // The From setting is written verbatim, ended by CRLF.
  EXPECT_NE(ReadAll(dir.File("sendmail.in")).find("From: Tiskalo <tiskalo@firma.hr>\r\n"), std::string::npos);
}

TEST(MailSendmail, FailuresAreReported) {
  TempFolder dir;
  InFolder here(dir.Path());
  struct Case {
    const char* name;
    std::string program;
    const char* message;
  } cases[] = {
      {"missing", dir.File("nema-ga"), "No mail transfer program"},
      {"refuses", RecordingProgram(dir, "odbija", 75), "Failed to send mail\nError: 75"},
      {"hangs", WriteScript(dir, "visi", "exec sleep 30\n"), "did not end within 1 s and was stopped"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mail::MailSettings settings;
    settings.sendmail = c.program;
    settings.timeout = std::chrono::seconds(1);
    mail::Mailer mailer(settings);
    RecordingUi ui;
    CPrinting p(nullptr, &ui);
    p.m_szEmail = "a@b.hr";
    p.m_nJobMailMode = 1;
    CMapi::CMessage m;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(mailer.SendViaMapi(p, m, ""));
    // Finishing under 5 s shows the hang was cut short by the timeout, not waited out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_NE(ui.All().find(c.message), std::string::npos) << ui.All();
  }
}

TEST(MailSmtpSender, ExactArgumentVector) {
  TempFolder dir;
  InFolder here(dir.Path());
  const std::string sender = RecordingProgram(dir, "Tiskalo.SMTP");
  // Mode 4 sends "1" as the first argument and mode 3 sends "0".
  for (int mode : {3, 4}) {
    SCOPED_TRACE(mode);
    mail::MailSettings settings;
    settings.smtpSender = sender;
    mail::Mailer mailer(settings);
    RecordingUi ui;
    CPrinting p(nullptr, &ui);
    p.m_nJobMailMode = mode;
    // Quotes, ';', '$(...)' and '&' test that each value reaches the program as one argument,
    // untouched by any shell.
    p.m_szEmail = "a@b.hr;c@d.hr\\Ra\xC4\x8Dun \"7\"; za 'vas' $(rm -rf ~) & echo";
    // The file list is passed through unchanged as the last argument.
    ASSERT_TRUE(mailer.SendViaSmtpProgram(p, "/x/1.dok#1.emf,/x/1.dok#2.emf")) << ui.All();
    EXPECT_EQ(RecordedArgs(dir, "Tiskalo.SMTP"),
              (std::vector<std::string>{mode == 4 ? "1" : "0", "a@b.hr;c@d.hr",
                                        "Ra\xC4\x8Dun \"7\"; za 'vas' $(rm -rf ~) & echo",
                                        "/x/1.dok#1.emf,/x/1.dok#2.emf"}));
  }
  // Its recipients are checked as every other route's.
  {
    // Removed first, so its absence below proves the refused call never started the program.
    std::filesystem::remove(dir.File("Tiskalo.SMTP.args"));
    mail::MailSettings settings;
    settings.smtpSender = sender;
    RecordingUi ui;
    CPrinting p(nullptr, &ui);
    p.m_nJobMailMode = 3;
    // The newline would start a new header line; the whole recipient text is refused.
    p.m_szEmail = "a@b.hr\nBcc: c@d.hr\\Racun";
    EXPECT_FALSE(mail::Mailer(settings).SendViaSmtpProgram(p, "x.PDF"));
    // The refused text is shown through Visible, so the newline appears as "\n".
    EXPECT_NE(ui.All().find("E-mail address refused, nothing sent: a@b.hr\\nBcc: c@d.hr"), std::string::npos)
        << ui.All();
    EXPECT_FALSE(std::filesystem::exists(dir.File("Tiskalo.SMTP.args")));
  }
  // Never a program of the working folder: only an absolute path.
  dir.Write("Tiskalo.SMTP.exe", "");
  mail::MailSettings relative;
  relative.smtpSender = "Tiskalo.SMTP";
  RecordingUi ui;
  CPrinting p(nullptr, &ui);
  p.m_nJobMailMode = 3;
  EXPECT_FALSE(mail::Mailer(relative).SendViaSmtpProgram(p, "x.PDF"));
  EXPECT_NE(ui.All().find("Cannot find the SMTP sender program"), std::string::npos);
}

TEST(MailClient, ArgumentsForTheComposeWindow) {
  CMapi::CMessage m;
  m.AddRecipients("Ana <ana@a.hr>; -x@evil", CMapi::kTo);
  m.AddRecipients("c@c.hr", CMapi::kCc);
  m.AddRecipients("b@b.hr", CMapi::kBcc);
  m.subject = "Ponuda; \"7\"";
  m.attachments = {"/tmp/p/Ponuda.PDF"};
  // Program first, then "--utf8" and each option with its value, To addresses last; the piece
  // "-x@evil" is absent from the vector.
  EXPECT_EQ(mail::Mailer::MailClientArguments("/usr/bin/xdg-email", m),
            (std::vector<std::string>{"/usr/bin/xdg-email", "--utf8", "--subject", "Ponuda; \"7\"", "--cc", "c@c.hr",
                                      "--bcc", "b@b.hr", "--attach", "/tmp/p/Ponuda.PDF", "ana@a.hr"}));
}

TEST(MailMime, HeaderTextsAndBase64) {
  EXPECT_EQ(mail::Base64("Man", false), "TWFu");
  // Two input bytes give three characters and one '=' of padding.
  EXPECT_EQ(mail::Base64("Ma", false), "TWE=");
  EXPECT_EQ(mail::EncodeHeaderText("Ponuda 7"), "Ponuda 7");
  // Non-ASCII text becomes a UTF-8 base64 encoded word; plain ASCII, above, stays as it is.
  EXPECT_EQ(mail::EncodeHeaderText("Račun"), "=?UTF-8?B?UmHEjXVu?=");
  // CR and LF each become a space, giving two spaces, so no new header line can start.
  EXPECT_EQ(mail::EncodeHeaderText("a\r\nBcc: x@y"), "a  Bcc: x@y");  // no header can be smuggled in
  // NUL, ESC and DEL each become a space: "a\0b\x1b\x7f" turns into "a b  ".
  EXPECT_EQ(mail::EncodeHeaderText(std::string("a\0b\x1b\x7f", 5)), "a b  ");
  // Text that already looks like an encoded word is itself encoded, so a reader cannot decode it
  // into something else.
  EXPECT_EQ(mail::EncodeHeaderText("=?UTF-8?B?QQ==?="), "=?UTF-8?B?PT9VVEYtOD9CP1FRPT0/PQ==?=");
  // A long subject is folded into encoded words of at most 75 characters.
  const std::string folded = mail::EncodeHeaderText(std::string(100, 'x'));
  // Each step measures one piece up to the next CRLF-space fold; adding 3 skips the fold, and at
  // the end `next` is the size, so `at` passes it and the loop stops.
  for (std::size_t at = 0, next; at < folded.size(); at = next + 3) {
    next = std::min(folded.find("\r\n ", at), folded.size());
    EXPECT_LE(next - at, 75u) << folded;
  }
  // A name holding a comma is quoted, or the comma would split the mailbox list.
  EXPECT_EQ(mail::FormatMailbox({"a@b.hr", "Horvat, Ana"}), "\"Horvat, Ana\" <a@b.hr>");
  // A byte from the back office's code page is converted, while text already in UTF-8 passes
  // through unchanged.
  EXPECT_EQ(mail::ToUtf8("\x9F"), "č");
  EXPECT_EQ(mail::ToUtf8("č"), "č");
}

}  // namespace
}  // namespace tiskalo::test
