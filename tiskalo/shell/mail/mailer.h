// mailer.h - the print bridge's e-mail: the mail client hand-over, the
// system's sendmail interface and the outside SMTP sender program.
//
// Mail modes (m_nJobMailMode): 1 a standard message handed to "sendmail -oi
// -- <recipients>" (no dialog); 2 the desktop mail client's compose window
// through "xdg-email"; 3 and 4 the SMTP sender program (4: with its own
// interface). Recipients and subject come from m_szEmail
// ("addresses\subject"), more from the [EMAIL] section of ".\Tiskalo.ini"
// (else ".\Tiskal.ini", or the job's own file when it is an .ini): To, Cc,
// Bcc, Subject, Body, Attach1..999, BodyFile.
//
// Every recipient is checked (address.h) before anything is sent: one that
// is not a plain mailbox address, or a recipient text that may have been cut
// to its field, refuses the whole message with a message naming it. Mode 1
// needs at least one recipient.
//
// Every outside program is started with an argument vector and ended after
// the time-out. Attach%d and BodyFile may name only files inside the
// configured attachment folder (relative names, no "..", no links leading
// out); any other name refuses the whole message. The settings file itself
// is never attached.
//
// Settings ([Options] of the bridge's settings file): Sendmail (path; default
// the first "sendmail" on PATH, else /usr/sbin/sendmail), SmtpSender
// (absolute path; default "Tiskalo.SMTP" beside tiskal), MailTimeout
// (seconds, default 120), AttachmentFolder, MailFrom (the From header; empty:
// the mail transfer program's own), WordProcessor (the program RTF files are
// opened with; empty: xdg-open).
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "tiskalo/engine/job/forwarding_renderer.h"
#include "tiskalo/shell/mail/mapi.h"

namespace tiskalo::mail {

struct MailSettings {
  std::string sendmail;
  std::string smtpSender;
  std::chrono::milliseconds timeout{std::chrono::seconds(120)};
  std::string attachmentFolder;
  std::string from;
  std::string wordProcessor;
};

// The settings from the bridge's settings file; `programPath` is tiskal's
// own path (for the SMTP sender's default).
MailSettings LoadMailSettings(const std::string& settingsPath, const std::string& programPath);

// The [EMAIL] settings file of a job: `givenFile` when its name ends in
// "ini" (any case, more than three characters), else ".\Tiskalo.ini" when
// readable, else ".\Tiskal.ini" (in the working folder).
std::string MailSettingsFile(const std::string& givenFile);

class Mailer {
 public:
  explicit Mailer(MailSettings settings) : settings_(std::move(settings)) {}

  // Completes `message` (m_szEmail, [EMAIL]) and sends it by mail mode 1 or
  // 2. False after a message when it was refused or not sent.
  bool SendViaMapi(CPrinting& p, CMapi::CMessage& message, const std::string& givenFile);
  // Starts the SMTP sender: {program, "0"|"1", recipients, subject, fileText}.
  bool SendViaSmtpProgram(CPrinting& p, const std::string& fileText);

  // Mail modes 1-2: fills `message` from m_szEmail and the [EMAIL] section;
  // false (after a message) when an attachment or body file is refused.
  bool Compose(CPrinting& p, CMapi::CMessage& message, const std::string& givenFile);
  // The argument vector handed to xdg-email for `message`.
  static std::vector<std::string> MailClientArguments(const std::string& program,
                                                      const CMapi::CMessage& message);

  const MailSettings& Settings() const { return settings_; }

 private:
  bool SendBySendmail(CPrinting& p, const CMapi::CMessage& message);
  bool SendByMailClient(CPrinting& p, const CMapi::CMessage& message);
  bool Report(CPrinting& p, const std::string& program, int exitCode, bool timedOut);

  MailSettings settings_;
};

// The job pass's e-mail and file opening on the mailer; everything else goes
// to the renderer it wraps.
class MailJobRenderer : public ForwardingJobRenderer {
 public:
  MailJobRenderer(JobRenderer& inner, MailSettings settings)
      : ForwardingJobRenderer(inner), mailer_(std::move(settings)) {}

  bool SendMail(CPrinting& p, const std::vector<std::string>& files) override;
  // RTF files open in the configured word processor and print through
  // LibreOffice; the rest as before. A one-shot run whose viewer cannot be
  // started says so on standard error, never in a box it would wait on.
  void OpenWritten(CPrinting& p, const std::string& file, const std::string& printer,
                   bool print) override;

  Mailer& mailer() { return mailer_; }

 private:
  Mailer mailer_;
};

}  // namespace tiskalo::mail
