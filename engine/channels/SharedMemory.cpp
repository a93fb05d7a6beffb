#include "engine/channels/SharedMemory.h"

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

// The object of a previous run is taken again whatever size an older program gave it: readers attached to
// it see this run's values.
int OpenBlock(const std::string& name) {
  const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT, kBlockMode);
  if (fd < 0) return -1;
  // Not group- or world-writable whatever the umask left.
  if ((::fchmod(fd, kBlockMode) != 0 && errno != EPERM) || ::ftruncate(fd, kBlockBytes) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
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
  // No thread writes the block yet; the previous run's values must not be read as this run's. Its pages
  // are dropped rather than written, so that only the slots in use take memory; the size stays, so a
  // reader still attached never reads past its end.
  const bool emptied =
      block != MAP_FAILED && ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, kBlockBytes) == 0;
  if (fd >= 0) ::close(fd);
  if (block == MAP_FAILED) {
    RunLogWrite("\n%-25s Shared memory %s could not be created: %s", LogTimeNow().text, name.c_str(),
                std::strerror(error));
    return false;
  }
  if (!emptied) std::memset(block, 0, kBlockBytes);
  words_ = static_cast<std::uint32_t*>(block);
  return true;
}

void SharedMemoryState::Close() {
  if (!words_) return;
  ::munmap(words_, kBlockBytes);
  words_ = nullptr;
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
