// Whole-file saves that replace the old file only once the new one is completely on disk, and only
// when the old one is a regular file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace cvx {

struct FileResult {
  bool ok = false;
  // errno of the failing step, or kNotRegularFile (platform/RegularFile.h) for a target that is not a
  // regular file; 0 on success. OpenErrorText says what it is.
  int error = 0;
  explicit operator bool() const { return ok; }
};

// Where a save of path puts its bytes: the end of the chain of symbolic links path starts, so that the
// save replaces the file the link names and the link stays. 0 with target set when that is a regular
// file or nothing yet; kNotRegularFile when it is a FIFO, a device, a folder or anything else, and the
// save must not replace it; an errno when the links cannot be followed (ELOOP, EACCES).
int SaveTarget(const std::string& path, std::string& target);

// Writes the bytes to a private temporary file beside the save's target ("<name>.cvx-partial-" and six
// characters), flushes it to disk and renames it over the target. A target that is not a regular file
// is refused before anything is written. On failure the target is left as it was and the temporary file
// is removed. Each save first clears away what earlier saves of the same target left when they were
// killed before their rename (RemoveUnfinishedSaves).
FileResult WriteFileAtomically(const std::string& path, const void* data, std::size_t size);

// A save's failure as its caller's box tells it: the caller's own message, followed for a target that is
// not a regular file by the path and that, which the message alone would not say.
std::string SaveFailureText(std::string message, const std::string& path, const FileResult& result);

// Removes the temporary files of saves of this target that ended before their rename: its own
// "<name>.cvx-partial-XXXXXX" siblings that are still private to this user (a save opens up a file's
// mode only just before its rename), except one that a save still running holds. Other files'
// temporaries, and files an operator named alike, stay. The paths removed.
std::vector<std::string> RemoveUnfinishedSaves(const std::string& path);

}  // namespace cvx
