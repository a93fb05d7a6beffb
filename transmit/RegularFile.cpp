#include "transmit/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cvx {

FileHandle OpenRegularFileForReading(const std::string& path) {
  // Non-blocking, so that opening a FIFO without a writer returns at once; reads of a regular file are
  // not affected by the flag.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return {};
  }
  FileHandle file(::fdopen(fd, "rb"));
  if (!file) ::close(fd);
  return file;
}

}  // namespace cvx
