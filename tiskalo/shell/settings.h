// settings.h - the print bridge's user settings: ten values with their packing.
//
// The values keep the names and the bit packing of the bridge's registry key
// "Software\Veltano\Tiskalo"; on this system they live in an INI file
// ($XDG_CONFIG_HOME/tiskalo/settings.ini, default ~/.config) whose section is
// that key's name. Strings are stored in double quotes so that blanks at
// their ends survive; numbers are unsigned 32-bit decimals. The folder is
// made with mode 0700 and the file written with mode 0600.
//
// "Config" bits: 0 delete input, 1 graphics characters, 2 enabled (tray),
// 3 print dialog, 4 restore focus, 5 landscape, 6 PDF, 7-9 mail mode,
// 10 per-page files, 11 destination dialog, 12 lines, 13 RAW, 14 RTF,
// 15 silent, 16-23 character set, 24-31 euro code.
// "Config1": bits 0-7 national set, 8-15 lines per page, 16-23 fit percent.
// "Margins": left << 16 | top. "WatermarkXY": x << 16 | y.
// "WatermarkDPI": paper code << 16 | resolution.
// Every field is clamped into its width before it is packed, so a value too
// large for its bits never spills into the next field.
#pragma once

#include <cstdint>
#include <string>

#include "tiskalo/engine/printing.h"

namespace tiskalo::shell {

inline constexpr const char* kSettingsSection = "Software\\Veltano\\Tiskalo";

// $XDG_CONFIG_HOME/tiskalo/settings.ini (XDG_CONFIG_HOME unset or relative:
// $HOME/.config).
std::string SettingsPath();

// Bit 2 carries m_bEnabled: a save from the configuration keeps the state
// the instance has, so a crash after it never leaves the bridge disabled.
std::uint32_t PackConfig(const CPrinting& p);
void UnpackConfig(std::uint32_t v, CPrinting& p);
std::uint32_t PackConfig1(const CPrinting& p);
void UnpackConfig1(std::uint32_t v, CPrinting& p);
std::uint32_t PackMargins(const CPrinting& p);
void UnpackMargins(std::uint32_t v, CPrinting& p);
std::uint32_t PackWatermarkXY(const CPrinting& p);
void UnpackWatermarkXY(std::uint32_t v, CPrinting& p);
std::uint32_t PackWatermarkDpi(const CPrinting& p);
void UnpackWatermarkDpi(std::uint32_t v, CPrinting& p);

// Reads the ten values into the job context. 1 when all ten were there;
// values present are taken even when others are missing.
int LoadSettings(CPrinting& p, const std::string& path = SettingsPath());
// Writes the ten values; 1 when the file was written.
int SaveSettings(const CPrinting& p, const std::string& path = SettingsPath());
// Stores m_bEnabled into bit 2 of "Config"; nothing when the file or the
// value is missing.
void SaveEnabledState(const CPrinting& p, const std::string& path = SettingsPath());

// "[Options] InBandAllSwitches=1" in the settings file lets in-band blocks of
// print files use every switch, as trusted files did of old; by default they
// may set only the layout switches, for their own file.
bool InBandAllSwitchesAllowed(const std::string& path = SettingsPath());

}  // namespace tiskalo::shell
