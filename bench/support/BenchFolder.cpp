#include "bench/support/BenchFolder.h"

#include <cstdlib>
#include <filesystem>

#include "bench/support/FixtureScript.h"
#include "engine/FolderTree.h"

namespace cvx::bench {

BenchBaseFolder::BenchBaseFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "cvx-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return;
  root_ = pattern;
  ::setenv("CORVEXANTH_HOME", (root_ + "/CORVEXANTH").c_str(), 1);
  CreateFolderTree();
}

BenchBaseFolder::~BenchBaseFolder() {
  if (root_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

bool RunFixtureBuilder(const std::vector<std::string>& arguments) {
  return RunFixtureScript("tools/fixtures/registry_builder.py", arguments);
}

}  // namespace cvx::bench
