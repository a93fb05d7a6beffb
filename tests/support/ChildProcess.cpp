#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/WaitUntil.h"

extern char** environ;

namespace cvx::testing {

std::string SourcePath(const std::string& relative) { return std::string(CORVEXANTH_SOURCE_DIR) + "/" + relative; }

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& outputPath) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!outputPath.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) Stop();
}

bool ChildProcess::WaitExit(std::chrono::milliseconds timeout, int* status) {
  if (pid_ <= 0) return true;
  const bool ended = WaitUntil(
      [&] {
        int result = 0;
        const pid_t done = ::waitpid(pid_, &result, WNOHANG);
        if (done != pid_ && done >= 0) return false;
        if (status) *status = done == pid_ ? result : -1;
        return true;
      },
      timeout);
  if (ended) pid_ = -1;
  return ended;
}

int ChildProcess::Stop(std::chrono::milliseconds grace) {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  int status = -1;
  if (!WaitExit(grace, &status)) {
    ::kill(pid_, SIGKILL);
    WaitExit(std::chrono::milliseconds(5000), &status);
  }
  return status;
}

}  // namespace cvx::testing
