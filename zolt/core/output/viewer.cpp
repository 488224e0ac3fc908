// viewer.cpp - FILEBROWSE: a lazily built line index over the file, drawing
// with colour markers, panning and a forward search in 4,096-byte pieces.
#include "zolt/core/output/viewer.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "zolt/core/output/letters.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/text/codepage.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"

namespace zolt::core {

namespace con = platform::console;
namespace keys = platform::console::keys;

namespace {

// A line that reaches 255 bytes without a terminator is ended there, and its next byte starts a
// new line.
constexpr std::size_t kMaxLine = 255;
constexpr std::size_t kIndexPiece = 1024;
constexpr std::size_t kSearchPiece = 4096;

// Start offsets of the lines found so far; the file is read only as far as needed.
class LineIndex {
 public:
  // Binary mode keeps CR bytes and byte offsets as on disk, which the index and search offsets
  // rely on.
  bool open(const std::string& path) {
    file_.reset(std::fopen(path.c_str(), "rb"));
    return file_ != nullptr;
  }
  // True when line `n` (0-based) exists.
  bool has(std::size_t n) {
    while (starts_.size() <= n + 1 && !complete_) scanPiece();
    return n + 1 < starts_.size();
  }
  std::size_t total() {
    while (!complete_) scanPiece();
    // Indexes the whole file. The last entry of starts_ is an end, not a line, hence the minus
    // one.
    return starts_.size() - 1;
  }
  // Does no scanning, so callers pass only lines already indexed: line_ kept valid by has, and
  // foundLine_ from lineAt.
  std::uint64_t start(std::size_t n) const { return starts_[n]; }
  std::size_t longest() const { return longest_; }
  // The line holding byte `offset`.
  std::size_t lineAt(std::uint64_t offset) {
    while (!complete_ && starts_.back() <= offset) scanPiece();
    auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
    return std::size_t(it - starts_.begin()) - 1;
  }
  std::string line(std::size_t n) {
    if (!has(n)) return {};
    // The length includes the terminator, which cells later shows as a blank.
    return read(starts_[n], starts_[n + 1] - starts_[n]);
  }
  std::string read(std::uint64_t from, std::size_t length) {
    std::string out(length, '\0');
    // A failed seek gives an empty text, and a read near the end shrinks to the bytes present. An
    // empty result is what stops search.
    if (std::fseek(file_.get(), long(from), SEEK_SET) != 0) return {};
    out.resize(std::fread(out.data(), 1, length, file_.get()));
    return out;
  }

 private:
  void scanPiece() {
    char buf[kIndexPiece];
    // Each piece seeks to scanned_, the bytes consumed so far. Calls to read() share the FILE and
    // move its position between pieces, so this seek is needed.
    if (std::fseek(file_.get(), long(scanned_), SEEK_SET) != 0) {
      finish();
      return;
    }
    const std::size_t n = std::fread(buf, 1, sizeof buf, file_.get());
    // The end of the file, or a failed read, ends the index through finish.
    if (n == 0) {
      finish();
      return;
    }
    for (std::size_t i = 0; i < n; ++i) {
      ++scanned_;
      // The length counts the current line's bytes up to and including this one.
      const std::uint64_t length = scanned_ - starts_.back();
      // At LF or FF the line ends after the terminator, but its shown length drops the terminator
      // and a CR before it. For "ab\r\n", the length at the LF is 4 and the shown length is 2.
      // previous_ outlives the piece, so a CR that ends the previous piece still counts.
      if (buf[i] == '\n' || buf[i] == '\f') endLine(scanned_, length - 1 - (length > 1 && previous_ == '\r'));
      else if (length >= kMaxLine) endLine(scanned_, length);
      previous_ = buf[i];
    }
  }
  // `shown`: the line's length without its terminator (for panning).
  void endLine(std::uint64_t next, std::uint64_t shown) {
    // longest_ grows only over the lines indexed so far, so maxCol can increase as the view moves
    // down.
    longest_ = std::max<std::size_t>(longest_, std::size_t(shown));
    starts_.push_back(next);
  }
  void finish() {
    // A last line without a terminator is added at the end of the file; nothing is added when the
    // file ends right after a terminator.
    if (scanned_ > starts_.back()) endLine(scanned_, scanned_ - starts_.back());
    complete_ = true;
  }

  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> file_;
  // starts_[i] is where line i begins; the last entry is where the next line
  // would begin (the end of the lines found so far).
  std::vector<std::uint64_t> starts_{0};
  std::uint64_t scanned_ = 0;
  bool complete_ = false;
  std::size_t longest_ = 0;
  char previous_ = 0;
};

con::Attr attrOf(const std::string& colour, con::Attr fallback) {
  return con::parseColourPair(colour).value_or(fallback);
}

class Viewer {
 public:
  Viewer(con::Console& c, LineIndex& index, int top, int left, int bottom, int right, const FileBrowseOptions& o)
      : c_(c), index_(index), top_(top), left_(left), bottom_(bottom), right_(right), o_(o) {
    // A colour text that does not parse falls back to the fixed attribute given here.
    text_ = attrOf(o.textColour, 0x07);
    status_ = attrOf(o.statusColour, 0x09);
    highlight_ = attrOf(o.highlightColour, 0x79);
    prompt_ = attrOf(o.promptColour, 0x3C);
  }

  void run() {
    for (;;) {
      draw();
      // The whole box is redrawn before every key is read.
      const int key = c_.keyboard().read(std::nullopt, {"FILEBROWSE", 0, ""}).key;
      switch (key) {
        case keys::kEsc: return;
        case keys::kDown: down(); break;
        case keys::kUp: if (line_ > 0) --line_; break;
        // Moves through down() one line at a time, so it stops where the last line reaches the
        // bottom row and indexes only as far as needed.
        case keys::kPgDn: for (int i = 0; i < height(); ++i) down(); break;
        // Subtracts at most line_, so the unsigned top line stops at 0 instead of wrapping.
        case keys::kPgUp: line_ -= std::min<std::size_t>(line_, std::size_t(height())); break;
        case keys::kCtrlPgUp: line_ = 0; break;
        case keys::kCtrlPgDn: {
          const std::size_t total = index_.total();
          line_ = total > std::size_t(height()) ? total - std::size_t(height()) : 0;
          break;
        }
        case keys::kLeft: pan(-8); break;
        case keys::kRight: pan(8); break;
        case keys::kTab: pan(5); break;
        case keys::kShiftTab: pan(-5); break;
        case keys::kHome: col_ = 0; break;
        case keys::kEnd: col_ = maxCol(); break;
        case keys::kAltF: ask(); break;
        // Alt+R continues one byte past the last find, or from the top line's start when nothing
        // has been found. ask() clears found_ for each new text.
        case keys::kAltR: search(found_ ? foundAt_ + 1 : index_.start(line_)); break;
        default: break;
      }
    }
  }

 private:
  int height() const { return bottom_ - top_ + 1; }
  int width() const { return right_ - left_ + 1; }
  void down() {
    // Moves only if a line exists just below the box, so the last line never rises above the
    // bottom row.
    if (index_.has(line_ + std::size_t(height()))) ++line_;
  }
  std::size_t maxCol() const {
    // For a box 80 wide and a longest line of 100, maxCol is 20; lines no wider than the box give
    // 0.
    return index_.longest() > std::size_t(width()) ? index_.longest() - std::size_t(width()) : 0;
  }
  void pan(int by) {
    // Left stops at 0. Right stops at maxCol, but the max keeps col_ where it is if it already
    // lies beyond maxCol.
    if (by < 0) col_ -= std::min<std::size_t>(col_, std::size_t(-by));
    else col_ = std::max(col_, std::min(col_ + std::size_t(by), maxCol()));
  }

  // A shown cell and the byte of the line it comes from (a find is highlighted by bytes).
  struct Shown {
    con::Cell cell;
    // The byte index into the line after lineBlock. It matches file offsets while lineBlock keeps
    // lengths, as reportLineBlock does.
    std::size_t at;
  };

  // The line's cells after blanks, the line block and the colour markers.
  // Other control bytes (printer codes such as SI and DC2 at a line's start)
  // are the printer's, not text: they take no cell.
  std::vector<Shown> cells(std::size_t n) {
    std::string s = index_.line(n);
    for (char& ch : s)
      if (ch == '\n' || ch == '\f' || ch == '\r' || ch == '\x1A') ch = ' ';
    // lineBlock runs after the blanking and before the markers are read, so it sees marker
    // sequences.
    if (o_.lineBlock) s = o_.lineBlock(std::move(s));
    std::vector<Shown> out;
    con::Attr a = text_;
    for (std::size_t i = 0; i < s.size(); ++i) {
      // A recognised letter switches the colour for the rest of the line and skips three bytes.
      // Any other letter drops only the two tildes. "~~" at a line's very end fails the length
      // check and is shown as two tildes.
      if (s.compare(i, 2, "~~") == 0 && i + 2 < s.size()) {
        auto m = o_.markers.find(s[i + 2]);
        if (m != o_.markers.end()) {
          a = m->second == "D" ? text_ : attrOf(m->second, text_);
          i += 2;
          continue;
        }
        i += 1;  // "~~" dropped, the character after it shown
        continue;
      }
      // Control bytes are skipped, but the following bytes keep their own index, so highlighting
      // stays aligned.
      if (std::uint8_t(s[i]) < 0x20) continue;
      out.push_back({{std::uint8_t(s[i]), a}, i});
    }
    return out;
  }

  void draw() {
    con::Screen& s = c_.screen();
    con::ScreenBatch batch(s);
    for (int r = 0; r < height(); ++r) {
      const std::size_t n = line_ + std::size_t(r);
      std::vector<Shown> row = index_.has(n) ? cells(n) : std::vector<Shown>{};
      for (int k = 0; k < width(); ++k) {
        const std::size_t at = col_ + std::size_t(k);
        // col_ counts cells, not bytes, and cells past the row are blanks in the text colour.
        con::Cell cell = at < row.size() ? row[at].cell : con::Cell{' ', text_};
        const std::size_t byte = at < row.size() ? row[at].at : std::string::npos;
        // A cell is highlighted when its byte lies within [foundCol_, foundCol_ + needle size) on
        // the found line.
        if (found_ && n == foundLine_ && byte >= foundCol_ && byte < foundCol_ + needle_.size()) cell.attr = highlight_;
        s.write(top_ + r, left_ + k, std::string(1, char(cell.ch)), cell.attr);
      }
    }
    s.setCursor(top_, left_);
  }

  void ask() {
    std::string prompt = EKR_CZS("Upi{ite tekst za tra" + t852("ž") + "enje:");
    platform::Value text = platform::Value::character(std::string(25, ' '));
    c_.screen().write(bottom_, left_, std::string(std::size_t(width()), ' '), prompt_);
    c_.screen().write(bottom_, left_, prompt, prompt_);
    platform::forms::FormResult r = platform::forms::editField(
        c_, bottom_, left_ + int(prompt.size()) + 1, platform::forms::bindValue("TRAZI", text), "@!",
        {"FILEBROWSE", 0, "TRAZI"});
    // Esc or a blank entry keeps the previous text and its find.
    if (r.exitKey == keys::kEsc) return;
    const std::string typed = trim(text.text());
    if (typed.empty()) return;
    // Both the text and each searched piece are upper-cased in code page 852, so the search
    // ignores letter case.
    needle_ = platform::cp::upper852(typed);
    // A new text resets the count and searches from the start of the box's top line.
    finds_ = 0;
    found_ = false;
    search(index_.start(line_));
  }

  // Forward search from byte `from`, in pieces with the tail of the previous
  // piece carried over so a match across two pieces is found.
  void search(std::uint64_t from) {
    if (needle_.empty()) return;
    std::string carry;
    std::uint64_t pos = from;
    for (;;) {
      std::string piece = index_.read(pos, kSearchPiece);
      if (piece.empty()) break;
      // A hit at position hit in hay lies at file offset pos - carry.size() + hit.
      const std::string hay = carry + platform::cp::upper852(piece);
      const std::size_t hit = hay.find(needle_);
      if (hit != std::string::npos) {
        show(pos - carry.size() + hit);
        return;
      }
      // Only needle size minus one bytes are carried, since a whole match inside them would
      // already have been found. With needle "ABC", a piece ending "AB" and the next starting "C"
      // still match.
      const std::size_t keep = std::min(hay.size(), needle_.size() - 1);
      carry = hay.substr(hay.size() - keep);
      pos += piece.size();
    }
    // Nothing more.
    draw();
    // finds_ counts the finds since the last new text; the message is cut to the box width.
    const std::string msg = " " + std::to_string(finds_) + " Occurences Found - No More Finds (Press Any Key) ";
    c_.screen().write(bottom_, left_, std::string(std::size_t(width()), ' '), status_);
    c_.screen().write(bottom_, left_, msg.substr(0, std::size_t(width())), status_);
    c_.tone(100, 1);
    c_.keyboard().wait(std::nullopt);
  }

  void show(std::uint64_t offset) {
    ++finds_;
    found_ = true;
    foundAt_ = offset;
    foundLine_ = index_.lineAt(offset);
    // foundCol_ is a byte offset within the line.
    foundCol_ = std::size_t(offset - index_.start(foundLine_));
    // A find outside the shown rows becomes the top row.
    if (foundLine_ < line_ || foundLine_ >= line_ + std::size_t(height())) line_ = foundLine_;
    // When the match is not wholly visible, the view pans so that it starts 8 columns from the
    // left edge, or at column 0 when closer to the start.
    if (foundCol_ < col_ || foundCol_ + needle_.size() > col_ + std::size_t(width()))
      col_ = foundCol_ > 8 ? foundCol_ - 8 : 0;
  }

  con::Console& c_;
  LineIndex& index_;
  int top_, left_, bottom_, right_;
  // A reference, so the options must outlive the Viewer. FILEBROWSE passes its caller's options.
  const FileBrowseOptions& o_;
  con::Attr text_, status_, highlight_, prompt_;
  std::size_t line_ = 0, col_ = 0;
  std::string needle_;
  int finds_ = 0;
  bool found_ = false;
  std::uint64_t foundAt_ = 0;
  std::size_t foundLine_ = 0, foundCol_ = 0;
};

// A message on the bottom row until a key.
void notice(const std::string& text) {
  con::Console& c = con::console();
  clearRow(24);
  c.say(24, 0, text);
  c.keyboard().wait(std::nullopt);
}

// Equal to the FileBrowseOptions defaults except for lineBlock.
FileBrowseOptions reportOptions() {
  FileBrowseOptions o;
  o.textColour = "W/N";
  o.statusColour = "B+/N";
  o.highlightColour = "B+/W";
  o.promptColour = "R+/BG";
  o.lineBlock = reportLineBlock;
  return o;
}

}  // namespace

std::string reportLineBlock(std::string line) {
  // Replaces every substring, so "Functions" becomes "FUNCTIONs". The length never changes, which
  // keeps the byte positions used for highlighting.
  for (std::size_t p = line.find("Function"); p != std::string::npos; p = line.find("Function", p + 8))
    line.replace(p, 8, "FUNCTION");
  return line;
}

bool FILEBROWSE(std::string_view file, int top, int left, int bottom, int right, const FileBrowseOptions& options) {
  LineIndex index;
  // The file is opened before any screen state changes, so a failure returns false with the screen
  // untouched.
  if (!index.open(platform::os::mapPathForOpen(file))) return false;
  con::Console& c = con::console();
  // The guards restore the screen and colour on return. Blink mode is switched off for the view
  // and set back afterwards.
  con::ScreenGuard screen(c);
  con::ColourGuard colour(c);
  const bool blink = c.screen().blinkMode();
  c.screen().setBlinkMode(false);
  c.screen().setCursorShape(con::CursorShape::None);
  Viewer(c, index, top, left, bottom, right, options).run();
  c.screen().setBlinkMode(blink);
  return true;
}

void TXT_BROWSE(std::string_view file) {
  con::Console& c = con::console();
  // A blank name shows the usage line on row 24, and the screen is restored after a key.
  if (trim(file).empty()) {
    con::ScreenGuard screen(c);
    notice("Browse <cFileName>");
    return;
  }
  if (!platform::os::fileExists(file)) {
    con::ScreenGuard screen(c);
    notice(std::string(file) + " not found!");
    return;
  }
  // The box covers the whole screen.
  FILEBROWSE(file, 0, 0, con::kScreenRows - 1, con::kScreenCols - 1, reportOptions());
}

void BROW() { TXT_BROWSE("0.DOK"); }

}  // namespace zolt::core
