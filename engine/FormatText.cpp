/*
 * Formats text in a small stack buffer and goes to the heap for a second pass only when the result
 * is too long for it.
 */
#include "engine/FormatText.h"

#include <cstdarg>
#include <cstdio>

#include "engine/NumberText.h"

namespace cvx {

std::string FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  // The first vsnprintf uses up args, so a second pass needs its own copy.
  va_copy(copy, args);
  char small[256];
  const int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  std::string text;
  // The length leaves out the terminating null: 255 characters fit, 256 need the second pass.
  if (length >= static_cast<int>(sizeof small)) {
    text.resize(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, copy);
    text.resize(static_cast<std::size_t>(length));
  } else if (length > 0) {
    text.assign(small, static_cast<std::size_t>(length));
  }
  va_end(copy);
  return text;
}

std::string HexWordText(std::uint32_t word) { return FormatText("%8.8lXh", static_cast<unsigned long>(word)); }

std::string BinaryWordText(std::uint32_t word) {
  char digits[33];
  char* end = WriteBits(digits, word, 31, 32, true);
  *end++ = 'b';
  return std::string(digits, end);
}

}  // namespace cvx
