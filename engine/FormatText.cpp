#include "engine/FormatText.h"

#include <cstdarg>
#include <cstdio>

namespace cvx {

std::string FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  char small[256];
  const int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  std::string text;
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

}  // namespace cvx
