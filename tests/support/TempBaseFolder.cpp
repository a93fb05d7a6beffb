#include "tests/support/TempBaseFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "engine/FolderTree.h"

namespace cvx::testing {

TempBaseFolder::TempBaseFolder(bool createTree) {
  std::string pattern = (std::filesystem::temp_directory_path() / "cvx-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  ::setenv("CORVEXANTH_HOME", Base().c_str(), 1);
  if (createTree) CreateFolderTree();
}

TempBaseFolder::~TempBaseFolder() {
  Paths = StandardPaths{};
  ::unsetenv("CORVEXANTH_HOME");
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const void* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void WriteFileText(const std::string& path, const std::string& text) { WriteFileBytes(path, text.data(), text.size()); }

std::string RunLogText() { return ReadFileText(Paths.runLogFile); }

}  // namespace cvx::testing
