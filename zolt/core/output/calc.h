// calc.h - the pop-up calculator with a paper tape (F7 everywhere).
//
// CalcEngine is the arithmetic and the tape without a screen; CALC draws it
// at CX (row) and CY (column), 13 rows by 17 columns, with the tape above.
// Results carry up to 4 decimals; a division by zero or a result beyond
// 999999999999 in magnitude is thirteen asterisks, shown as "Error".
#pragma once

#include <deque>
#include <string>
#include <string_view>

namespace zolt::core {

inline constexpr int kCalcRows = 13;
inline constexpr int kCalcCols = 17;
inline constexpr int kCalcWidth = 13;       // display and tape entries
inline constexpr std::size_t kCalcTapeSize = 10;

class CalcEngine {
 public:
  enum class Outcome { Done, Unknown };
  // A key of the calculator: digits, ".", "+ - * /", Enter (13) or "=",
  // Backspace (8), S R E C N T (memory, sign, tape; either case).
  Outcome press(int key);

  // The text shown (at most 13 characters): "0" when empty, "Error" after an error.
  std::string display() const;
  // Tape entries, oldest first, each right-aligned in 13 characters.
  const std::deque<std::string>& tape() const { return tape_; }
  bool tapeOn() const { return tapeOn_; }
  bool hasMemory() const { return memorySet_; }
  const std::string& argument() const { return arg_; }

  // a op b as the calculator computes it: the result text, or 13 "*".
  static std::string compute(std::string_view a, char op, std::string_view b);

 private:
  void write(std::string_view entry);
  void finish(const std::string& result);

  std::string arg_;          // the number being typed or the last result
  bool fresh_ = true;        // the next digit starts a new argument
  std::string first_;        // first operand
  char op_ = 0;              // pending operator
  bool error_ = false;
  std::string memory_;
  bool memorySet_ = false;
  bool tapeOn_ = true;
  std::deque<std::string> tape_;
};

// The calculator on the screen; restores the screen, cursor and colour when
// it closes, and the exact-comparison and decimals settings it uses.
void CALC();

}  // namespace zolt::core
