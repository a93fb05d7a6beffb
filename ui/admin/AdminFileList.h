// The administration tool's file manager without Qt: the files of one of the program's folders that match
// a pattern, and their deletion, which spares the files the program is writing or reading.
#pragma once

#include <string>
#include <vector>

namespace cvx {

// Whether the program holds the file open: the recording segment being written, the playback segment,
// the CSV capture or the open ESCAPE database. On Linux such a file can be deleted, and what the program
// writes to it afterwards is lost.
bool FileHeldOpenByProgram(const std::string& path);

class AdminFileList {
 public:
  // Remembers the folder (ending in '/') and the pattern and lists the folder's files that match it,
  // without regard to case, sorted by name; folders are left out and the current directory stays.
  void ListFolderFiles(const std::string& folder, const std::string& pattern);
  // The list emptied; the folder and pattern are kept.
  void Clear() { names_.clear(); }
  const std::vector<std::string>& Names() const { return names_; }

  // The Delete button for the listed file at index (nothing without one): asks "Are you sure you want to
  // delete this file?"; on Yes deletes it and lists again. A file that cannot be deleted, or one the
  // program holds open, gives "Failed to delete the file" and the list stays. True when it was deleted.
  bool DeleteFileBtnClick(int index);

 private:
  std::string folder_;
  std::string pattern_;
  std::vector<std::string> names_;
};

}  // namespace cvx
