#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace cvx {

namespace {
bool WriteAll(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}
}  // namespace

FileResult WriteFileAtomically(const std::string& path, const void* data, std::size_t size) {
  std::vector<char> name(path.begin(), path.end());
  const char suffix[] = ".tmp-XXXXXX";
  name.insert(name.end(), suffix, suffix + sizeof(suffix));
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return {false, errno};
  // mkostemp makes the file private; a settings or MAP file is an ordinary user file.
  const bool written = ::fchmod(fd, 0644) == 0 && WriteAll(fd, static_cast<const char*>(data), size) &&
                       ::fsync(fd) == 0;
  int error = written ? 0 : errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(name.data(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(name.data());
    return {false, error};
  }
  return {true, 0};
}

}  // namespace cvx
