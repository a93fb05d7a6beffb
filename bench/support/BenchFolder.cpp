#include "bench/support/BenchFolder.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "engine/FolderTree.h"

extern char** environ;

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
  std::vector<std::string> args = {"/usr/bin/python3",
                                   std::string(CORVEXANTH_SOURCE_DIR) + "/tools/fixtures/registry_builder.py"};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace cvx::bench
