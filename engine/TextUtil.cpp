#include "engine/TextUtil.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>

namespace cvx {

std::size_t ReplaceCsvDelimiters(char* text, char replacement, std::size_t count) {
  std::size_t i = 0;
  for (; i < count && text[i] != '\0'; ++i) {
    if (text[i] == ',' || text[i] == '\n' || text[i] == '\r') text[i] = replacement;
  }
  return i;
}

std::string_view TrimmedText(std::string_view text) {
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool FileExistsOrLocked(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return errno == EACCES;
  return !S_ISDIR(info.st_mode);
}

std::string HexToBinaryText(std::string_view hex) {
  std::string bits;
  bits.reserve(hex.size() * 4);
  for (const char c : hex) {
    int value;
    if (c >= '0' && c <= '9') {
      value = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      value = c - 'a' + 10;
    } else {
      continue;
    }
    for (int bit = 3; bit >= 0; --bit) bits += ((value >> bit) & 1) ? '1' : '0';
  }
  return bits;
}

namespace {

// Windows-1252 bytes 0x80..0x9F; 0 where the code page has no character.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char ToCp1252(char16_t c) {
  if (c == 0x2019) return '\'';
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (int i = 0; i < 32; ++i) {
    if (kCp1252High[i] == c) return static_cast<char>(0x80 + i);
  }
  return '?';
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

char FoldLetter(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

void CopyWideToAnsi(char* buffer, std::u16string_view wide, std::size_t size) {
  if (size == 0) return;
  std::size_t out = 0;
  for (std::size_t i = 0; i < wide.size() && out + 1 < size; ++i) {
    // A surrogate pair is one character outside the code page.
    if (IsHighSurrogate(wide[i]) && i + 1 < wide.size() && IsLowSurrogate(wide[i + 1])) {
      ++i;
      buffer[out++] = '?';
      continue;
    }
    buffer[out++] = ToCp1252(wide[i]);
  }
  buffer[out] = '\0';
}

int WildcardMatch(std::string_view text, std::string_view pattern) {
  // Greedy matching with one back-track point: the last '*' seen and the text position it took over.
  constexpr std::size_t kNone = std::string_view::npos;
  std::size_t t = 0;
  std::size_t p = 0;
  std::size_t starPattern = kNone;
  std::size_t starText = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starPattern = p++;
      starText = t;
    } else if (p < pattern.size() && (pattern[p] == '?' || FoldLetter(pattern[p]) == FoldLetter(text[t]))) {
      ++p;
      ++t;
    } else if (starPattern != kNone) {
      p = starPattern + 1;
      t = ++starText;
    } else {
      return 0;
    }
  }
  while (p < pattern.size() && (pattern[p] == '*' || pattern[p] == '?')) ++p;
  return p == pattern.size() ? 1 : 0;
}

}  // namespace cvx
