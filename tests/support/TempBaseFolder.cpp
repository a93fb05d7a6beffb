#include "tests/support/TempBaseFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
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

namespace {

// Whole blocks at a time: a byte-by-byte stream iterator takes minutes over a file of a hundred megabytes
// under the sanitizers, and the tests poll growing output files.
template <typename Bytes>
Bytes ReadWhole(const std::string& path) {
  Bytes bytes;
  std::ifstream in(path, std::ios::binary);
  constexpr std::size_t kBlock = 1 << 20;
  while (in) {
    const std::size_t had = bytes.size();
    bytes.resize(had + kBlock);
    in.read(reinterpret_cast<char*>(bytes.data() + had), static_cast<std::streamsize>(kBlock));
    bytes.resize(had + static_cast<std::size_t>(in.gcount()));
  }
  return bytes;
}

}  // namespace

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) { return ReadWhole<std::vector<std::uint8_t>>(path); }

std::string ReadFileText(const std::string& path) { return ReadWhole<std::string>(path); }

std::uintmax_t FileSize(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

void WriteFileBytes(const std::string& path, const void* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void WriteFileText(const std::string& path, const std::string& text) { WriteFileBytes(path, text.data(), text.size()); }

std::string RunLogText() { return ReadFileText(Paths.runLogFile); }

}  // namespace cvx::testing
