// Whole-file saves that replace the old file only once the new one is completely on disk.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace cvx {

struct FileResult {
  bool ok = false;
  // errno of the failing step, 0 on success.
  int error = 0;
  explicit operator bool() const { return ok; }
};

// Writes the bytes to a temporary file in the target's folder ("<name>.tmp-" and six characters), flushes
// it to disk and renames it over the target. On failure the target is left as it was and the temporary
// file is removed. Each save first clears away what earlier saves of the same target left when they
// were killed before their rename (RemoveUnfinishedSaves).
FileResult WriteFileAtomically(const std::string& path, const void* data, std::size_t size);

// Removes the temporary files of saves of this target that ended before their rename: its own
// "<name>.tmp-XXXXXX" siblings, except one that a save still running holds. Other files' temporaries
// stay. The paths removed.
std::vector<std::string> RemoveUnfinishedSaves(const std::string& path);

}  // namespace cvx
