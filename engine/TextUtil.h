// Small text and file utilities shared by the exports, the settings, the formatter and the searches.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cvx {

// In place, over at most count characters and stopping at the NUL, makes every ',', LF and CR the
// replacement character; returns the position where it stopped.
std::size_t ReplaceCsvDelimiters(char* text, char replacement, std::size_t count);

// The text without the blanks and control characters (every character up to ' ') at either end, as the
// windows trim what was typed.
std::string_view TrimmedText(std::string_view text);

// True for a file that exists (or that exists but may not be read); false for a missing path or a folder.
bool FileExistsOrLocked(const std::string& path);

// Each lower-case hexadecimal digit becomes its four binary digits ("1a" gives "00011010"); every other
// character, upper-case digits included, is skipped.
std::string HexToBinaryText(std::string_view hex);

// Copies at most size-1 characters of a wide text as 8-bit Windows-1252 text and always ends it with a
// NUL (nothing is written when size is 0). U+2019 becomes an apostrophe; a character the code page lacks
// becomes '?'.
void CopyWideToAnsi(char* buffer, std::u16string_view wide, std::size_t size);

// 1 when the whole text matches the pattern, else 0: '*' matches any run (the empty one too), '?' any one
// character, and a '?' or '*' left at the end of the pattern matches nothing once the text is used up.
// Letters a-z compare without regard to case, all else exactly. Runs without exponential back-tracking.
int WildcardMatch(std::string_view text, std::string_view pattern);

}  // namespace cvx
