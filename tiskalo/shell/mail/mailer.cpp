// mailer.cpp - composing and sending the bridge's mail.
#include "tiskalo/shell/mail/mailer.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tiskalo/engine/pdf/picture_path.h"
#include "tiskalo/shell/ini_file.h"
#include "tiskalo/shell/mail/address.h"
#include "tiskalo/shell/mail/child_process.h"
#include "tiskalo/shell/mail/mime.h"
#include "tiskalo/shell/ui/config_model.h"

namespace tiskalo::mail {

namespace fs = std::filesystem;
using shell::IniFile;

namespace {

// Attach1 up to Attach999 are read, stopping at the first missing or empty one.
constexpr int kMaxAttachKeys = 999;
constexpr std::size_t kValueLimit = 1023;  // the settings file's values are read into 1024 bytes

// Case-blind suffix test: "REPORT.RTF" matches ".rtf".
bool EndsWithNoCase(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && SameTextNoCase(s.substr(s.size() - tail.size()), tail);
}

// The cut counts bytes of the file's own text, before ToUtf8; a missing key gives an empty string.
std::string Value(const IniFile& ini, const std::string& key) {
  std::string v = ini.Get("EMAIL", key).value_or("");
  if (v.size() > kValueLimit) v.resize(kValueLimit);
  return ToUtf8(v);
}

// weakly_canonical resolves links and "." or ".." in the existing part of each path, so two
// spellings of one file compare equal; any error counts as different.
bool SamePath(const std::string& a, const std::string& b) {
  std::error_code e1, e2;
  const fs::path pa = fs::weakly_canonical(a, e1), pb = fs::weakly_canonical(b, e2);
  return !e1 && !e2 && pa == pb;
}

// m_szEmail holds at most 259 characters (as the switches and the settings
// keep it): a recipient part that runs to its end may have been cut inside
// an address, and is never taken.
constexpr std::size_t kEmailField = 259;

// Always false, so callers can return it; Visible keeps control characters of the refused text
// from breaking the message.
bool Refuse(CPrinting& p, const std::string& text, const char* why = "") {
  p.ShowText("E-mail address refused, nothing sent: " + Visible(text) + why);
  return false;
}

// Adds the checked recipients of `list`; false after a message when one is
// refused or the list was `cut` to its field.
bool AddChecked(CPrinting& p, std::vector<CMapi::CRecipient>& to, const std::string& list, bool cut) {
  if (cut) return Refuse(p, list, " (longer than its field: it may have been cut)");
  std::string refused;
  // On refusal `to` keeps what it had, for ParseCheckedList appends nothing then.
  return ParseCheckedList(list, to, refused) || Refuse(p, refused);
}

// The recipient part of m_szEmail, checked.
bool CheckedSetting(CPrinting& p, std::vector<CMapi::CRecipient>& to, const std::string& recipients) {
  // Cut when the recipient part is all of m_szEmail (no subject split off) and at least 259 long.
  // Example: a 259-character m_szEmail without subject is refused; a 100-character one is checked.
  const bool cut = recipients.size() == p.m_szEmail.size() && recipients.size() >= kEmailField;
  return AddChecked(p, to, ToUtf8(recipients), cut);
}

// The messages of a call, kept instead of shown.
class KeptMessages : public UserInterface {
 public:
  // Message still goes to the outer interface, so texts keep their wording; only Show is captured.
  explicit KeptMessages(UserInterface* outer) : outer_(outer) {}
  std::string Message(int id, std::string_view english) override {
    return outer_ ? outer_->Message(id, english) : std::string(english);
  }
  void Show(const std::string& text) override { texts.push_back(text); }
  std::vector<std::string> texts;

 private:
  UserInterface* outer_;
};

// A written file that could not be shown. A one-shot run says so on
// standard error and ends, for its caller waits on it and the file is
// there; a resident instance shows it as any other message.
void NotShown(CPrinting& p, const std::string& why, const std::string& file) {
  // The absolute path lets the reader find the file whatever the working folder.
  const std::string text = why + "; the file is written: " + fs::absolute(file).lexically_normal().string();
  if (p.m_bResident)
    p.ShowText(text);
  else
    std::fprintf(stderr, "%s: %s\n", p.m_pszTitle, text.c_str());
}

}  // namespace

MailSettings LoadMailSettings(const std::string& settingsPath, const std::string& programPath) {
  MailSettings s;
  const IniFile ini = IniFile::Load(settingsPath);
  // Keys are read from [Options]; a missing key gives an empty string.
  auto get = [&](const char* key) { return ini.Get("Options", key).value_or(""); };
  s.sendmail = get("Sendmail");
  s.smtpSender = get("SmtpSender");
  if (s.smtpSender.empty() && !programPath.empty())
    s.smtpSender = (fs::path(programPath).parent_path() / "Tiskalo.SMTP").string();
  const std::string seconds = get("MailTimeout");
  // Only 1 to 6 digits count, so stoi cannot overflow, and 0 becomes 1. Example: "90" gives 90 s;
  // "-5" or "1e3" keeps the default.
  if (!seconds.empty() && std::all_of(seconds.begin(), seconds.end(), ::isdigit) && seconds.size() < 7)
    s.timeout = std::chrono::seconds(std::max(1, std::stoi(seconds)));
  s.attachmentFolder = get("AttachmentFolder");
  s.from = get("MailFrom");
  s.wordProcessor = get("WordProcessor");
  return s;
}

std::string MailSettingsFile(const std::string& givenFile) {
  const std::string name = fs::path(givenFile).filename().string();
  // The given file counts when its name ends in "ini" (any case) and is longer than three
  // characters; otherwise Tiskalo.ini in the working folder when readable, else Tiskal.ini, even
  // if that is missing.
  if (name.size() > 3 && EndsWithNoCase(name, "ini")) return givenFile;
  if (::access("Tiskalo.ini", R_OK) == 0) return "Tiskalo.ini";
  return "Tiskal.ini";
}

bool Mailer::Compose(CPrinting& p, CMapi::CMessage& message, const std::string& givenFile) {
  // Recipients of m_szEmail come first; To, Cc and Bcc of the settings are added to them.
  auto [recipients, subject] = shell::ui::SplitEmail(p.m_szEmail);
  if (!CheckedSetting(p, message.to, recipients)) return false;
  message.subject = ToUtf8(subject);

  const std::string settingsFile = MailSettingsFile(givenFile);
  const IniFile ini = IniFile::Load(settingsFile);
  for (auto [key, list] : {std::pair{"To", &message.to}, {"Cc", &message.cc}, {"Bcc", &message.bcc}}) {
    const std::string raw = ini.Get("EMAIL", key).value_or("");
    // A value over 1023 bytes is refused whole rather than cut.
    if (!raw.empty() && !AddChecked(p, *list, ToUtf8(raw), raw.size() > kValueLimit)) return false;
  }
  // Subject and Body of the settings replace those of the switches only when not empty.
  if (std::string v = Value(ini, "Subject"); !v.empty()) message.subject = v;
  if (std::string v = Value(ini, "Body"); !v.empty()) message.body = v;

  // Files named by the settings file come only from the attachment folder.
  auto confined = [&](const std::string& name) -> std::optional<std::string> {
    // Without an attachment folder no named file is accepted; a name for which ResolvePicturePath
    // gives no path is refused.
    if (settings_.attachmentFolder.empty()) return std::nullopt;
    return pdf::ResolvePicturePath(name, settings_.attachmentFolder, "");
  };
  auto refuse = [&](const std::string& name) {
    p.ShowText("Attachment refused, nothing sent: " + name +
               (settings_.attachmentFolder.empty()
                    ? std::string(" (no attachment folder is set)")
                    : " (only files inside " + settings_.attachmentFolder + " may be sent)"));
    return false;
  };
  for (int n = 1; n <= kMaxAttachKeys; ++n) {
    const std::string name = ini.Get("EMAIL", "Attach" + std::to_string(n)).value_or("");
    // The keys go without gaps: when Attach2 is missing, Attach3 is never read.
    if (name.empty()) break;
    auto path = confined(name);
    if (!path) return refuse(name);
    message.attachments.push_back(*path);
  }
  if (const std::string name = ini.Get("EMAIL", "BodyFile").value_or(""); !name.empty()) {
    auto path = confined(name);
    if (!path) return refuse(name);
    // An unreadable body file leaves the body as it was, with no message.
    std::ifstream in(*path, std::ios::binary);
    if (in) message.body = ToUtf8(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  }

  // The settings file is never mailed.
  std::erase_if(message.attachments, [&](const std::string& a) { return SamePath(a, settingsFile); });
  // One title per attachment, all empty here.
  message.attachmentTitles.resize(message.attachments.size());
  // Checked after the settings file was dropped, so a job whose only file was the settings file
  // has nothing left.
  if (p.m_bMailOnly && message.attachments.empty()) {
    p.ShowText("Nothing to send: the mail job has no file of its own");
    return false;
  }
  // Sent without a compose window, a message needs someone to go to.
  if (p.m_nJobMailMode == 1 && message.to.empty() && message.cc.empty() && message.bcc.empty()) {
    // Mode 1 sends without a compose window.
    p.ShowText("No e-mail recipient: nothing sent");
    return false;
  }
  return true;
}

bool Mailer::Report(CPrinting& p, const std::string& program, int exitCode, bool timedOut) {
  std::string why = timedOut ? program + " did not end within " +
                                   std::to_string(settings_.timeout.count() / 1000) + " s and was stopped"
                             : program;
  // The %d gets the exit code, -1 when the program was stopped or ended by a signal.
  p.ShowText(FormatText(p.MessageText(52, "Failed to send mail\nError: %d   %s"),
                        {std::to_string(exitCode), why}));
  return false;
}

bool Mailer::SendBySendmail(CPrinting& p, const CMapi::CMessage& message) {
  // A configured Sendmail is looked up as given; /usr/sbin/sendmail is tried outside PATH only
  // when none is set.
  std::string program = settings_.sendmail.empty() ? FindOnPath("sendmail") : FindOnPath(settings_.sendmail);
  if (program.empty() && settings_.sendmail.empty() && ::access("/usr/sbin/sendmail", X_OK) == 0)
    program = "/usr/sbin/sendmail";
  if (program.empty()) {
    p.ShowText(p.MessageText(50, "No mail transfer program: install one that provides sendmail, "
                                 "or set Sendmail in the settings"));
    return false;
  }
  MimeOptions options;
  options.from = settings_.from;
  std::string text, missing;
  // On failure `missing` names the attachment that could not be read.
  if (!BuildMimeMessage(message, options, text, missing)) {
    p.ShowText("Cannot read attachment " + missing);
    return false;
  }
  // The recipients go on the command line, never read from the headers.
  std::vector<std::string> argv{program, "-oi", "--"};
  // "-oi" keeps a line of a lone "." from ending the message, and "--" ends the options, so no
  // address is read as one; Bcc addresses appear only here.
  for (const auto* list : {&message.to, &message.cc, &message.bcc})
    for (const auto& r : *list) argv.push_back(r.address);
  ChildResult r = RunChild(argv, text, settings_.timeout);
  // A failed spawn is reported as a missing program.
  if (!r.started) {
    p.ShowText(p.MessageText(50, "No mail transfer program: install one that provides sendmail, "
                                 "or set Sendmail in the settings"));
    return false;
  }
  return r.ok() || Report(p, program, r.exitCode, r.timedOut);
}

std::vector<std::string> Mailer::MailClientArguments(const std::string& program,
                                                     const CMapi::CMessage& message) {
  // "--utf8" marks the texts as UTF-8.
  std::vector<std::string> argv{program, "--utf8"};
  if (!message.subject.empty()) argv.insert(argv.end(), {"--subject", message.subject});
  if (!message.body.empty()) argv.insert(argv.end(), {"--body", message.body});
  for (const auto& r : message.cc) argv.insert(argv.end(), {"--cc", r.address});
  for (const auto& r : message.bcc) argv.insert(argv.end(), {"--bcc", r.address});
  for (const auto& a : message.attachments) argv.insert(argv.end(), {"--attach", a});
  // An address that looks like an option is not one.
  for (const auto& r : message.to)
    if (!r.address.empty() && r.address[0] != '-') argv.push_back(r.address);
  return argv;
}

bool Mailer::SendByMailClient(CPrinting& p, const CMapi::CMessage& message) {
  const std::string program = FindOnPath("xdg-email");
  if (program.empty()) {
    p.ShowText(p.MessageText(50, "No mail client hand-over: xdg-email is not installed"));
    return false;
  }
  // Set while RunChild waits, up to the timeout, for xdg-email to return.
  p.m_bDialogOpen = 1;
  ChildResult r = RunChild(MailClientArguments(program, message), "", settings_.timeout);
  p.m_bDialogOpen = 0;
  return r.ok() || Report(p, program, r.exitCode, r.timedOut);
}

bool Mailer::SendViaMapi(CPrinting& p, CMapi::CMessage& message, const std::string& givenFile) {
  if (!Compose(p, message, givenFile)) return false;
  // Mode 2 hands over to a mail client; any other mode sends by sendmail.
  return p.m_nJobMailMode == 2 ? SendByMailClient(p, message) : SendBySendmail(p, message);
}

bool Mailer::SendViaSmtpProgram(CPrinting& p, const std::string& fileText) {
  auto [recipients, subject] = shell::ui::SplitEmail(p.m_szEmail);
  const std::string& program = settings_.smtpSender;
  // Only an absolute path: never a program of the working folder.
  if (program.empty() || program[0] != '/' || ::access(program.c_str(), X_OK) != 0) {
    p.ShowText(p.MessageText(49, "Cannot find the SMTP sender program") + " " + program);
    return false;
  }
  std::vector<CMapi::CRecipient> checked;
  // The check only refuses: the program gets the recipient text as it stands, not the checked
  // list.
  if (!CheckedSetting(p, checked, recipients)) return false;
  // "1" for mode 4, else "0"; recipients, subject and file list go as separate arguments.
  ChildResult r = RunChild({program, p.m_nJobMailMode == 4 ? "1" : "0", recipients, subject, fileText}, "",
                           settings_.timeout);
  return r.ok() || Report(p, program, r.exitCode, r.timedOut);
}

bool MailJobRenderer::SendMail(CPrinting& p, const std::vector<std::string>& files) {
  std::vector<std::string> own = files;
  // Empty file names are dropped before counting.
  std::erase(own, std::string());
  // Modes above 2 go to the SMTP program, the files joined by commas.
  if (p.m_nJobMailMode > 2) {
    const bool settingsOnly = own.size() == 1 && EndsWithNoCase(own[0], ".ini");
    if (own.empty() || (p.m_bMailOnly && settingsOnly)) {
      p.ShowText("Nothing to send: the mail job has no file of its own");
      return false;
    }
    std::string text;
    for (const auto& f : own) text += (text.empty() ? "" : ",") + f;
    return mailer_.SendViaSmtpProgram(p, text);
  }
  CMapi::CMessage message;
  message.attachments = own;
  // In a mail-only job the first file is offered as the settings file; MailSettingsFile takes it
  // only when its name ends in "ini".
  const std::string given = p.m_bMailOnly && !own.empty() ? own[0] : std::string();
  return mailer_.SendViaMapi(p, message, given);
}

void MailJobRenderer::OpenWritten(CPrinting& p, const std::string& file, const std::string& printer,
                                  bool print) {
  const std::string& wp = mailer_.Settings().wordProcessor;
  if (print && EndsWithNoCase(file, ".rtf")) {
    // The spooler cannot render RTF: the word processor prints it.
    const std::string office = FindOnPath("soffice");
    if (office.empty()) {
      p.ShowText("Cannot print " + file + ": printing RTF files needs LibreOffice (soffice)");
      return;
    }
    std::vector<std::string> argv{office, "--headless"};
    // "-p" prints to the default printer, "--pt" to the named one.
    if (printer.empty()) argv.insert(argv.end(), {"-p", file});
    else argv.insert(argv.end(), {"--pt", printer, file});
    ChildResult r = RunChild(argv, "", mailer_.Settings().timeout);
    if (!r.ok()) p.ShowText(FormatText(p.MessageText(12, "Cannot print to %s"), {printer}));
    return;
  }
  if (print) {
    inner_.OpenWritten(p, file, printer, print);
    return;
  }
  // Without a word processor, or for a file that is not RTF, the inner renderer opens it with its
  // messages kept, so NotShown can send them to standard error in a one-shot run.
  if (wp.empty() || !EndsWithNoCase(file, ".rtf")) {
    UserInterface* shown = p.m_pUi;
    KeptMessages kept(shown);
    p.m_pUi = &kept;
    inner_.OpenWritten(p, file, printer, print);
    // Restored before the kept texts go out, so NotShown's ShowText reaches the real interface.
    p.m_pUi = shown;
    for (const auto& why : kept.texts) NotShown(p, why, file);
    return;
  }
  const std::string program = FindOnPath(wp);
  const std::string full = fs::absolute(file).lexically_normal().string();
  // The message names the absolute path of the written file.
  if (program.empty() || !StartDetached({program, full})) NotShown(p, "Cannot start " + wp, full);
}

}  // namespace tiskalo::mail
