// UTF-8 text of the data-access layer: comparison without regard to case (as the Access engine
// compares text) and the conversion to wide text for the 8-bit fields the callers fill.
#pragma once

#include <string>
#include <string_view>

namespace cvx {

// The text with the letters of Windows-1252 (A-Z, the Latin-1 capitals, Š, Œ, Ž, Ÿ) in lower case; every
// other character unchanged. Bytes that are not UTF-8 stay as they are.
std::string FoldCase(std::string_view utf8);

// <0, 0 or >0 as a is before, equal to or after b when case is ignored (FoldCase), by code point.
int CompareWithoutCase(std::string_view a, std::string_view b);
inline bool EqualWithoutCase(std::string_view a, std::string_view b) { return CompareWithoutCase(a, b) == 0; }

// UTF-16 of a UTF-8 text (a byte that is not UTF-8 becomes U+FFFD), for CopyWideToAnsi.
std::u16string Utf8ToUtf16(std::string_view utf8);
// UTF-8 of a UTF-16 text (an unpaired surrogate becomes U+FFFD).
std::string Utf16ToUtf8(std::u16string_view utf16);

}  // namespace cvx
