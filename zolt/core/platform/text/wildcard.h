// wildcard.h - "*" and "?" masks, as variable masks and file patterns use them.
//
// "*" matches any run of characters (also none), "?" exactly one; letters
// compare without case. Names of variables and files in the tables are
// code-page-852 bytes (fold Cp852); names read straight from a Linux folder are
// UTF-8, where only ASCII letters may be folded (fold Ascii).
#pragma once

#include <string_view>

namespace zolt::platform::text {

enum class CaseFold { Ascii, Cp852 };

bool wildcardMatch(std::string_view name, std::string_view mask, CaseFold fold = CaseFold::Ascii);

// File patterns of the DOS family on top of wildcardMatch: "*.*" and "*" match
// every name; "name.*" and "name." also match a name without an extension.
bool filePatternMatch(std::string_view name, std::string_view pattern, CaseFold fold = CaseFold::Ascii);

}  // namespace zolt::platform::text
