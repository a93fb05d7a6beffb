// Opening the files the transmit start reads (registries, produce configurations) only when they are
// regular files, so that a FIFO or a device given as a path cannot block or flood the start.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace cvx {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// The file opened for binary reading; empty when it cannot be opened or is not a regular file.
FileHandle OpenRegularFileForReading(const std::string& path);

}  // namespace cvx
