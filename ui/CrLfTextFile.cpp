#include "ui/CrLfTextFile.h"

#include "platform/RegularFile.h"

namespace cvx {

std::string WithCrLf(std::string_view text) {
  std::string lines;
  lines.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    if (c == '\n') lines += '\r';
    lines += c;
  }
  return lines;
}

std::optional<std::string> AppendToFile(const std::string& path, const std::string& text) {
  const int error = AppendWholeFile(path, text.data(), text.size());
  if (error != 0) return OpenErrorText(error);
  return std::nullopt;
}

}  // namespace cvx
