// print_file.h - printer output redirected into a print file, by its byte rules.
//
// The file is written as for a dot-matrix printer. The print position
// (row, column) starts at 0, 0:
//   moveTo a lower row      one CR LF per row moved, column 0
//   moveTo a higher row     FF CR, row 0, then one CR LF per row down
//   moveTo an earlier column on the same row   CR, column 0
//   then blanks up to the column; moving to the current position writes nothing
//   write                   the bytes as they are, column += length (no wrap)
//   newLine (line output)   CR LF, next row, column 0
//   eject                   FF CR, position 0, 0
// Printer control strings arrive as expression text ("CHR(27)+'E'") and are
// evaluated when written, through an evaluator the caller installs.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace zolt::platform::console {

class PrintFile {
 public:
  PrintFile() = default;
  ~PrintFile() { close(); }
  PrintFile(const PrintFile&) = delete;
  PrintFile& operator=(const PrintFile&) = delete;

  // Creates the file anew (an existing one is overwritten); false when it
  // cannot be created. The position starts at 0, 0.
  bool open(const std::string& path);
  // Collects the bytes in memory instead of a file (tests, stored texts).
  void openMemory();
  // Closes the file; false when a write or the close failed.
  bool close();
  bool isOpen() const { return file_ != nullptr || memory_; }
  // True once a write to the file has failed.
  bool failed() const { return failed_; }
  const std::string& memory() const { return bytes_; }

  void moveTo(int row, int col);
  void write(std::string_view bytes);
  void newLine();
  void eject();

  int row() const { return row_; }
  int col() const { return col_; }
  // Sets the position without writing (the printer's idea of where it is).
  void setPosition(int row, int col);

 private:
  void emit(std::string_view bytes);

  std::FILE* file_ = nullptr;
  bool memory_ = false;
  bool failed_ = false;
  std::string bytes_;
  int row_ = 0;
  int col_ = 0;
};

// Evaluates a printer control expression to the bytes it stands for.
using ControlEvaluator = std::function<std::string(std::string_view expression)>;

}  // namespace zolt::platform::console
