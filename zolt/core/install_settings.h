// install_settings.h - the installation settings file: settings that station
// users must not be able to change (the master password's hash and other
// passwords kept as salted hashes).
//
// The file is "zolt.conf" beside the programs, else /etc/zolt/zolt.conf:
// outside the working and company folders, which every station writes.
// The administrator keeps it readable by station users and writable only by
// the administrator. Lines are "NAME = value"; blank lines and lines starting
// with '#' are ignored. The build writes the demo installation's file from
// data/install.txt (see data/README.md).
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zolt::core::install {

inline constexpr const char* kFileName = "zolt.conf";

// The value of setting `name` (case-insensitive, surrounding blanks removed);
// nullopt when the file or the setting is absent.
std::optional<std::string> setting(std::string_view name);

// The file in use (for messages), whether it exists or not.
std::filesystem::path file();

// Tests only: read `path` instead of the installation's file; an empty path
// goes back to the normal search. Deliberately not an environment variable:
// a station user must not be able to point the program at a file of their own.
void setFileForTesting(const std::filesystem::path& path);

}  // namespace zolt::core::install
