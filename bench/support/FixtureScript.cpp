#include "bench/support/FixtureScript.h"

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace cvx::bench {

bool RunFixtureScript(const std::string& script, const std::vector<std::string>& arguments) {
  std::vector<std::string> args = {"/usr/bin/python3", std::string(CORVEXANTH_SOURCE_DIR) + "/" + script};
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
