#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string_view>

namespace cvx {

namespace {

constexpr std::string_view kTemporaryMark = ".tmp-";
// mkostemp's six letters and digits.
constexpr std::size_t kUniqueCharacters = 6;
// A clean-up that took a new temporary file before its save could lock it costs that save one retry.
constexpr int kTemporaryAttempts = 8;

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

bool IsTemporaryName(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + kUniqueCharacters || !name.starts_with(prefix)) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](unsigned char c) { return std::isalnum(c) != 0; });
}

// True while the name still leads to the open file.
bool StillNamed(int fd, const char* name) {
  struct stat opened {};
  struct stat named {};
  return ::fstat(fd, &opened) == 0 && ::lstat(name, &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

int LockExclusive(int fd, int how) {
  int result;
  do {
    result = ::flock(fd, how);
  } while (result != 0 && errno == EINTR);
  return result;
}

// A running save holds its temporary file locked from its creation to its rename; the kernel lets go of
// a killed one's lock, so a temporary that can be locked is abandoned. It is unlinked while locked, which
// the save that made it would see.
bool RemoveIfAbandoned(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  const bool abandoned = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                         LockExclusive(fd, LOCK_EX | LOCK_NB) == 0 && StillNamed(fd, path.c_str());
  const bool removed = abandoned && ::unlink(path.c_str()) == 0;
  ::close(fd);
  return removed;
}

// A new temporary file beside the target, locked for as long as this save runs; -1 with errno set when
// none could be made. Where the file system has no locks the save goes on unlocked, and no clean-up
// removes anything there.
int CreateLockedTemporary(const std::string& path, std::string& name) {
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    name = path;
    name.append(kTemporaryMark).append(kUniqueCharacters, 'X');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    if (LockExclusive(fd, LOCK_EX) != 0 || StillNamed(fd, name.c_str())) return fd;
    ::close(fd);
  }
  errno = EAGAIN;
  return -1;
}

}  // namespace

std::vector<std::string> RemoveUnfinishedSaves(const std::string& path) {
  const std::filesystem::path target(path);
  const std::string prefix = target.filename().string() + std::string(kTemporaryMark);
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  std::vector<std::string> removed;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (!IsTemporaryName(entry.path().filename().string(), prefix)) continue;
    if (RemoveIfAbandoned(entry.path().string())) removed.push_back(entry.path().string());
  }
  return removed;
}

FileResult WriteFileAtomically(const std::string& path, const void* data, std::size_t size) {
  RemoveUnfinishedSaves(path);
  std::string name;
  const int fd = CreateLockedTemporary(path, name);
  if (fd < 0) return {false, errno};
  // mkostemp makes the file private; a settings or MAP file is an ordinary user file.
  const bool written = ::fchmod(fd, 0644) == 0 && WriteAll(fd, static_cast<const char*>(data), size) &&
                       ::fsync(fd) == 0;
  int error = written ? 0 : errno;
  if (error == 0 && ::rename(name.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(name.c_str());
  // The lock goes with the descriptor, so only once the temporary name is gone; the bytes are already on
  // the disk.
  ::close(fd);
  return {error == 0, error};
}

}  // namespace cvx
