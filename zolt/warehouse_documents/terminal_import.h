// terminal_import.h - INV_TERM: the counts a hand-held terminal leaves in
// "C:\ZOLT_INV\INV_DOWN.TXT" added to the stocktaking's count table.
//
// The file comes from outside: only a regular file of at most 16 MB is read,
// whole, and every line is checked before anything changes. A good file is
// applied under one file lock of the count table and then moved to a dated
// name beside it, so it is never counted twice and never lost.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zolt::warehouse {

inline constexpr std::uintmax_t kTerminalFileLimit = 16u * 1024 * 1024;

struct TerminalCount {
  std::string code;  // trimmed
  double quantity = 0;
  std::size_t line = 0;  // 1-based line of the file
  std::string shown;     // the line as a refusal shows it
};

struct TerminalFile {
  // Empty: no line holds a count (nothing to transfer).
  enum class State { Good, Missing, Damaged, Empty };
  State state = State::Good;
  std::size_t badLine = 0;  // 1-based; 0 when the file as a whole is refused
  std::string shown;        // the bad line's first 40 characters, control bytes as "?"
  std::string reason;       // why the line is refused, when more than its form (CP852)
  std::vector<TerminalCount> counts;  // lines with a count, in file order
};

// Checks a file's text line by line: CR LF or a lone LF ends a line, the last
// may have no end; blank lines are skipped; every other line is a code (the
// text before the first ";", trimmed, possibly empty: an unknown code), ";"
// and, trimmed, digits with at most one "." in at most 10 characters, a
// quantity the count field N_KOLIC holds with no more decimals than it
// keeps; no control bytes anywhere. A text without a count is Empty.
TerminalFile parseTerminalText(std::string_view text);
// Reads and checks the file: missing, not a regular file, larger than the
// limit or unreadable is refused as a whole.
TerminalFile readTerminalFile(const std::filesystem::path& file);

// The terminal file of the session: "C:\ZOLT_INV\INV_DOWN.TXT" mapped.
std::filesystem::path terminalFilePath();
// Its dated name after the import: "INV_DOWN_yyyymmdd_hhmmss.TXT" beside it.
std::filesystem::path terminalArchivePath(const std::filesystem::path& file);

struct TerminalImport {
  enum class Result { Done, NotRun, Missing, Damaged, Empty, NoTable, GivenUp, NotMoved, NotWritten };
  Result result = Result::NotRun;
  TerminalFile file;
  std::vector<TerminalCount> unknown;  // codes without a card: reported, not counted
  std::filesystem::path movedTo;
  std::size_t stoppedAt = 0;
};
// Applies the file to the count table of the active warehouse: a count row
// whose code equals the line's gets the quantity added; else the card with
// exactly that code gets a row (prices and deposit as every count form
// takes them); else the line is unknown. Every line is checked against the
// tables first: a running count N_KOLIC cannot hold refuses the file
// (Damaged, the line named), nothing changed and the file left in place.
// A write refused midway (NotWritten) stops with the lines written so far
// kept and the file under its dated name (`stoppedAt` the line not written).
TerminalImport importTerminalFile(const std::filesystem::path& file);

// The routine of the stocktaking menu: question, import, report or message.
void INV_TERM();

}  // namespace zolt::warehouse
