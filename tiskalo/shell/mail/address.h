// address.h - the recipient check: only plain mailbox addresses reach a mail
// program, so no recipient text can add a hidden recipient or a header.
//
// A recipient is one of
//   local@domain
//   Name <local@domain>        (the name may stand in double quotes)
//   local@domain (Name)
// with nothing before or after. The local part is letters, digits, ".", "_",
// "+" and "-" (not beginning with "." or "-", no ".."), at most 64
// characters; the domain is two or more labels of letters, digits and "-"
// (not at a label's ends), each at most 63 characters; the address at most
// 254. A name holds no control character and none of : ; < > ( ) " \.
// A list splits at "," and ";" outside double quotes (the recipient lists of
// the e-mail switches and of the [EMAIL] section); empty pieces are skipped,
// any other piece that is not a recipient refuses the whole list.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tiskalo/shell/mail/mapi.h"

namespace tiskalo::mail {

bool IsMailAddress(std::string_view address);

// One list piece (blanks at its ends allowed) as a checked recipient; false
// when it is none of the three forms above.
bool ParseCheckedRecipient(std::string_view piece, CMapi::CRecipient& out);

// Splits and checks a list, appending to `out`. False at the first piece
// that is not a recipient, which goes to `refused` (`out` is unchanged).
bool ParseCheckedList(std::string_view list, std::vector<CMapi::CRecipient>& out, std::string& refused);

// A text for a message line: control characters written as \r, \n, \t, \0
// or \xNN.
std::string Visible(std::string_view text);

}  // namespace tiskalo::mail
