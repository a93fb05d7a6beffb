#include "engine/SharedMemory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "engine/RunLog.h"

namespace cvx {

SharedMemoryState SharedMemory;

namespace {

constexpr off_t kBlockBytes = sizeof(SharedDisplayBlock);
constexpr mode_t kBlockMode = 0644;

// An existing object of the block's size is taken as it is; one of another size is an older program's
// and is replaced, because mapping it whole would fault past its end.
int OpenBlock(const std::string& name) {
  int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT, kBlockMode);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
    return -1;
  }
  if (info.st_size != 0 && info.st_size != kBlockBytes) {
    ::close(fd);
    ::shm_unlink(name.c_str());
    fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, kBlockMode);
    if (fd < 0) return -1;
  }
  // Not group- or world-writable whatever the umask left.
  if (::fchmod(fd, kBlockMode) != 0 && errno != EPERM) {
    ::close(fd);
    return -1;
  }
  if (info.st_size != kBlockBytes && ::ftruncate(fd, kBlockBytes) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

SharedMemoryState::~SharedMemoryState() { Close(); }

bool SharedMemoryState::Create(const std::string& name) {
  Close();
  const int fd = OpenBlock(name);
  void* block = fd < 0 ? MAP_FAILED : ::mmap(nullptr, kBlockBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  const int error = errno;
  if (fd >= 0) ::close(fd);
  if (block == MAP_FAILED) {
    RunLogWrite("\n%-25s Shared memory %s could not be created: %s", LogTimeNow().text, name.c_str(),
                std::strerror(error));
    return false;
  }
  words_ = static_cast<std::uint32_t*>(block);
  name_ = name;
  return true;
}

void SharedMemoryState::Close() {
  if (!words_) return;
  ::munmap(words_, kBlockBytes);
  ::shm_unlink(name_.c_str());
  words_ = nullptr;
  name_.clear();
}

void SharedMemoryState::WriteSlot(std::int32_t row, std::uint32_t value, std::uint32_t status) {
  if (!words_ || !DisplayTableState::IsDisplayRow(row)) return;
  const std::size_t slot = static_cast<std::size_t>(row - 1);
  std::atomic_ref<std::uint32_t>(words_[2 * slot]).store(value, std::memory_order_relaxed);
  std::atomic_ref<std::uint32_t>(words_[2 * slot + 1]).store(status, std::memory_order_relaxed);
}

void SharedMemoryState::WriteValue(std::int32_t row, std::uint32_t value) {
  if (!words_ || !DisplayTableState::IsDisplayRow(row)) return;
  std::atomic_ref<std::uint32_t>(words_[2 * static_cast<std::size_t>(row - 1)]).store(value, std::memory_order_relaxed);
}

bool CreateSharedMemoryObject(const std::string& name) { return SharedMemory.Create(name); }

}  // namespace cvx
