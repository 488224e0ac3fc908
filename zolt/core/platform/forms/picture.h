// picture.h - edit pictures and the edit buffer of one entry field.
//
// A picture is an optional function part ("@" and letters, ended by a blank
// or by the end) and a template. Functions:
//   @!  upper case          @D  date template        @K  first key clears
//   @S n  scroll in n cells  @Z  blank when zero      @B  numbers left-aligned
//   @R  template literals shown but not stored        @E  1.234,56
//   @A  letters only
// Template characters: 9 digits (and a sign in numbers), # digits, signs and
// blanks, A letters, N letters and digits, X anything, ! anything upper-cased,
// L and Y a yes/no letter; in number templates "." is the decimal point and
// "," a separator shown between digits. Any other character is a literal the
// cursor skips.
//
// The buffer has one byte per template position (code page 852). Numbers are
// typed from the left: "." moves the integer digits up to the point; "-"
// anywhere makes the value negative. A digit, sign or point typed at a
// number's first position while the buffer still shows the proposal replaces
// the proposal (wherever the cursor was before: Home, Left); typed elsewhere,
// or once the text was edited, it overwrites its position. Logical values show and take "D"/"N"
// (T, Y and F are accepted as well). A date that does not exist is refused
// with a message and the typed text stays in the buffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zolt/core/platform/values/value.h"

namespace zolt::platform::forms {

struct Picture {
  bool upper = false;     // @!
  bool date = false;      // @D
  bool clearFirst = false;  // @K
  int scroll = 0;         // @S n: cells shown, 0 = the whole width
  bool zeroBlank = false; // @Z
  bool left = false;      // @B
  bool literalsOut = false;  // @R
  bool european = false;  // @E
  bool lettersOnly = false;  // @A
  std::string tmpl;

  static Picture parse(std::string_view picture);
};

enum class EditKind { Text, Number, Date, Logical };

// What typing a character did.
enum class TypeResult {
  Refused,     // not allowed at this position (or typed past the end)
  Stored,      // stored, cursor moved on
  StoredLast,  // stored in the last position: the field is full
  Overflow,    // a number ran past what the field holds (strict digits)
};

class EditBuffer {
 public:
  EditBuffer(const Value& value, std::string_view picture);

  EditKind kind() const { return kind_; }
  int width() const { return int(buffer_.size()); }
  int viewWidth() const { return view_; }
  const std::string& buffer() const { return buffer_; }
  int cursor() const { return pos_; }
  int viewStart() const { return viewStart_; }
  bool changed() const { return changed_; }
  bool full() const { return typeOut_; }

  // Strict digits (numbers): a digit or sign typed past the last place, or
  // integer digits running over into the decimals without a point, is an
  // overflow: the buffer goes back to the value it was loaded with, the
  // type() call answers Overflow, and whatever else is typed before another
  // key is refused with it (the rest of the number). Without strict digits
  // the extra characters are refused one by one and the integer digits run
  // on into the decimals.
  void setStrictDigits(bool on) { strict_ = on; }
  bool overflowed() const { return overflow_; }
  void clearOverflow() { overflow_ = false; }
  // The number shown is not the value (the value does not fit the picture:
  // its places show "*").
  bool hidesValue() const;
  // The largest number the picture holds, as the picture shows it.
  std::string largest() const;

  // The cells shown (viewWidth() bytes); unfocused applies @Z and @B.
  std::string display(bool focused) const;

  TypeResult type(std::uint8_t ch, bool insert);
  void left();
  void right();
  void home();
  void end();
  void wordLeft();
  void wordRight();
  void backspace();
  void del();
  void clearToEnd();
  // Loads a value anew (after a handler changed the variable).
  void reset(const Value& value);

  // The value the buffer holds; `error` is set (and the value is the original)
  // when the text does not make one (an impossible date).
  Value value(std::string* error = nullptr) const;

 private:
  void build();
  void load(const Value& v);
  bool place(int i) const { return editable_[std::size_t(i)]; }
  int firstPlace() const;
  int lastPlace() const;
  int nextPlace(int i) const;  // -1 when none
  int prevPlace(int i) const;  // -1 when none
  bool accepts(int i, std::uint8_t& ch) const;
  void clearPlaces();
  void shiftLeftFrom(int i);
  void moved();
  void follow();  // keeps the cursor inside the view
  void decimalPoint();

  Value original_;
  Picture pic_;
  EditKind kind_ = EditKind::Text;
  std::string tmpl_;
  std::vector<bool> editable_;
  std::string buffer_;
  int point_ = -1;  // position of the decimal point (numbers)
  int pos_ = 0;
  int view_ = 0;
  int viewStart_ = 0;
  bool changed_ = false;
  bool typeOut_ = false;
  bool clearOnType_ = false;
  bool strict_ = false;
  bool overflow_ = false;
  bool crossed_ = false;  // the integer digits ran into the decimals
  std::string proposal_;  // the buffer as loaded
  // A number's first key at its start replaces the proposal.
  bool replacesProposal() const;
};

// The letters shown for a logical value.
inline constexpr char kYesLetter = 'D';
inline constexpr char kNoLetter = 'N';

// Message shown for a date that does not exist.
inline constexpr std::string_view kBadDateMessage = "Neispravan datum";

}  // namespace zolt::platform::forms
