// The text files the program appends for Windows tools to read (marker files, the group status
// snapshots): their lines end in CR LF, and each append is written whole or said to have failed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cvx {

// The text as a file opened in text mode on Windows holds it: each LF written as CR LF.
std::string WithCrLf(std::string_view text);

// Appends the whole text to the file, made when missing; the reason it failed, or nothing.
std::optional<std::string> AppendToFile(const std::string& path, const std::string& text);

}  // namespace cvx
