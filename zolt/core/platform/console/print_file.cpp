// print_file.cpp - the byte rules of the print file.
#include "zolt/core/platform/console/print_file.h"

#include <algorithm>

namespace zolt::platform::console {

bool PrintFile::open(const std::string& path) {
  // Any earlier file or memory buffer is closed first, so the two modes never run together.
  close();
  file_ = std::fopen(path.c_str(), "wb");
  // Clearing failed_ after the close drops any error left by the previous file.
  failed_ = false;
  row_ = col_ = 0;
  return file_ != nullptr;
}

void PrintFile::openMemory() {
  close();
  memory_ = true;
  failed_ = false;
  bytes_.clear();
  row_ = col_ = 0;
}

bool PrintFile::close() {
  bool ok = !failed_;
  if (file_) {
    if (std::fclose(file_) != 0) ok = false;
    file_ = nullptr;
  }
  memory_ = false;
  // failed_ stays set after closing, so failed() still reports the error.
  failed_ = !ok;
  return ok;
}

void PrintFile::emit(std::string_view bytes) {
  if (bytes.empty()) return;
  if (memory_) bytes_.append(bytes);
  // A short write marks the file failed, but the caller still advances the position as if the
  // bytes were written.
  if (file_ && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failed_ = true;
}

void PrintFile::moveTo(int row, int col) {
  row = std::max(row, 0);
  col = std::max(col, 0);
  // Example: at (2, 10), moveTo(1, 5) writes FF CR to reach (0, 0), then one CR LF to reach row 1,
  // then five blanks.
  if (row < row_) {
    emit("\f\r");
    row_ = 0;
    col_ = 0;
  }
  if (row > row_) {
    std::string down;
    for (int r = row_; r < row; ++r) down += "\r\n";
    emit(down);
    row_ = row;
    col_ = 0;
  } else if (col < col_) {
    emit("\r");
    col_ = 0;
  }
  if (col > col_) {
    emit(std::string(static_cast<std::size_t>(col - col_), ' '));
    col_ = col;
  }
}

void PrintFile::write(std::string_view bytes) {
  emit(bytes);
  // The column grows by the byte count even when nothing is open, and control bytes count too.
  col_ += static_cast<int>(bytes.size());
}

void PrintFile::newLine() {
  emit("\r\n");
  ++row_;
  col_ = 0;
}

void PrintFile::eject() {
  emit("\f\r");
  row_ = col_ = 0;
}

void PrintFile::setPosition(int row, int col) {
  // Negative positions clamp to 0, as in moveTo.
  row_ = std::max(row, 0);
  col_ = std::max(col, 0);
}

}  // namespace zolt::platform::console
