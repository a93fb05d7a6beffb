#include "ui/CrLfTextFile.h"

#include <cerrno>
#include <cstdio>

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
  FileHandle file(std::fopen(path.c_str(), "ab"));
  if (!file) return OpenErrorText(errno);
  if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size()) return OpenErrorText(errno);
  if (std::fclose(file.release()) != 0) return OpenErrorText(errno);
  return std::nullopt;
}

}  // namespace cvx
