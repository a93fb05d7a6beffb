/*
 * Decodes, folds, compares and converts text one code point at a time. FoldCase,
 * CompareWithoutCase and Utf8ToUtf16 read UTF-8 through DecodeNext, which moves on at least one
 * byte even over malformed input, so their loops end. Each treats a malformed byte in its own way:
 * FoldCase copies it, CompareWithoutCase ranks it and Utf8ToUtf16 replaces it. FoldCase and
 * CompareWithoutCase share FoldCodePoint, so they agree on which letters are equal.
 */
#include "platform/db/DbText.h"

#include <cstddef>
#include <cstdint>

namespace cvx {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
// Lies above 0x10FFFF, so it can't be mistaken for a decoded character.
constexpr char32_t kInvalid = 0xFFFFFFFF;

// Decodes the character at text[pos] and advances pos; a malformed sequence gives kInvalid and one byte.
char32_t DecodeNext(std::string_view text, std::size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  std::size_t length = 0;
  char32_t code = 0;
  // The lead byte's high bits give the length and its low bits start the code. A stray
  // continuation byte (0x80 to 0xBF) or a lead from 0xF8 up matches no pattern.
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    code = lead & 0x07;
  } else {
    ++pos;
    return kInvalid;
  }
  if (pos + length > text.size()) {
    ++pos;
    return kInvalid;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[pos + i]);
    if ((next & 0xC0) != 0x80) {
      // Skips the lead alone, so the byte that broke the sequence is decoded afresh: in C3 41 the
      // C3 is invalid and the 'A' survives.
      ++pos;
      return kInvalid;
    }
    code = (code << 6) | (next & 0x3F);
  }
  // Smallest code that needs each length, indexed by length; it rejects overlong forms such as C0
  // 80, which decodes to 0, below 0x80.
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    ++pos;
    return kInvalid;
  }
  pos += length;
  return code;
}

char32_t FoldCodePoint(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 0x20;
  // 0xD7 is the multiplication sign, which would otherwise turn into the division sign at 0xF7.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  switch (c) {
    case 0x152:  // Œ
    case 0x160:  // Š
    case 0x17D:  // Ž
      return c + 1;
    case 0x178:  // Ÿ
      return 0xFF;
    default:
      return c;
  }
}

// Expects a valid code point and checks nothing. U+00E9 gives C3 A9.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string FoldCase(std::string_view utf8) {
  std::string out;
  // Each folded letter takes as many UTF-8 bytes as its capital, so the result is exactly as long
  // as the input.
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const std::size_t start = pos;
    const char32_t c = DecodeNext(utf8, pos);
    const char32_t folded = c == kInvalid ? c : FoldCodePoint(c);
    if (folded == c) {
      out.append(utf8.substr(start, pos - start));
    } else {
      AppendUtf8(out, folded);
    }
  }
  return out;
}

int CompareWithoutCase(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    char32_t ca;
    char32_t cb;
    const auto ba = static_cast<unsigned char>(a[i]);
    const auto bb = static_cast<unsigned char>(b[j]);
    // When both bytes are ASCII, decoding is skipped; otherwise both sides are decoded, even if
    // one is ASCII.
    if (ba < 0x80 && bb < 0x80) {
      ca = FoldCodePoint(ba);
      cb = FoldCodePoint(bb);
      ++i;
      ++j;
    } else {
      // A malformed sequence leaves the index one past its first byte, which is why that byte is
      // read back at i - 1 and j - 1. Adding 0x110000 puts it just above the last code point,
      // 0x10FFFF.
      ca = DecodeNext(a, i);
      cb = DecodeNext(b, j);
      // A malformed byte sorts by its own value, after every character.
      ca = ca == kInvalid ? 0x110000 + static_cast<unsigned char>(a[i - 1]) : FoldCodePoint(ca);
      cb = cb == kInvalid ? 0x110000 + static_cast<unsigned char>(b[j - 1]) : FoldCodePoint(cb);
    }
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  // Everything compared so far is equal, so the shorter text sorts first: "Flag" comes before
  // "flagStatus".
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t c = DecodeNext(utf8, pos);
    if (c == kInvalid) c = kReplacement;
    // Codes beyond 16 bits become a surrogate pair: U+1F600 leaves 0xF600, which splits into D83D
    // and DE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      // The low half has been used up with the high one.
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    AppendUtf8(out, c);
  }
  return out;
}

}  // namespace cvx
