// Storage for the program's large fixed-capacity tables: pages the kernel hands out zeroed, so that a
// table costs neither a fill at start nor memory for the rows it never uses.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

namespace cvx {

// The huge page of x86-64 and of most arm64 systems.
inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// Memory walked through at a high rate, a little of many pages at a time (the decoder's block buffers,
// the recording ring), asks for huge pages: each small page it touches costs a TLB miss, and under a
// hypervisor a miss walks two page tables. A system without huge pages for it keeps small ones.
enum class PageSize { Small, Huge };

// An anonymous private mapping of at least the given size. Every byte reads as zero until it is
// written; only the pages written take memory. One of huge pages, from kHugePageBytes on, starts on a
// huge page's boundary and is as long as its whole huge pages.
class ZeroPages {
 public:
  // No mapping: Data() is null.
  ZeroPages() = default;
  // Throws std::bad_alloc when the mapping cannot be made, as new does.
  explicit ZeroPages(std::size_t bytes, PageSize pages = PageSize::Small);
  // No mapping when the system would not give it.
  ZeroPages(std::size_t bytes, PageSize pages, std::nothrow_t);
  ~ZeroPages();
  ZeroPages(ZeroPages&& other) noexcept;
  ZeroPages& operator=(ZeroPages&& other) noexcept;
  ZeroPages(const ZeroPages&) = delete;
  ZeroPages& operator=(const ZeroPages&) = delete;

  void* Data() const { return data_; }
  std::size_t Bytes() const { return bytes_; }
  // Every byte back to zero; the pages written so far are given back to the system.
  void Zero();

 private:
  // The mapping as made, with room to align it, and the pages inside it.
  void* mapping_ = nullptr;
  std::size_t mappingBytes_ = 0;
  void* data_ = nullptr;
  std::size_t bytes_ = 0;
};

// Gives the pages of a range of a private anonymous mapping their memory now, their contents left as
// they are, so that whoever writes them first takes no page fault; false when the system does not take
// the request.
bool PopulatePages(void* bytes, std::size_t length);

// Sets the bytes to zero. The whole pages among them are given back to the system instead of written,
// so that clearing a large range costs no memory: for private anonymous memory only (the heap, static
// storage, ZeroPages), where a page given back reads as zero.
void ZeroBytes(void* bytes, std::size_t length);

// Records stored without a constructor: all-zero bytes are what a table's owner finds in an element it
// has not written, and it gives them their meaning (the initial state, or a slot not yet in use).
template <typename T>
concept ZeroStartable = std::is_trivially_destructible_v<T> && std::is_standard_layout_v<T>;

template <ZeroStartable T>
class ZeroedArray {
 public:
  explicit ZeroedArray(std::size_t count) : pages_(count * sizeof(T)) {}

  T& operator[](std::size_t index) { return Data()[index]; }
  const T& operator[](std::size_t index) const { return Data()[index]; }
  T* Data() { return static_cast<T*>(pages_.Data()); }
  const T* Data() const { return static_cast<const T*>(pages_.Data()); }
  // Every element back to all-zero bytes, its memory given back.
  void Zero() { pages_.Zero(); }
  // The first count elements back to all-zero bytes, written over: their pages stay, so that a table
  // cleared and filled again takes no page faults on its refill.
  void ZeroFirst(std::size_t count) { std::memset(static_cast<void*>(Data()), 0, count * sizeof(T)); }

 private:
  ZeroPages pages_;
};

// One large record, used as a unique_ptr is.
template <ZeroStartable T>
class ZeroedObject {
 public:
  ZeroedObject() : pages_(sizeof(T)) {}

  T& operator*() const { return *Get(); }
  T* operator->() const { return Get(); }
  T* Get() const { return static_cast<T*>(pages_.Data()); }

 private:
  ZeroPages pages_;
};

}  // namespace cvx
