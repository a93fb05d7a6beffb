// Bounded reads of records from files and datagrams, and the fixed text fields inside records.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace cvx {

static_assert(std::endian::native == std::endian::little, "records are little-endian raw copies");

// A read-only view of outside bytes: every read names its offset and fails rather than run past the end.
class RecordReader {
 public:
  RecordReader(const void* data, std::size_t size) : data_(static_cast<const std::uint8_t*>(data)), size_(size) {}
  explicit RecordReader(std::span<const std::uint8_t> bytes) : RecordReader(bytes.data(), bytes.size()) {}

  std::size_t Size() const { return size_; }
  bool Has(std::size_t offset, std::size_t count) const { return offset <= size_ && count <= size_ - offset; }

  // Copies a trivially copyable value from offset; false (value untouched) when it does not fit.
  template <typename T>
  bool Read(std::size_t offset, T& value) const {
    static_assert(std::is_trivially_copyable_v<T>);
    if (!Has(offset, sizeof(T))) return false;
    std::memcpy(&value, data_ + offset, sizeof(T));
    return true;
  }
  // The value at offset, or fallback when it does not fit.
  template <typename T>
  T Get(std::size_t offset, T fallback = T{}) const {
    T value = fallback;
    Read(offset, value);
    return value;
  }
  // The bytes [offset, offset + count), or an empty span when they do not fit.
  std::span<const std::uint8_t> Bytes(std::size_t offset, std::size_t count) const {
    return Has(offset, count) ? std::span<const std::uint8_t>(data_ + offset, count) : std::span<const std::uint8_t>();
  }
  // A text field of a fixed width: up to its first NUL, never beyond the field or the record.
  std::string_view Text(std::size_t offset, std::size_t width) const {
    if (offset >= size_) return {};
    width = std::min(width, size_ - offset);
    const char* start = reinterpret_cast<const char*>(data_ + offset);
    return std::string_view(start, strnlen(start, width));
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

// The text of a fixed field, up to its first NUL and never past the field.
template <std::size_t N>
std::string_view FixedText(const char (&field)[N]) {
  return std::string_view(field, strnlen(field, N));
}

// Writes text into a fixed field: cut to N-1 bytes, NUL-terminated, the rest of the field zero.
template <std::size_t N>
void SetFixedText(char (&field)[N], std::string_view text) {
  static_assert(N > 0);
  const std::size_t n = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), n);
  std::memset(field + n, 0, N - n);
}

// Writes text into a fixed field that needs no NUL: at most N bytes, the rest of the field zero, so a text
// of N bytes or more fills it without one.
template <std::size_t N>
void SetPaddedText(char (&field)[N], std::string_view text) {
  const std::size_t n = std::min(text.size(), N);
  std::memcpy(field, text.data(), n);
  std::memset(field + n, 0, N - n);
}

// Makes sure a field read from outside ends inside itself.
template <std::size_t N>
void TerminateFixedText(char (&field)[N]) {
  field[N - 1] = '\0';
}

}  // namespace cvx
