// message_sweep_test.cpp - every message of the modules shows whole: read
// from the sources, each literal text given to a one-row writer is shown as
// that call shows it (at its row and column, centred, or through the message
// routines, which break a wide text at a blank); and the built messages of
// postings, take-overs and cards with their widest values, through the
// routines the modules show them with. Nothing may be cut at the screen's or
// a box's edge (the screen's record of cut texts), and the rows shown hold
// every word of the text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "zolt/core/posting_steps.h"
#include "zolt/core/posting_journal.h"
#include "zolt/core/screens.h"
#include "zolt/core/tests/demo_fixture.h"
#include "zolt/core/util.h"
#include "zolt/partners/common.h"
#include "zolt/warehouse/levelling.h"
#include "zolt/warehouse/posting_steps.h"
#include "zolt/warehouse/support.h"

namespace zolt::core::testing {
namespace {

namespace con = platform::console;
namespace fs = std::filesystem;

// ---------------------------------------------------------------- the sources

// A call that writes a message on one row, with a text made of literals only.
struct LiteralMessage {
  std::string where;    // file:line
  std::string routine;  // the name called
  int row = 24, col = -1;  // col -1: centred (SREDINA) or a message routine
  std::string text;     // CP852
};

// The routines that show a row-24 (or row-22/23) message, each breaking a
// wide text at a blank.
// The files' own small routines that show their text through one of them
// are named here too.
const std::vector<std::string> kMessageRoutines = {
    "rowMessage", "wideRowMessage", "rowMessageKey", "rowMessageUntilKey", "message24",  "message852",
    "centred24",  "notice24",       "cannotRun",     "rowFailure",         "row22",      "refuseLine",
    "refuse",     "warn",           "failed",        "deviceFailed",       "flagMessage", "message",
    "row23"};

// The text between the parenthesis at `open` and its match; npos when none.
std::size_t closing(const std::string& s, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"' || c == '\'') {
      for (++i; i < s.size() && s[i] != c; ++i)
        if (s[i] == '\\') ++i;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && --depth == 0) {
      return i;
    }
  }
  return std::string::npos;
}

// The arguments of a call, split at top-level commas.
std::vector<std::string> arguments(const std::string& s) {
  std::vector<std::string> out(1);
  int depth = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"' || c == '\'') {
      const std::size_t from = i;
      for (++i; i < s.size() && s[i] != c; ++i)
        if (s[i] == '\\') ++i;
      out.back() += s.substr(from, i - from + 1);
      continue;
    }
    if (c == '(' || c == '{' || c == '[') ++depth;
    if (c == ')' || c == '}' || c == ']') --depth;
    if (c == ',' && depth == 0) out.emplace_back();
    else out.back() += c;
  }
  return out;
}

// The text of an argument made of string literals only (in t852(...), joined
// by "+" or written side by side), as CP852; nullopt for anything built.
std::optional<std::string> literalText(std::string a) {
  for (const char* wrap : {"core::t852(", "t852(", "cp("}) {
    for (std::size_t p; (p = a.find(wrap)) != std::string::npos;) {
      const std::size_t open = p + std::string(wrap).size() - 1, close = closing(a, open);
      if (close == std::string::npos) return std::nullopt;
      a = a.substr(0, p) + a.substr(open + 1, close - open - 1) + a.substr(close + 1);
    }
  }
  // The letters are UTF-8 in the sources; a "\xNN" escape is a CP852 byte.
  std::string text, utf8;
  const auto letters = [&] {
    text += platform::cp::utf8ToCp852(utf8);
    utf8.clear();
  };
  bool any = false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char c = a[i];
    if (std::isspace(static_cast<unsigned char>(c)) || c == '+') continue;
    if (c != '"') return std::nullopt;
    for (++i; i < a.size() && a[i] != '"'; ++i) {
      if (a[i] != '\\') {
        utf8 += a[i];
        continue;
      }
      const char e = a[++i];
      if (e == 'x') {
        letters();
        text += char(std::stoi(a.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        utf8 += e == 'n' ? '\n' : e;
      }
    }
    any = true;
  }
  if (!any) return std::nullopt;
  letters();
  return text;
}

bool nameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::optional<int> number(const std::string& a) {
  const std::string t = trim(a);
  if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return std::stoi(t);
}

// Every literal message of the programs' sources: the message routines, the
// centred writer, and positioned writes on rows 22-24.
std::vector<LiteralMessage> literalMessages() {
  std::vector<LiteralMessage> found;
  const fs::path root = ZOLT_SOURCE_DIR;
  for (const char* dir : {"zolt", "kasaw"}) {
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root / dir)) {
      const fs::path& p = e.path();
      if (p.extension() != ".cpp" || p.string().find("/tests/") != std::string::npos ||
          p.string().find("/demo/") != std::string::npos)
        continue;
      std::ifstream in(p);
      std::stringstream buffer;
      buffer << in.rdbuf();
      const std::string src = buffer.str();
      for (std::size_t i = 0; i < src.size(); ++i) {
        if (!std::isalpha(static_cast<unsigned char>(src[i])) || (i > 0 && nameChar(src[i - 1]))) continue;
        std::size_t end = i;
        while (end < src.size() && nameChar(src[end])) ++end;
        const std::string name = src.substr(i, end - i);
        if (end >= src.size() || src[end] != '(') {
          i = end;
          continue;
        }
        const bool routine =
            std::find(kMessageRoutines.begin(), kMessageRoutines.end(), name) != kMessageRoutines.end();
        if (!routine && name != "SREDINA" && name != "say") {
          i = end;
          continue;
        }
        const std::size_t close = closing(src, end);
        if (close == std::string::npos) break;
        const std::vector<std::string> args = arguments(src.substr(end + 1, close - end - 1));
        LiteralMessage m;
        const long line = std::count(src.begin(), src.begin() + long(i), '\n') + 1;
        m.where = p.lexically_relative(root).string() + ":" + std::to_string(line);
        m.routine = name;
        std::optional<std::string> text;
        if (routine) {
          text = literalText(args[0]);
        } else if (name == "SREDINA" && args.size() == 2) {
          const std::optional<int> row = number(args[1]);
          if (row) m.row = *row, text = literalText(args[0]);
        } else if (name == "say" && args.size() >= 3) {
          const std::optional<int> row = number(args[0]), col = number(args[1]);
          if (row && col && *row >= 22 && *row <= 24) m.row = *row, m.col = *col, text = literalText(args[2]);
        }
        if (text && !trim(*text).empty()) {
          m.text = *text;
          found.push_back(m);
        }
        i = end;
      }
    }
  }
  return found;
}

// A CP852 text as the screen shows it (control bytes as their glyphs), UTF-8.
std::string glyphs(const std::string& cp852) {
  std::string out;
  for (char b : cp852) platform::cp::appendUtf8(out, platform::cp::cp852GlyphToUnicode(static_cast<unsigned char>(b)));
  return out;
}

// The words of `text` (UTF-8) in order.
std::string words(const std::string& utf8Text) {
  std::istringstream in(utf8Text);
  std::string w, out;
  while (in >> w) out += (out.empty() ? "" : " ") + w;
  return out;
}

class MessageSweep : public DemoTest {
 protected:
  // The words on rows top..bottom, read left to right, top to bottom.
  std::string shown(int top, int bottom) {
    std::string all;
    for (int r = top; r <= bottom; ++r) all += kit().screen().rowText(r) + " ";
    return words(all);
  }
  // Shows `text` as `show` does, then checks that nothing was cut and that
  // rows 21-24 hold its words while it is shown (a key ends the message;
  // `show` gives the words itself when it takes the message away without one).
  void expectWhole(const std::string& what, const std::string& text, const std::function<std::string()>& show) {
    SCOPED_TRACE(what + ": \"" + utf8(text) + "\"");
    kit().console().clear();
    con::clearCutTexts();
    std::string seen;
    kit().check("message", [&](const con::Screen&) {
      seen = shown(21, 24);
      return std::string();
    });
    kit().keys("Enter");
    const std::string told = show();
    kit().dropScript();
    if (!told.empty()) seen = told;
    else if (seen.empty()) seen = shown(21, 24);
    for (const con::CutText& t : con::cutTexts())
      ADD_FAILURE() << "cut at row " << t.row << ", column " << t.col << ": \"" << t.text << "\"";
    EXPECT_NE(seen.find(words(glyphs(text))), std::string::npos) << "on the screen: " << seen;
  }
  // A message on row 22 from column 3 (the line editors'), read while shown.
  std::string onRow22(const std::string& text, int width) {
    const MessageLines lines(text, 22, 3, width);
    return shown(21, 24);
  }
};

// Every literal message of the sources fits where its call shows it.
TEST_F(MessageSweep, EveryLiteralMessageOfTheSourcesShowsWhole) {
  const std::vector<LiteralMessage> messages = literalMessages();
  // The sweep reads what it should: known calls of each kind are among them.
  const auto has = [&](const std::string& start) {
    for (const LiteralMessage& m : messages)
      if (utf8(m.text).rfind(start, 0) == 0) return true;
    return false;
  };
  EXPECT_TRUE(has("Registar članova koristi druga stanica"));
  EXPECT_TRUE(has("NEMA PODATAKA ZA ZADANO RAZDOBLJE"));
  EXPECT_TRUE(has("Unešena šifra već postoji"));
  EXPECT_TRUE(has("Knjiga URA ili plaćanja su otvorena na drugoj stanici"));
  EXPECT_GT(messages.size(), 150u);
  for (const LiteralMessage& m : messages) {
    expectWhole(m.where + " " + m.routine, m.text, [&] {
      if (m.col >= 0) kit().console().say(m.row, m.col, m.text);
      else if (m.routine == "SREDINA") SREDINA(m.text, m.row);
      else if (m.routine == "row23") SREDINA(m.text, 23);
      else if (m.routine == "row22" || m.routine == "refuseLine") return onRow22(m.text, 75);
      else if (m.routine == "message24") warehouse::message24(m.text);
      else if (m.routine == "rowMessage" && m.where.rfind("zolt/partners/", 0) == 0) partners::rowMessage(m.text);
      else (void)rowMessageUntilKey(m.text);  // the file's own routines show through it
      return std::string();
    });
  }
}

// The messages built from names and numbers, with the widest of each, through
// the routines that show them.
TEST_F(MessageSweep, BuiltMessagesWithTheirWidestValuesShowWhole) {
  setVarText("SKL_NAZ", "VELEPRODAJ");
  const std::string code(15, '8');
  const TooLarge card{"SKL_1", "SKL_KOL", "9999999.99", true};
  const TooLarge amount{"FAKTURE", "IZNOS", "999999999999.99", false};
  PostingOutcome stopped;
  stopped.failedTable = "STATIST";
  stopped.written = true;
  PostingOutcome refused = stopped;
  refused.written = false;
  refused.failedTable = "INVENTUR";
  PostingOutcome tooWide;
  tooWide.tooLarge = card;
  const std::string stocktaking = t852("inventure skladišta VELEPRODAJ");
  const std::vector<std::pair<std::string, std::string>> texts = {
      {"levelling stopped", warehouse::levellingStoppedMessage(stopped)},
      {"levelling refused", warehouse::levellingStoppedMessage(refused)},
      {"levelling too wide", warehouse::levellingStoppedMessage(tooWide)},
      {"levelling finished", warehouse::levellingFinishedMessage()},
      {"stocktaking stopped", stoppedMessage(stocktaking, "INVENTUR", true) + t852(" (tipka)")},
      {"stocktaking refused", stoppedMessage(stocktaking, "INVENTUR", false) + t852(" (tipka)")},
      {"posting stopped", stoppedMessage(t852("kalkulacije br. 99999999"), "KALK_02P", false)},
      {"card too large", warehouse::cardTooLargeMessage(code, card) + t852(" Stavka nije promijenjena.")},
      {"amount too large", tooLargeMessage(t852("međuskladišnice"), amount)},
      {"finished", finishedMessage(t852("nivelacije cijena skladišta VELEPRODAJ"))},
  };
  for (const auto& [what, text] : texts) {
    expectWhole(what + " (row 24)", text, [&] {
      warehouse::message24(text);
      return std::string();
    });
    expectWhole(what + " (partners)", text, [&] {
      partners::rowMessage(text);
      return std::string();
    });
    expectWhole(what + " (row 22)", text, [&] { return onRow22(text, 76); });
  }
}

// The routines give back what the message covered.
TEST_F(MessageSweep, AWideMessageGivesBackTheRowsItTook) {
  const std::string text = stoppedMessage(t852("nivelacije cijena skladišta VELEPRODAJ"), "STATIST", true);
  ASSERT_GT(text.size(), 80u);
  kit().console().clear();
  kit().console().say(22, 0, "redak 22");
  kit().console().say(23, 0, "redak 23");
  kit().console().say(24, 0, "redak 24");
  const std::string before = kit().screen().saveAll();
  kit().keys("Enter");
  warehouse::message24(text);
  EXPECT_EQ(kit().screen().saveAll(), before);
  {
    const MessageLines lines(text, 22, 3, 76);
    EXPECT_EQ(trim(row(23)).rfind("redak", 0), std::string::npos) << "row 23 carries the message on";
  }
  EXPECT_EQ(trim(row(23)), "redak 23");
  kit().dropScript();
}

}  // namespace
}  // namespace zolt::core::testing
