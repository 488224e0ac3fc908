// mime.h - a mail message in the standard Internet form (RFC 5322 headers,
// MIME multipart body) for the system's sendmail interface.
//
// Texts are UTF-8. Header texts never carry a control character (each
// becomes a blank); those with letters outside ASCII, longer than a header
// line holds or holding "=?" (the subject, display names) become RFC 2047
// encoded words. Bcc recipients get no header: the envelope carries them.
// The body is a UTF-8 text part; each attachment is base64 with its file
// name and a content type chosen by its extension.
#pragma once

#include <ctime>
#include <string>

#include "tiskalo/shell/mail/mapi.h"

namespace tiskalo::mail {

struct MimeOptions {
  std::string from;   // empty: left to the mail transfer program
  std::time_t date = 0;  // 0: now
  std::string boundary;  // empty: made from the date and the process
};

// False (and `error` naming the file) when an attachment cannot be read.
bool BuildMimeMessage(const CMapi::CMessage& message, const MimeOptions& options, std::string& out,
                      std::string& error);

std::string Base64(std::string_view bytes, bool lineBreaks);
// A header text: unchanged when plain short ASCII, else RFC 2047
// "=?UTF-8?B?...?=" words, folded.
std::string EncodeHeaderText(std::string_view utf8);
// One mailbox: "address" or "name <address>" with the name encoded or quoted.
std::string FormatMailbox(const CMapi::CRecipient& r);
std::string ContentTypeOf(const std::string& fileName);
// A text from the caller: kept when it is UTF-8, else read as code page 852
// (the back office's texts).
std::string ToUtf8(std::string_view text);

}  // namespace tiskalo::mail
