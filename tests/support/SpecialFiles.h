// The things other than regular files that a test points a reader or a writer at, each made inside the
// test's own folder: never one of the system's, which a faulty writer could replace.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>

namespace cvx::testing {

// A character device node at path with the numbers of the null device, where this process may make
// one (mknod needs a privilege that not every test machine grants); false where it may not.
inline bool MakeCharacterDevice(const std::string& path) {
  return ::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
}

// A FIFO's reading end, held open for as long as the reader lives, so that a writer may open it; it
// never reads, so a writer keeps to what the pipe holds.
class FifoReader {
 public:
  explicit FifoReader(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
  ~FifoReader() {
    if (fd_ >= 0) ::close(fd_);
  }
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;
  bool Open() const { return fd_ >= 0; }
  // What was written so far, as far as it is there now.
  std::string Take() const {
    std::string bytes;
    char chunk[4096];
    for (ssize_t n; (n = ::read(fd_, chunk, sizeof chunk)) > 0;) bytes.append(chunk, static_cast<std::size_t>(n));
    return bytes;
  }

 private:
  int fd_;
};

}  // namespace cvx::testing
