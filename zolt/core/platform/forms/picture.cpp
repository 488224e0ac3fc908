// picture.cpp - picture parsing and the edit buffer of an entry field.
#include "zolt/core/platform/forms/picture.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "zolt/core/platform/text/codepage.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/platform/values/number_format.h"

namespace zolt::platform::forms {
namespace {

// Only the ASCII digits count, so bytes above 127 in the code page are never digits.
bool isDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// These are the only edit places in a number template. A '.' or ',' is a literal, and build()
// separately takes the first '.' as the decimal point.
bool isNumberPlace(char t) { return t == '9' || t == '#' || t == '-' || t == '*' || t == '$'; }

bool isTextPlace(char t) {
  // Upper-casing makes the lower-case template letters a, n, x, l and y edit places as well.
  switch (std::toupper(static_cast<unsigned char>(t))) {
    case '9': case '#': case 'A': case 'N': case 'X': case '!': case 'L': case 'Y': return true;
    default: return false;
  }
}

// The date template of the current date format: every letter a digit place.
std::string dateTemplate() {
  // Each letter of the date format becomes a digit place and everything else stays a literal
  // separator. For instance, "DD.MM.YY" becomes "99.99.99".
  std::string t = dates::format();
  for (char& c : t)
    if (std::isalpha(static_cast<unsigned char>(c))) c = '9';
  return t;
}

// Yes/no letters: T, Y, D are yes, F and N no; 0 for anything else.
char yesNo(std::uint8_t ch) {
  // Lower-case letters are taken too. Every yes letter maps to kYesLetter and every no letter to
  // kNoLetter, so callers compare with those two constants.
  switch (std::toupper(ch)) {
    case 'D': case 'Y': case 'T': return kYesLetter;
    case 'N': case 'F': return kNoLetter;
    default: return 0;
  }
}

}  // namespace

// The function letters run up to the first blank, and the template is the rest after that one
// blank. For example, "@S10 XXXX" gives scroll 10 and template "XXXX". "@K!" has no blank, so its
// template stays empty and build() chooses one.
Picture Picture::parse(std::string_view text) {
  Picture p;
  if (text.empty() || text[0] != '@') {
    p.tmpl = std::string(text);
    return p;
  }
  std::size_t i = 1;
  for (; i < text.size() && text[i] != ' '; ++i) {
    switch (std::toupper(static_cast<unsigned char>(text[i]))) {
      case '!': p.upper = true; break;
      case 'D': p.date = true; break;
      case 'K': p.clearFirst = true; break;
      case 'Z': p.zeroBlank = true; break;
      case 'B': p.left = true; break;
      case 'R': p.literalsOut = true; break;
      case 'E': p.european = true; break;
      case 'A': p.lettersOnly = true; break;
      case 'S': {
        int n = 0;
        while (i + 1 < text.size() && isDigit(static_cast<std::uint8_t>(text[i + 1]))) n = n * 10 + (text[++i] - '0');
        p.scroll = n;
        break;
      }
      default: break;  // functions of no meaning in entry
    }
  }
  // Only the single separating blank is skipped, so any further blanks become literals of the
  // template.
  if (i < text.size()) p.tmpl = std::string(text.substr(i + 1));
  return p;
}

// build() needs original_ and pic_ already set, and load() needs the template, places and decimal
// point that build() makes, so the order of these calls matters.
EditBuffer::EditBuffer(const Value& value, std::string_view picture) : original_(value), pic_(Picture::parse(picture)) {
  build();
  load(value);
}

void EditBuffer::build() {
  // Every value type other than number, date and logical is edited as text, memo included.
  switch (original_.type()) {
    case ValueType::Number: kind_ = EditKind::Number; break;
    case ValueType::Date: kind_ = EditKind::Date; break;
    case ValueType::Logical: kind_ = EditKind::Logical; break;
    default: kind_ = EditKind::Text; break;
  }
  tmpl_ = pic_.tmpl;
  // A date value always gets the date template, replacing any picture template. Text gets it only
  // with @D and no template of its own.
  if (kind_ == EditKind::Date || (pic_.date && kind_ == EditKind::Text && tmpl_.empty())) tmpl_ = dateTemplate();
  // A logical value always has one place, whatever the picture said.
  if (kind_ == EditKind::Logical) tmpl_ = "L";
  if (kind_ == EditKind::Number && tmpl_.empty()) {
    int w = original_.width() > 0 ? original_.width() : numfmt::displayWidth(original_);
    int d = original_.decimals() >= 0 ? original_.decimals() : numfmt::displayDecimals(original_);
    // With no template, the value's width and decimals give one. For example, w=8 and d=2 give
    // "99999.99", and w=3 and d=2 give "999" because the point would leave no integer place. A
    // width of 0 gives "9".
    if (d > 0 && w > d + 1) tmpl_ = std::string(std::size_t(w - d - 1), '9') + "." + std::string(std::size_t(d), '9');
    else tmpl_ = std::string(std::size_t(std::max(w, 1)), '9');
  }
  // There is one place per byte of the text, at least one, and the places are '!' under @! so
  // every byte is upper-cased.
  if (kind_ == EditKind::Text && tmpl_.empty())
    tmpl_ = std::string(std::max<std::size_t>(original_.text().size(), 1), pic_.upper ? '!' : 'X');

  // The buffer always has one byte per template position, with literals copied in, so it can be
  // shown as it stands.
  editable_.assign(tmpl_.size(), false);
  buffer_.assign(tmpl_.size(), ' ');
  point_ = -1;
  for (std::size_t i = 0; i < tmpl_.size(); ++i) {
    const char t = tmpl_[i];
    bool isPlace = false;
    if (kind_ == EditKind::Number) {
      isPlace = isNumberPlace(t);
      // Only the first '.' becomes the point. It is not a place, so it also stays in the buffer as
      // a literal.
      if (t == '.' && point_ < 0) point_ = int(i);
    } else if (kind_ == EditKind::Date) {
      isPlace = t == '9';
    } else if (kind_ == EditKind::Logical) {
      isPlace = true;
    } else {
      isPlace = isTextPlace(t);
    }
    editable_[i] = isPlace;
    if (!isPlace) {
      char lit = t;
      // @E swaps only the shown separators. point_ is still found by the '.' in the template.
      if (kind_ == EditKind::Number && pic_.european) lit = t == '.' ? ',' : t == ',' ? '.' : t;
      buffer_[i] = lit;
    }
  }
  // @S n is cut to the width, and 0 shows the whole field.
  view_ = pic_.scroll > 0 ? std::min(pic_.scroll, width()) : width();
  clearOnType_ = pic_.clearFirst || kind_ == EditKind::Number;
}

void EditBuffer::load(const Value& v) {
  // This blanks only the places, so the literals written by build() stay.
  clearPlaces();
  switch (kind_) {
    case EditKind::Number: {
      // Under @Z a zero is loaded as blank places.
      if (pic_.zeroBlank && v.num() == 0) break;
      int intPlaces = 0, decPlaces = 0;
      for (int i = 0; i < width(); ++i)
        if (place(i)) (point_ >= 0 && i > point_ ? decPlaces : intPlaces)++;
      const int w = intPlaces + (decPlaces > 0 ? decPlaces + 1 : 0);
      // The loops below read s as intPlaces integer characters at indices 0 to intPlaces-1, then
      // the decimals from index intPlaces+1, skipping the point.
      const std::string s = numfmt::str(v.num(), w, decPlaces);
      // Integer characters right to left into the places before the point.
      int k = intPlaces - 1;
      // The integer characters are laid from the place just before the point towards the left, so
      // literals such as the ',' in "9,999.99" are stepped over.
      for (int i = (point_ >= 0 ? point_ : width()) - 1; i >= 0 && k >= 0; --i)
        if (place(i)) buffer_[std::size_t(i)] = s[std::size_t(k--)];
      k = intPlaces + 1;
      // The point_ >= 0 test keeps this loop from running when the template has no point. The k
      // check stops at the end of s.
      for (int i = point_ + 1; point_ >= 0 && i < width(); ++i)
        if (place(i) && k < int(s.size())) buffer_[std::size_t(i)] = s[std::size_t(k++)];
      break;
    }
    case EditKind::Date: {
      // Day 0 in a true date is an empty date, so the places stay blank. A date held as text is
      // copied as it is.
      if (v.day() == 0 && !v.isText()) break;
      const std::string s = v.isText() ? v.text() : dates::dtoc(v.day());
      // Only the characters at place positions are taken, so the template's separators stay. This
      // relies on the text lining up with the date format.
      for (int i = 0; i < width() && i < int(s.size()); ++i)
        if (place(i)) buffer_[std::size_t(i)] = s[std::size_t(i)];
      break;
    }
    case EditKind::Logical:
      buffer_[0] = v.flag() ? kYesLetter : kNoLetter;
      break;
    case EditKind::Text: {
      const std::string& s = v.text();
      std::size_t k = 0;
      for (int i = 0; i < width(); ++i) {
        // Example: template "99-99" with value "12-34". Without @R, k skips the '-' so the places
        // get 1, 2, 3 and 4. With @R the value is "1234" and every byte goes to a place.
        if (!place(i)) {
          if (!pic_.literalsOut) ++k;  // the literal stands in for the value's byte
          continue;
        }
        // Places past the end of the value are blank.
        std::uint8_t c = k < s.size() ? static_cast<std::uint8_t>(s[k]) : ' ';
        ++k;
        // Upper-casing uses the code page 852 mapping, for @! and for each '!' position.
        if (pic_.upper || tmpl_[std::size_t(i)] == '!') c = cp::upper852(c);
        buffer_[std::size_t(i)] = static_cast<char>(c);
      }
      break;
    }
  }
  // With no place at all the cursor sits on 0. type() then refuses, because place(0) is false.
  pos_ = std::max(firstPlace(), 0);
  viewStart_ = 0;
  typeOut_ = false;
  changed_ = false;
  crossed_ = false;
  // This is set here again because reset() reaches load() without build().
  clearOnType_ = pic_.clearFirst || kind_ == EditKind::Number;
  // proposal_ is the buffer as loaded, and replacesProposal() compares against it.
  proposal_ = buffer_;
  follow();
}

bool EditBuffer::replacesProposal() const {
  // Example: after Home on a loaded number, the first digit wipes the old digits. Once any key has
  // changed the buffer, it overwrites its position instead.
  return kind_ == EditKind::Number && pos_ == firstPlace() && buffer_ == proposal_;
}

void EditBuffer::reset(const Value& value) {
  // Replacing original_ also changes what value() returns while unchanged, and what an overflow
  // reloads.
  original_ = value;
  load(value);
}

// Starting from -1 makes the scan include position 0. Both ends give -1 when the template has no
// places.
int EditBuffer::firstPlace() const { return nextPlace(-1); }

int EditBuffer::lastPlace() const { return prevPlace(width()); }

int EditBuffer::nextPlace(int i) const {
  for (int j = i + 1; j < width(); ++j)
    if (place(j)) return j;
  return -1;
}

int EditBuffer::prevPlace(int i) const {
  for (int j = i - 1; j >= 0; --j)
    if (place(j)) return j;
  return -1;
}

// ch is in/out. The caller stores the byte as rewritten here, for example a logical 'y' becomes
// kYesLetter and a '!' position's letter becomes upper case.
bool EditBuffer::accepts(int i, std::uint8_t& ch) const {
  if (ch < 32) return false;
  switch (kind_) {
    case EditKind::Number:
      if (tmpl_[std::size_t(i)] == '#' && ch == ' ') return true;
      // A '-' is accepted at any number place, and value() treats any '-' in a place as the sign.
      return isDigit(ch) || ch == '-';
    case EditKind::Date:
      return isDigit(ch);
    case EditKind::Logical:
      // A refused key turns ch into 0.
      ch = static_cast<std::uint8_t>(yesNo(ch));
      return ch != 0;
    case EditKind::Text:
      break;
  }
  // Text only: the template letter is compared case-insensitively. X and any other place letter
  // fall to the default and take any byte of 32 or above.
  switch (std::toupper(static_cast<unsigned char>(tmpl_[std::size_t(i)]))) {
    case '9': if (!isDigit(ch)) return false; break;
    case '#': if (!isDigit(ch) && ch != ' ' && ch != '+' && ch != '-') return false; break;
    case 'A': if (!cp::isAlpha852(ch)) return false; break;
    case 'N': if (!cp::isAlpha852(ch) && !isDigit(ch)) return false; break;
    case '!': ch = cp::upper852(ch); break;
    case 'L': case 'Y': {
      // The upper-cased letter is stored as typed, so 'y' becomes 'Y', not kYesLetter.
      const std::uint8_t u = cp::upper852(ch);
      if (!yesNo(u)) return false;
      ch = u;
      break;
    }
    default: break;
  }
  // @A is checked after the template rule, so under "@A" an 'N' place also refuses digits.
  if (pic_.lettersOnly && !cp::isAlpha852(ch)) return false;
  if (pic_.upper) ch = cp::upper852(ch);
  return true;
}

void EditBuffer::clearPlaces() {
  for (int i = 0; i < width(); ++i)
    if (place(i)) buffer_[std::size_t(i)] = ' ';
}

// Any cursor key ends first-key clearing, the full state, the overflow refusal and the crossing
// into the decimals.
void EditBuffer::moved() {
  clearOnType_ = false;
  typeOut_ = false;
  overflow_ = false;
  crossed_ = false;
  follow();
}

// Example: width 30, view 11, cursor at 14 with viewStart 0. Since 14 >= 11, viewStart becomes
// 14-11+1 = 4, and the clamp keeps it within 0..19.
void EditBuffer::follow() {
  if (pos_ < viewStart_) viewStart_ = pos_;
  if (pos_ >= viewStart_ + view_) viewStart_ = pos_ - view_ + 1;
  viewStart_ = std::clamp(viewStart_, 0, std::max(0, width() - view_));
}

void EditBuffer::decimalPoint() {
  // On a fresh number, a '.' first blanks everything, so the integer part ends up empty.
  if (clearOnType_ || replacesProposal()) clearPlaces();
  clearOnType_ = false;
  std::string digits;
  // Example: under "99999.99" with "12   " typed, the collected "12" is laid right-aligned to give
  // "   12". The cursor then goes to position 6, the first decimal. A '-' is collected and moved
  // like a digit.
  for (int i = 0; i < point_; ++i)
    if (place(i) && buffer_[std::size_t(i)] != ' ') digits += buffer_[std::size_t(i)];
  int k = int(digits.size()) - 1;
  for (int i = point_ - 1; i >= 0; --i) {
    if (!place(i)) continue;
    buffer_[std::size_t(i)] = k >= 0 ? digits[std::size_t(k--)] : ' ';
  }
  const int n = nextPlace(point_);
  // With no place after the point, the cursor stays where it was.
  if (n >= 0) pos_ = n;
  changed_ = true;
  typeOut_ = false;
  crossed_ = false;
  follow();
}

TypeResult EditBuffer::type(std::uint8_t ch, bool insert) {
  // Strict mode applies to numbers only.
  const bool strict = strict_ && kind_ == EditKind::Number;
  if (strict && overflow_) return TypeResult::Refused;  // the rest of a number refused
  // An overflow is a digit or '-' typed when the field is full, or a digit right after the integer
  // digits ran past the point. The original value is loaded back, and every key is refused until a
  // cursor key or clearOverflow().
  if (strict && (isDigit(ch) || ch == '-') && (typeOut_ || (crossed_ && isDigit(ch)))) {
    load(original_);
    overflow_ = true;
    return TypeResult::Overflow;
  }
  // This refuses input when the field is full, when the field has no places, or when the cursor is
  // on a literal.
  if (typeOut_ || width() == 0 || !place(pos_)) return TypeResult::Refused;
  // Either separator goes to the point, even under @E. Without a point in the template, '.' falls
  // through to accepts() and is refused.
  if (kind_ == EditKind::Number && (ch == '.' || ch == ',') && point_ >= 0) {
    decimalPoint();
    return TypeResult::Stored;
  }
  if (!accepts(pos_, ch)) return TypeResult::Refused;
  crossed_ = false;
  // A blank typed over the proposal, which a '#' place takes, does not clear it. Only first-key
  // clearing does.
  if (clearOnType_ || (ch != ' ' && replacesProposal())) clearPlaces();
  clearOnType_ = false;
  if (insert && kind_ == EditKind::Text) {
    // Insert mode, text only: each place from the cursor on takes the byte of the place before it,
    // stepping over literals. The last place's byte is lost.
    int j = lastPlace();
    for (int p = prevPlace(j); j > pos_ && p >= 0; j = p, p = prevPlace(p))
      buffer_[std::size_t(j)] = buffer_[std::size_t(p)];
  }
  buffer_[std::size_t(pos_)] = static_cast<char>(ch);
  changed_ = true;
  const int n = nextPlace(pos_);
  // The cursor stays on the last place, and later keys are refused until a cursor key or a
  // deletion.
  if (n < 0) {
    typeOut_ = true;
    follow();
    return TypeResult::StoredLast;
  }
  // Example: in "999.99", typing at position 2 moves the cursor to 4, past the point. Strict mode
  // then treats the next digit as an overflow.
  crossed_ = kind_ == EditKind::Number && point_ >= 0 && pos_ < point_ && n > point_;
  pos_ = n;
  follow();
  return TypeResult::Stored;
}

void EditBuffer::left() {
  const int p = prevPlace(pos_);
  // When the field is full, Left does not move. It only clears the full state, so the last place
  // can be typed again.
  if (p >= 0 && !typeOut_) pos_ = p;
  moved();
}

void EditBuffer::right() {
  const int n = nextPlace(pos_);
  if (n >= 0) pos_ = n;
  moved();
}

void EditBuffer::home() {
  pos_ = std::max(firstPlace(), 0);
  moved();
}

void EditBuffer::end() {
  int last = -1;
  for (int i = 0; i < width(); ++i)
    if (place(i) && buffer_[std::size_t(i)] != ' ') last = i;
  // The cursor goes to the place after the last non-blank one, or to the first place when all are
  // blank. If the last non-blank byte is in the last place, the cursor goes to that place.
  const int n = last < 0 ? firstPlace() : nextPlace(last);
  pos_ = n >= 0 ? n : std::max(lastPlace(), 0);
  moved();
}

void EditBuffer::wordLeft() {
  // First the blanks before the cursor are skipped, then the cursor moves back to the start of
  // that word. At the start of the field it does not move.
  int p = prevPlace(pos_);
  while (p >= 0 && buffer_[std::size_t(p)] == ' ') p = prevPlace(p);
  while (p >= 0 && prevPlace(p) >= 0 && buffer_[std::size_t(prevPlace(p))] != ' ') p = prevPlace(p);
  if (p >= 0) pos_ = p;
  moved();
}

void EditBuffer::wordRight() {
  // The rest of the current word is skipped, then the blanks. If no word follows, the cursor
  // stays.
  int n = pos_;
  while (n >= 0 && buffer_[std::size_t(n)] != ' ') n = nextPlace(n);
  while (n >= 0 && buffer_[std::size_t(n)] == ' ') n = nextPlace(n);
  if (n >= 0) pos_ = n;
  moved();
}

void EditBuffer::shiftLeftFrom(int i) {
  // In numbers, dates and logicals only the place itself is blanked, so the other digits keep
  // their positions.
  if (kind_ != EditKind::Text) {
    buffer_[std::size_t(i)] = ' ';
    return;
  }
  int j = i;
  // Each later place takes its next place's byte, across literals, and the last place becomes
  // blank.
  for (int n = nextPlace(j); n >= 0; j = n, n = nextPlace(n)) buffer_[std::size_t(j)] = buffer_[std::size_t(n)];
  buffer_[std::size_t(j)] = ' ';
}

void EditBuffer::backspace() {
  if (width() == 0) return;
  // When full, the cursor is already on the last place, so that byte is deleted without moving.
  if (typeOut_) {  // the cursor stands after the last position
    shiftLeftFrom(pos_);
  } else {
    const int p = prevPlace(pos_);
    // At the first place, Backspace does nothing.
    if (p < 0) return;
    pos_ = p;
    shiftLeftFrom(p);
  }
  changed_ = true;
  moved();
}

void EditBuffer::del() {
  if (width() == 0 || !place(pos_)) return;
  shiftLeftFrom(pos_);
  changed_ = true;
  moved();
}

void EditBuffer::clearToEnd() {
  for (int i = pos_; i < width(); ++i)
    if (place(i)) buffer_[std::size_t(i)] = ' ';
  changed_ = true;
  moved();
}

bool EditBuffer::hidesValue() const {
  // Once the buffer has been edited it no longer hides the value. A '*' counts only in a place.
  if (kind_ != EditKind::Number || changed_) return false;
  for (int i = 0; i < width(); ++i)
    if (place(i) && buffer_[std::size_t(i)] == '*') return true;
  return false;
}

std::string EditBuffer::largest() const {
  std::string s = tmpl_;
  if (kind_ != EditKind::Number) return s;
  // Every place shows '9' and every literal stays as it is. For example, "$999" gives "9999" and
  // "9,999.99" stays as it is. Leading blanks are trimmed, and pictures other than numbers come
  // back unchanged.
  for (int i = 0; i < width(); ++i)
    if (place(i)) s[std::size_t(i)] = '9';
  const std::size_t first = s.find_first_not_of(' ');
  return first == std::string::npos ? s : s.substr(first);
}

std::string EditBuffer::display(bool focused) const {
  std::string s = buffer_;
  if (kind_ == EditKind::Number) {
    bool digitSeen = false;
    const int intEnd = point_ >= 0 ? point_ : width();
    for (int i = 0; i < intEnd; ++i) {
      const char c = buffer_[std::size_t(i)];
      if (place(i)) digitSeen = digitSeen || isDigit(static_cast<std::uint8_t>(c));
      else if (tmpl_[std::size_t(i)] == ',' && !digitSeen) s[std::size_t(i)] = ' ';
    }
    if (!focused) {
      // This uses value(), so an edited zero is blanked too.
      if (pic_.zeroBlank && value().num() == 0) s.assign(s.size(), ' ');
      if (pic_.left) {
        const std::size_t first = s.find_first_not_of(' ');
        // @B moves the leading blanks to the end.
        if (first != std::string::npos) s = s.substr(first) + std::string(first, ' ');
      }
    }
  }
  // Only the view_ cells from viewStart_ are returned, padded with blanks when the field is
  // narrower than the view.
  std::string v = s.substr(std::size_t(viewStart_), std::size_t(view_));
  v.resize(std::size_t(view_), ' ');
  return v;
}

Value EditBuffer::value(std::string* error) const {
  if (error) error->clear();
  // An untouched buffer gives back the loaded value itself, keeping its type, width and decimals.
  if (!changed_) return original_;
  switch (kind_) {
    case EditKind::Number: {
      std::string ip, dp;
      bool negative = false;
      for (int i = 0; i < width(); ++i) {
        if (!place(i)) continue;
        const char c = buffer_[std::size_t(i)];
        // A '-' in any place makes the number negative. Literals and blanks are ignored, so "
        // -12.50" gives -12.5.
        if (c == '-') negative = true;
        if (!isDigit(static_cast<std::uint8_t>(c))) continue;
        (point_ >= 0 && i > point_ ? dp : ip) += c;
      }
      double v = numfmt::val(ip + "." + dp);
      if (negative) v = -v;
      // The result keeps the original width and decimals.
      return Value::number(v, original_.width(), original_.decimals());
    }
    case EditKind::Date: {
      bool blank = true;
      for (int i = 0; i < width(); ++i)
        if (place(i) && buffer_[std::size_t(i)] != ' ') blank = false;
      // All-blank places give the empty date, day 0. Otherwise the whole buffer, separators
      // included, is converted.
      const DayNumber d = blank ? 0 : dates::ctod(buffer_);
      if (!blank && d == 0) {
        if (error) *error = std::string(kBadDateMessage);
        return original_;
      }
      // A date edited as text goes back as text: blanks of the buffer's width, or the converted
      // date string.
      if (original_.isText()) return Value::character(blank ? std::string(buffer_.size(), ' ') : dates::dtoc(d));
      return Value::date(d);
    }
    case EditKind::Logical:
      return Value::logical(buffer_[0] == kYesLetter);
    case EditKind::Text:
      break;
  }
  std::string out;
  // Under @R only the place bytes are stored. Otherwise the literals are stored along with the
  // typed bytes.
  if (pic_.literalsOut) {
    for (int i = 0; i < width(); ++i)
      if (place(i)) out += buffer_[std::size_t(i)];
  } else {
    out = buffer_;
  }
  const std::string& orig = original_.text();
  std::size_t consumed = pic_.literalsOut ? out.size() : buffer_.size();
  // Example: a 15-byte value under a 10-place template keeps its last 5 bytes.
  if (orig.size() > consumed) out += orig.substr(consumed);  // beyond the picture: kept
  // A memo stays a memo, and any other text becomes character.
  return original_.type() == ValueType::Memo ? Value::memo(out) : Value::character(out);
}

}  // namespace zolt::platform::forms
