// Whole-file saves that replace the old file only once the new one is completely on disk.
#pragma once

#include <cstddef>
#include <string>

namespace cvx {

struct FileResult {
  bool ok = false;
  // errno of the failing step, 0 on success.
  int error = 0;
  explicit operator bool() const { return ok; }
};

// Writes the bytes to a temporary file in the target's folder, flushes it to disk and renames it over
// the target. On failure the target is left as it was and the temporary file is removed.
FileResult WriteFileAtomically(const std::string& path, const void* data, std::size_t size);

}  // namespace cvx
