// Opening for reading the files that settings and operators name: only regular files are opened, as a
// FIFO or a device named instead would block the reader for ever or feed it without end.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace cvx {

// The error of a path that names something other than a regular file (errno values are positive).
inline constexpr int kNotRegularFile = -1;

// A read-only descriptor of the regular file at path, or -1 with error set: errno, or kNotRegularFile.
// The open never waits, whatever the path names.
int OpenRegularFile(const std::string& path, int& error);
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
// A stdio stream closed when it goes.
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// The same as a binary stdio stream, or nullptr.
std::FILE* OpenRegularFileStream(const std::string& path, int& error);

// What an error of the two says: "not a regular file", or the system's text of the errno.
std::string OpenErrorText(int error);

}  // namespace cvx
