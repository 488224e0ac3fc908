// print_file.h - a file of a print job: the input print file or the output.
//
// Thin RAII wrapper over a POSIX descriptor with the operations the job pass
// and the interpreter need (byte reads, seeks back to a page start, writes).
// An exclusive open takes a non-blocking flock, so a file another process is
// still holding is refused instead of read half-written. Only regular files
// are read: a FIFO, a device or a folder is refused at once, never waited on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tiskalo {

class PrintFile {
 public:
  PrintFile() = default;
  ~PrintFile();
  PrintFile(const PrintFile&) = delete;
  PrintFile& operator=(const PrintFile&) = delete;

  bool OpenRead(const std::string& path, bool exclusive);
  // Creates or truncates; opened for reading too where the file allows it
  // (InsertGap reads back what was written).
  bool OpenWrite(const std::string& path);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // The open file is the one `path` names.
  bool SameFileAs(const std::string& path) const;
  const std::string& Path() const { return path_; }

  // Next byte, or -1 at the end of the file or on an error.
  int ReadByte();
  std::size_t Read(void* buffer, std::size_t count);
  bool Write(std::string_view bytes);
  bool Seek(std::int64_t offset);
  // Widens a written file by `count` bytes of `fill` at `at`, moving what
  // follows further on; the position is then the end of the file.
  bool InsertGap(std::int64_t at, std::size_t count, char fill);
  std::int64_t Position() const { return position_; }
  std::int64_t Length() const;

 private:
  bool Refill();

  int fd_ = -1;
  std::string path_;
  std::int64_t position_ = 0;  // logical position of the next byte
  // Read buffer: bytes [bufferStart_, bufferStart_ + bufferLength_) of the file.
  unsigned char buffer_[8192];
  std::int64_t bufferStart_ = 0;
  std::size_t bufferLength_ = 0;
};

}  // namespace tiskalo
