#include "engine/ZeroedTable.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace cvx {

ZeroPages::ZeroPages(std::size_t bytes) : bytes_(bytes) {
  // A mapping of no bytes cannot be made, but an empty table is still a table.
  if (bytes_ == 0) bytes_ = 1;
  void* mapped = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  data_ = mapped;
}

ZeroPages::~ZeroPages() {
  if (data_) ::munmap(data_, bytes_);
}

ZeroPages::ZeroPages(ZeroPages&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

ZeroPages& ZeroPages::operator=(ZeroPages&& other) noexcept {
  std::swap(data_, other.data_);
  std::swap(bytes_, other.bytes_);
  return *this;
}

void ZeroBytes(void* bytes, std::size_t length) {
  const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(bytes);
  const std::uintptr_t end = begin + length;
  const std::uintptr_t firstPage = (begin + page - 1) / page * page;
  const std::uintptr_t lastPage = end / page * page;
  // A private anonymous page that is dropped reads as zero again at its next touch; the part pages at
  // either end belong to whatever lies beside the bytes and are written.
  if (firstPage >= lastPage ||
      ::madvise(reinterpret_cast<void*>(firstPage), lastPage - firstPage, MADV_DONTNEED) != 0) {
    std::memset(bytes, 0, length);
    return;
  }
  std::memset(bytes, 0, firstPage - begin);
  std::memset(reinterpret_cast<void*>(lastPage), 0, end - lastPage);
}

void ZeroPages::Zero() {
  // Every page of the mapping is the table's, the last one's tail too: all are given back.
  if (data_ && ::madvise(data_, bytes_, MADV_DONTNEED) != 0) std::memset(data_, 0, bytes_);
}

}  // namespace cvx
