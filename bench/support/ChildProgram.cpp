#include "bench/support/ChildProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>

extern char** environ;

namespace cvx::bench {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

ChildProgram::ChildProgram(std::vector<std::string> argv, const std::string& outputPath) {
  std::vector<char*> args;
  for (std::string& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

ChildProgram::~ChildProgram() { End(SIGTERM, 3s); }

bool ChildProgram::Running() const { return pid_ > 0 && !Reap(WNOHANG); }

ChildEnd ChildProgram::End(int signal, std::chrono::milliseconds patience) {
  if (pid_ <= 0) return end_;
  if (!reaped_) {
    ::kill(pid_, signal);
    const auto giveUp = std::chrono::steady_clock::now() + patience;
    while (!Reap(WNOHANG)) {
      if (std::chrono::steady_clock::now() > giveUp) {
        ::kill(pid_, SIGKILL);
        Reap(0);
        break;
      }
      std::this_thread::sleep_for(20ms);
    }
  }
  return std::exchange(end_, ChildEnd{});
}

// wait4, not waitpid: what the system charged the child is told only by the wait that reaps it.
bool ChildProgram::Reap(int options) const {
  if (reaped_) return true;
  int status = 0;
  rusage usage{};
  const pid_t waited = ::wait4(pid_, &status, options, &usage);
  if (waited == 0 || (waited < 0 && errno == EINTR)) return false;
  reaped_ = true;
  // Not a child of ours (any more): nothing to tell.
  if (waited != pid_) return true;
  end_.reaped = true;
  end_.exited = WIFEXITED(status);
  end_.exitCode = end_.exited ? WEXITSTATUS(status) : 0;
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  end_.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  return true;
}

double StatusField(const std::string& statusFile, const std::string& field) {
  std::ifstream in(statusFile);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field, 0) == 0) return std::strtod(line.c_str() + field.size(), nullptr);
  }
  return 0;
}

double ProcessCpuSeconds(pid_t pid) {
  double nanoseconds = 0;
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream schedstat(task.path() / "schedstat");
    double onCpu = 0;
    if (schedstat >> onCpu) nanoseconds += onCpu;
  }
  return nanoseconds / 1e9;
}

void IsolateInNetworkNamespace(char** argv, const char* marker) {
  if (std::getenv(marker)) return;
  ::setenv(marker, "1", 1);
  // Its own path, read now: inside the script /proc/self/exe is the shell.
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::vector<char*> args = {const_cast<char*>(CORVEXANTH_SOURCE_DIR "/tests/e2e/run-in-netns"), self.data()};
  for (char** arg = argv + 1; *arg; ++arg) args.push_back(*arg);
  args.push_back(nullptr);
  ::execv(args[0], args.data());
  std::perror("cannot run in a network namespace of its own");
  std::exit(1);
}

}  // namespace cvx::bench
