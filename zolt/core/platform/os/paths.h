// paths.h - Windows-form paths of the system mapped to POSIX paths, and the
// native file operations that take them.
//
// The system keeps paths as written on the original platform
// ("C:\ZOLT\DBF\fakture.dbf", "dbf\fakture", ".\PDF\x.pdf"). They are mapped
// once, here:
//   - "X:" (any case) becomes the root folder of drive X from the drive table;
//     "X:name" (no separator) is taken as "X:\name".
//   - A leading backslash ("\ZOLT\x") means the root of the current drive
//     (C unless changed with setCurrentDrive).
//   - A leading slash is a POSIX absolute path and is kept.
//   - Anything else stays relative to the current folder.
//   - Backslashes become slashes; repeated separators collapse; a trailing
//     separator is kept; "." and ".." are kept as written (paths come from
//     trusted settings, so ".." is not confined to the drive root).
//   - Each component below the drive root that exists on disk is resolved
//     case-insensitively (CP852 letters included): an exact match first, else
//     the first matching entry in byte order of the names. A component that
//     does not exist keeps the case written, and so do the ones after it.
//   - Bytes above 7F are CP852 and become UTF-8 on disk.
// Drive roots are POSIX folders used as they are (no case resolution).
//
// Drive table: process-wide, read on first use from the environment variable
// ZOLT_DRIVES ("C=/srv/zolt/c;D=/mnt/d"). A letter without an entry maps to
// kDefaultDriveBase + its lower-case letter, e.g. D: -> "/srv/zolt/d".
#pragma once

#include <string>
#include <string_view>

namespace zolt::platform::os {

inline constexpr std::string_view kDefaultDriveBase = "/srv/zolt/";
inline constexpr const char* kDrivesVariable = "ZOLT_DRIVES";

// --- Drive table -----------------------------------------------------------
// Sets the root of one drive letter (either case); an empty folder removes
// the entry so the default applies again.
void setDriveRoot(char letter, std::string folder);
// The root of a drive letter; the default for an unset or invalid letter.
std::string driveRoot(char letter);
// Replaces the table with the entries of a ZOLT_DRIVES-style text. Entries
// that are not "<letter>=<folder>" are skipped; returns how many were taken.
int loadDriveTable(std::string_view table);
// Reloads the table from the environment (drops entries set in code).
void reloadDriveTableFromEnvironment();
// The drive of paths that start with a backslash; 'C' by default.
void setCurrentDrive(char letter);

// --- Mapping ---------------------------------------------------------------
// The path of a file to open. Every existing component is resolved.
std::string mapPathForOpen(std::string_view windowsPath);
// The path of a file to create. Resolved the same way, so that creating
// "FAKTURE.DBF" where "fakture.dbf" exists replaces that file instead of
// making a second one beside it, as the original file system did.
std::string mapPathForCreate(std::string_view windowsPath);
// Mapping without looking at the disk (drive, separators, CP852 -> UTF-8).
std::string mapPathLexically(std::string_view windowsPath);
// A name read from disk (UTF-8) as CP852 for tables and screens; characters
// outside the page become '?'.
std::string diskNameToCp852(std::string_view name);

// --- Native file operations (Windows-form paths in) -------------------------
bool fileExists(std::string_view windowsPath);    // a regular file (or a link to one)
bool folderExists(std::string_view windowsPath);  // a folder
// Makes the folder and any missing parents; true when it exists afterwards.
bool makeFolder(std::string_view windowsPath);
// Copies a regular file, replacing the target. False when the source is
// missing, the target folder does not exist, or both name the same file.
bool copyFile(std::string_view from, std::string_view to);
// Deletes a file (never a folder).
bool deleteFile(std::string_view windowsPath);
// Renames or moves a file. Fails when the target already exists (the
// existing file is never replaced); changing only the case of a name works.
bool renameFile(std::string_view from, std::string_view to);

}  // namespace zolt::platform::os
