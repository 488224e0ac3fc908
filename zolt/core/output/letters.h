// letters.h - the national letters of screen texts, receipt texts and whole
// print files: code page 852, the 7-bit national set, Windows-1250 and plain.
//
// Settings variables read: EKR_CP (screen form, "852"), M_MAL_CP (receipt
// printer form), POZ_BR (report print mode), NAZIV and NAZIV852 (a print file
// and its twin), M_PRN (the receipt print file). File names are Windows form.
#pragma once

#include <string>
#include <string_view>

#include "zolt/core/platform/values/value.h"

namespace zolt::core {

// A text or memo from the 7-bit form to code page 852 (while EKR_CP is
// "852"); other values are returned as they are. Receipt print routines pass
// `receiptPrint` and get their text unchanged (CZS and CONV_MAL convert it).
platform::Value EKR_CZS(const platform::Value& value, bool receiptPrint = false);
std::string EKR_CZS(std::string_view text, bool receiptPrint = false);

// A receipt text by M_MAL_CP: "852..." 7-bit to 852; "CZS" plain letters;
// "437..." or blank 852 to 7-bit; "WIN" to Windows-1250; else unchanged.
std::string CZS(std::string_view text);
// The same by the code page given (a till's own setting).
std::string CZS(std::string_view text, std::string_view codePage);

// Upper case, then the 7-bit letters made plain (pole display names).
std::string CRO_ZN(std::string_view text);

// NAZIV852 written as NAZIV with code page 852 letters in the 7-bit form.
// False when NAZIV cannot be read or NAZIV852 cannot be written.
bool CONVERT_U_437();
// NAZIV852 written from NAZIV by POZ_BR: "W" Windows-1250 in an RTF frame,
// "C" plain letters, blank the 7-bit form, other modes copied unchanged.
bool CONVERT_U_852();
// The receipt print file M_PRN rewritten in place by M_MAL_CP: "WIN..."
// Windows-1250, exactly "C" plain, exactly "437" 7-bit, else unchanged.
bool CONV_MAL();
// The point-of-sale program's and the second build's form, registered under
// the name CONV_MAL: plain letters for "CZS" too.
bool CONV_MAL_CZS();

// The RTF body of a Windows-1250 text (dashes, paragraphs, page marks, the
// report markup, Ctrl+Z removed) and the whole RTF document around it.
std::string rtfBody(std::string_view win1250);
std::string rtfDocument(std::string_view win1250);

// Whole-file conversion: reads `from`, converts, writes `to` (which may be
// the same file). False when either side fails; the target is then untouched
// or, when it was the source, rewritten only once the whole text is read.
bool convertFile(std::string_view from, std::string_view to, std::string (*convert)(std::string_view));

}  // namespace zolt::core
