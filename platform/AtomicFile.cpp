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

#include "platform/RegularFile.h"

namespace cvx {

namespace {

// No operator names a file so, and a file named so that is not private to this user is not the
// program's own.
constexpr std::string_view kTemporaryMark = ".cvx-partial-";
// mkostemp's six letters and digits.
constexpr std::size_t kUniqueCharacters = 6;
// The mode mkostemp gives, which a save keeps until just before its rename.
constexpr mode_t kPrivateMode = 0600;
// As many links as the system follows in one path.
constexpr int kMostLinks = 40;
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
  const bool abandoned = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
                         (info.st_mode & 07777) == kPrivateMode && LockExclusive(fd, LOCK_EX | LOCK_NB) == 0 && StillNamed(fd, path.c_str());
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

int SaveTarget(const std::string& path, std::string& target) {
  std::filesystem::path at = path;
  for (int hops = 0; hops <= kMostLinks; ++hops) {
    struct stat info {};
    if (::lstat(at.c_str(), &info) != 0) {
      if (errno != ENOENT) return errno;
      target = at.string();
      return 0;
    }
    if (S_ISREG(info.st_mode)) {
      target = at.string();
      return 0;
    }
    if (!S_ISLNK(info.st_mode)) return kNotRegularFile;
    std::error_code error;
    const std::filesystem::path link = std::filesystem::read_symlink(at, error);
    if (error) return error.value();
    at = link.is_absolute() ? link : at.parent_path() / link;
  }
  return ELOOP;
}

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

std::string SaveFailureText(std::string message, const std::string& path, const FileResult& result) {
  if (result.error == kNotRegularFile) message += "\n\n" + path + ": " + OpenErrorText(result.error);
  return message;
}

FileResult WriteFileAtomically(const std::string& path, const void* data, std::size_t size) {
  std::string target;
  if (const int refused = SaveTarget(path, target); refused != 0) return {false, refused};
  RemoveUnfinishedSaves(target);
  std::string name;
  const int fd = CreateLockedTemporary(target, name);
  if (fd < 0) return {false, errno};
  const bool written = WriteAll(fd, static_cast<const char*>(data), size) && ::fsync(fd) == 0;
  int error = written ? 0 : errno;
  // Something other than a regular file put at the target since it was looked at is not replaced either.
  struct stat now {};
  if (error == 0 && ::lstat(target.c_str(), &now) == 0 && !S_ISREG(now.st_mode)) error = kNotRegularFile;
  if (error == 0 && ::rename(name.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(name.c_str());
  // mkostemp makes the file private, which marks it as an unfinished save's until its rename; a settings
  // or MAP file is an ordinary user file. A save killed just before this leaves the whole file private.
  if (error == 0) ::fchmod(fd, 0644);
  // The lock goes with the descriptor, so only once the temporary name is gone; the bytes are already on
  // the disk.
  ::close(fd);
  return {error == 0, error};
}

}  // namespace cvx
