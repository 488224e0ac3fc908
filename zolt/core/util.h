// util.h - small helpers shared by the foundation routines: CP852 texts from
// UTF-8 literals, trimming, settings variables by name, Windows-form paths
// of tables and index files.
#pragma once
#include <string>
#include <string_view>

#include "zolt/core/platform/values/value.h"

namespace zolt::core {

// A CP852 text from a UTF-8 literal (the system's own screen texts).
std::string t852(std::string_view utf8);

std::string trim(std::string_view s);
std::string rtrim(std::string_view s);
std::string upper(std::string_view s);  // CP852 letters included

// Settings variables of the program-wide registry.
platform::Value var(std::string_view name);  // nil when absent
std::string varText(std::string_view name);  // "" when absent or not text
bool varFlag(std::string_view name);
void setVar(std::string_view name, platform::Value v);
void setVarText(std::string_view name, std::string_view text);

// POSIX path of a table given in Windows form (".dbf" added when the name has
// no extension) and of an index file (".ntx").
std::string tableFile(std::string_view winPath);
std::string indexFile(std::string_view winPath);
// A Windows-form path joined from a folder and a name ("dbf\x" from "dbf", "x").
std::string joinWin(std::string_view folder, std::string_view name);

}  // namespace zolt::core
