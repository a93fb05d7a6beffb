/*
 * Collects lines in a one-megabyte buffer and writes them to a descriptor when less than one
 * line's room is left, or at Close. A failed write closes the file and drops the buffered text.
 */
#include "arinc/A429CsvOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/RegularFile.h"

namespace cvx {

namespace {

constexpr std::size_t kBufferBytes = 1 << 20;

}  // namespace

A429CsvOutput::A429CsvOutput() : buffer_(kBufferBytes) {}

A429CsvOutput::~A429CsvOutput() { Close(); }

bool A429CsvOutput::Open(const std::string& path, bool append) {
  Close();
  path_ = path;
  count_ = 0;
  // The shared open never waits for a FIFO's reader and never opens a device or a folder.
  int error = 0;
  const FileHandle stream(OpenOutputStream(path, append ? OutputStart::AtTheEnd : OutputStart::Emptied, error));
  if (!stream) return false;
  // The duplicate stays open after the stream's handle is gone at return.
  fd_ = ::fcntl(::fileno(stream.get()), F_DUPFD_CLOEXEC, 0);
  if (fd_ < 0) return false;
  struct stat info{};
  if (::fstat(fd_, &info) != 0) {
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  // Only a regular file has a size to count from; a FIFO starts at 0.
  if (append && S_ISREG(info.st_mode)) count_ = static_cast<std::uint64_t>(info.st_size);
  return true;
}

bool A429CsvOutput::Flush() {
  std::size_t done = 0;
  while (done < used_) {
    const ssize_t written = ::write(fd_, buffer_.data() + done, used_ - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A write of 0 bytes sets no errno, so one is chosen; it is kept here because close may
      // change it.
      const int error = written < 0 ? errno : ENOSPC;
      ::close(fd_);
      fd_ = -1;
      used_ = 0;
      errno = error;
      return false;
    }
    done += static_cast<std::size_t>(written);
  }
  used_ = 0;
  return true;
}

bool A429CsvOutput::Close() {
  if (fd_ < 0) return true;
  // A failed Flush has already closed the descriptor.
  if (!Flush()) return false;
  const int result = ::close(fd_);
  fd_ = -1;
  return result == 0;
}

bool A429CsvOutput::WriteLine(std::string_view text) {
  char* line = Line();
  std::memcpy(line, text.data(), text.size());
  return EndLine(line + text.size());
}

}  // namespace cvx
