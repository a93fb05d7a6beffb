#include "engine/ZeroedTable.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace cvx {

ZeroPages::ZeroPages(std::size_t bytes, PageSize pages) : ZeroPages(bytes, pages, std::nothrow) {
  if (!data_) throw std::bad_alloc();
}

ZeroPages::ZeroPages(std::size_t bytes, PageSize pages, std::nothrow_t) {
  // A mapping of no bytes cannot be made, but an empty table is still a table.
  const bool huge = pages == PageSize::Huge && bytes >= kHugePageBytes;
  const std::size_t size =
      huge ? (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes : std::max<std::size_t>(bytes, 1);
  // The room to align a mapping of huge pages is address space only, never touched, and so is reserved
  // only.
  const std::size_t reserved = huge ? size + kHugePageBytes : size;
  const int flags = MAP_PRIVATE | MAP_ANONYMOUS | (huge ? MAP_NORESERVE : 0);
  void* mapped = ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, flags, -1, 0);
  if (mapped == MAP_FAILED) return;
  mapping_ = mapped;
  mappingBytes_ = reserved;
  const auto address = reinterpret_cast<std::uintptr_t>(mapped);
  data_ = static_cast<std::uint8_t*>(mapped) + (huge ? -address & (kHugePageBytes - 1) : 0);
  bytes_ = size;
  if (huge) static_cast<void>(::madvise(data_, bytes_, MADV_HUGEPAGE));
}

ZeroPages::~ZeroPages() {
  if (mapping_) ::munmap(mapping_, mappingBytes_);
}

ZeroPages::ZeroPages(ZeroPages&& other) noexcept
    : mapping_(std::exchange(other.mapping_, nullptr)),
      mappingBytes_(std::exchange(other.mappingBytes_, 0)),
      data_(std::exchange(other.data_, nullptr)),
      bytes_(std::exchange(other.bytes_, 0)) {}

ZeroPages& ZeroPages::operator=(ZeroPages&& other) noexcept {
  std::swap(mapping_, other.mapping_);
  std::swap(mappingBytes_, other.mappingBytes_);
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

bool PopulatePages(void* bytes, std::size_t length) {
  if (::madvise(bytes, length, MADV_POPULATE_WRITE) != 0) return false;
  // Under shadow paging a page's first access still traps into the hypervisor after that: one read of
  // each, whose value is not used, takes that cost here too.
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  for (std::size_t at = 0; at < length; at += page) {
    static_cast<void>(*static_cast<volatile const std::uint8_t*>(static_cast<std::uint8_t*>(bytes) + at));
  }
  return true;
}

void ZeroPages::Zero() {
  // Every page of the mapping is the table's, the last one's tail too: all are given back.
  if (data_ && ::madvise(data_, bytes_, MADV_DONTNEED) != 0) std::memset(data_, 0, bytes_);
}

}  // namespace cvx
