// print_file.cpp - buffered reads and plain writes on a descriptor.
#include "tiskalo/engine/print_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace tiskalo {

PrintFile::~PrintFile() { Close(); }

// Only regular files are accepted. With exclusive set, the non-blocking flock makes the open fail
// at once, instead of waiting, when another open file description holds the lock.
bool PrintFile::OpenRead(const std::string& path, bool exclusive) {
  Close();
  // Non-blocking, so that opening a FIFO does not wait for a writer.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (exclusive && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  path_ = path;
  return true;
}

bool PrintFile::OpenWrite(const std::string& path) {
  Close();
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // When read-write access is denied, a write-only open is tried. Reads on that descriptor then
  // fail, and so does InsertGap.
  if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  fd_ = fd;
  path_ = path;
  return true;
}

// Device and inode are compared, so two paths that name one file count as the same. The result is
// false when nothing is open or either stat fails.
bool PrintFile::SameFileAs(const std::string& path) const {
  struct stat open {}, named {};
  return fd_ >= 0 && ::fstat(fd_, &open) == 0 && ::stat(path.c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

void PrintFile::Close() {
  if (fd_ >= 0) ::close(fd_);  // also drops the flock
  fd_ = -1;
  path_.clear();
  position_ = 0;
  bufferStart_ = 0;
  bufferLength_ = 0;
}

// pread leaves the descriptor's own offset alone, so position_ is the only file position. A read
// at or past the end leaves the buffer empty and returns false.
bool PrintFile::Refill() {
  bufferStart_ = position_;
  bufferLength_ = 0;
  ssize_t n;
  do {
    n = ::pread(fd_, buffer_, sizeof buffer_, position_);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return false;
  bufferLength_ = static_cast<std::size_t>(n);
  return true;
}

int PrintFile::ReadByte() {
  if (fd_ < 0) return -1;
  // The buffer holds bytes from bufferStart_ up to bufferStart_ plus bufferLength_. After a Seek
  // or Write outside that window, the buffer is refilled from position_.
  if (position_ < bufferStart_ ||
      position_ >= bufferStart_ + static_cast<std::int64_t>(bufferLength_)) {
    if (!Refill()) return -1;
  }
  return buffer_[position_++ - bufferStart_];
}

// Bytes are copied one at a time through ReadByte. Copying stops early at end of file or on an
// error, and the return value is the count copied.
std::size_t PrintFile::Read(void* out, std::size_t count) {
  auto* dst = static_cast<unsigned char*>(out);
  std::size_t done = 0;
  while (done < count) {
    int b = ReadByte();
    if (b < 0) break;
    dst[done++] = static_cast<unsigned char>(b);
  }
  return done;
}

bool PrintFile::Write(std::string_view bytes) {
  if (fd_ < 0) return false;
  while (!bytes.empty()) {
    ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), position_);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes returns false, which ends the loop. position_ has already moved past
    // any bytes written by earlier passes.
    if (n <= 0) return false;
    position_ += n;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  bufferLength_ = 0;  // written bytes may lie in the read buffer
  return true;
}

// Only position_ moves. It may lie past the end, where reads fail and pwrite extends the file.
bool PrintFile::Seek(std::int64_t offset) {
  if (fd_ < 0 || offset < 0) return false;
  position_ = offset;
  return true;
}

namespace {

bool ReadAllAt(int fd, char* data, std::size_t count, std::int64_t at) {
  while (count > 0) {
    ssize_t n = ::pread(fd, data, count, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    count -= static_cast<std::size_t>(n);
    at += n;
  }
  return true;
}

bool WriteAllAt(int fd, const char* data, std::size_t count, std::int64_t at) {
  while (count > 0) {
    ssize_t n = ::pwrite(fd, data, count, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    count -= static_cast<std::size_t>(n);
    at += n;
  }
  return true;
}

}  // namespace

// Bytes from at to the end are moved count bytes later, and the freed span is filled with fill.
// When at equals Length, count fill bytes are appended. On success position_ is the new end of
// file. Any failing step returns false, and the file may then be only partly moved.
bool PrintFile::InsertGap(std::int64_t at, std::size_t count, char fill) {
  const std::int64_t length = Length();
  if (fd_ < 0 || at < 0 || at > length) return false;
  // The buffer is dropped because the bytes under it are about to change.
  bufferLength_ = 0;
  // From the end backwards, so that no byte is overwritten before it moved.
  std::vector<char> chunk(std::size_t{1} << 16);
  // With a length of 100000, at 0 and 65536-byte chunks, bytes 34464 to 99999 move first, then
  // bytes 0 to 34463, each landing count bytes later.
  for (std::int64_t end = length; end > at;) {
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(chunk.size()), end - at));
    end -= static_cast<std::int64_t>(n);
    if (!ReadAllAt(fd_, chunk.data(), n, end) ||
        !WriteAllAt(fd_, chunk.data(), n, end + static_cast<std::int64_t>(count)))
      return false;
  }
  const std::string gap(count, fill);
  if (!WriteAllAt(fd_, gap.data(), gap.size(), at)) return false;
  position_ = length + static_cast<std::int64_t>(count);
  return true;
}

// Returns -1 when nothing is open or fstat fails. InsertGap then rejects every at, since at must
// not exceed this length.
std::int64_t PrintFile::Length() const {
  struct stat st{};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

}  // namespace tiskalo
