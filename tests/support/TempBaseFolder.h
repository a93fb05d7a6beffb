// A fresh base folder for one test: a temporary directory named by CORVEXANTH_HOME, with the folder tree
// created in it; removed again with everything in it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cvx::testing {

class TempBaseFolder {
 public:
  // With createTree false only the directory exists and CORVEXANTH_HOME names a missing base inside it.
  explicit TempBaseFolder(bool createTree = true);
  ~TempBaseFolder();
  TempBaseFolder(const TempBaseFolder&) = delete;
  TempBaseFolder& operator=(const TempBaseFolder&) = delete;

  // The directory that holds the base folder, and the base folder itself.
  const std::string& Root() const { return root_; }
  std::string Base() const { return root_ + "/CORVEXANTH"; }

 private:
  std::string root_;
};

std::vector<std::uint8_t> ReadFileBytes(const std::string& path);
std::string ReadFileText(const std::string& path);
// The file's size in bytes, 0 when it is not there.
std::uintmax_t FileSize(const std::string& path);
void WriteFileBytes(const std::string& path, const void* data, std::size_t size);
void WriteFileText(const std::string& path, const std::string& text);
// The run log's whole text so far.
std::string RunLogText();

}  // namespace cvx::testing
