#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <cstring>

namespace cvx {

namespace {

int Refuse(int fd, int why, int& error) {
  error = why;
  ::close(fd);
  return -1;
}

// The open of OpenRegularFile, with the file's size when it opened.
int OpenSized(const std::string& path, int& error, std::uint64_t maxBytes, std::uint64_t& size) {
  // Without O_NONBLOCK the open of a FIFO would wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) return Refuse(fd, errno, error);
  if (!S_ISREG(info.st_mode)) return Refuse(fd, kNotRegularFile, error);
  size = static_cast<std::uint64_t>(info.st_size);
  if (size > maxBytes) return Refuse(fd, kFileTooLarge, error);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return Refuse(fd, errno, error);
  error = 0;
  return fd;
}

// Reads to the end of the file, which held size bytes when opened; a file that grew past maxBytes since
// is refused as too large.
bool ReadToEnd(int fd, std::uint64_t size, std::uint64_t maxBytes, std::vector<std::uint8_t>& bytes, int& error) {
  const std::uint64_t ceiling = maxBytes < kAnyFileSize ? maxBytes + 1 : maxBytes;
  // One byte more than the size, so that a file that grew is seen to have.
  bytes.resize(static_cast<std::size_t>(std::min(size + 1, ceiling)));
  std::size_t got = 0;
  for (;;) {
    if (got == bytes.size()) {
      if (got > maxBytes) {
        error = kFileTooLarge;
        return false;
      }
      bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t{got} * 2, ceiling)));
    }
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n == 0) break;
    if (n < 0 && errno != EINTR) {
      error = errno;
      return false;
    }
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  error = 0;
  return true;
}

}  // namespace

int OpenRegularFile(const std::string& path, int& error, std::uint64_t maxBytes) {
  std::uint64_t size = 0;
  return OpenSized(path, error, maxBytes, size);
}

std::FILE* OpenRegularFileStream(const std::string& path, int& error, std::uint64_t maxBytes) {
  const int fd = OpenRegularFile(path, error, maxBytes);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "rb");
  if (!file) {
    error = errno;
    ::close(fd);
  }
  return file;
}

bool ReadRegularFile(const std::string& path, std::uint64_t maxBytes, std::vector<std::uint8_t>& bytes, int& error) {
  bytes.clear();
  std::uint64_t size = 0;
  const int fd = OpenSized(path, error, maxBytes, size);
  if (fd < 0) return false;
  const bool read = ReadToEnd(fd, size, maxBytes, bytes, error);
  ::close(fd);
  if (!read) bytes.clear();
  return read;
}

std::FILE* OpenAppendStream(const std::string& path, int& error) {
  // A device is not even opened (the open of some starts them), nor a folder.
  struct stat named {};
  if (::stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode) && !S_ISFIFO(named.st_mode)) {
    error = kNotRegularFile;
    return nullptr;
  }
  // Without O_NONBLOCK the open of a FIFO would wait for a reader; with it, one that has none fails at
  // once with ENXIO.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    struct stat info {};
    error = errno == ENXIO && ::stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode) ? kFifoWithoutReader : errno;
    return nullptr;
  }
  struct stat info {};
  int refused = 0;
  if (::fstat(fd, &info) != 0) {
    refused = errno;
  } else if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode)) {
    refused = kNotRegularFile;
  } else {
    // A FIFO's reader sets the pace of the writes, as a disk does a file's; one that goes away fails the
    // next write with EPIPE, which would otherwise end the process.
    if (S_ISFIFO(info.st_mode)) {
      static std::once_flag once;
      std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) refused = errno;
  }
  if (refused != 0) {
    Refuse(fd, refused, error);
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "ab");
  if (!file) {
    error = errno;
    ::close(fd);
    return nullptr;
  }
  error = 0;
  return file;
}

std::FILE* OpenOutputStream(const std::string& path, OutputStart start, int& error) {
  std::FILE* file = OpenAppendStream(path, error);
  if (!file || start == OutputStart::AtTheEnd) return file;
  struct stat info {};
  if (::fstat(::fileno(file), &info) != 0 || (S_ISREG(info.st_mode) && ::ftruncate(::fileno(file), 0) != 0)) {
    error = errno;
    std::fclose(file);
    return nullptr;
  }
  return file;
}

int AppendWholeFile(const std::string& path, const void* data, std::size_t size) {
  int error = 0;
  std::FILE* file = OpenAppendStream(path, error);
  if (!file) return error;
  if (std::fwrite(data, 1, size, file) != size) error = errno != 0 ? errno : EIO;
  if (std::fclose(file) != 0 && error == 0) error = errno;
  return error;
}

std::string OpenErrorText(int error, std::uint64_t maxBytes) {
  if (error == kNotRegularFile) return "not a regular file";
  if (error == kFifoWithoutReader) return "a FIFO that no program reads";
  if (error == kFileTooLarge) {
    return maxBytes == kAnyFileSize ? "larger than this reader takes" : "larger than " + ByteCountText(maxBytes);
  }
  return std::strerror(error);
}

std::string GroupedDigits(std::uint64_t value) {
  std::string digits = std::to_string(value);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

std::string ByteCountText(std::uint64_t bytes) {
  constexpr std::uint64_t kKiB = 1024, kMiB = kKiB * 1024, kGiB = kMiB * 1024;
  if (bytes >= kGiB && bytes % kGiB == 0) return GroupedDigits(bytes / kGiB) + " GiB";
  if (bytes >= kMiB && bytes % kMiB == 0) return GroupedDigits(bytes / kMiB) + " MiB";
  if (bytes >= kKiB && bytes % kKiB == 0) return GroupedDigits(bytes / kKiB) + " KiB";
  return GroupedDigits(bytes) + (bytes == 1 ? " byte" : " bytes");
}

}  // namespace cvx
