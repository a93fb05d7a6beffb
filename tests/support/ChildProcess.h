// A helper program run beside a test (the adapter simulator, a peer): started with an argument list,
// never through a shell, and stopped with the test.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace cvx::testing {

class ChildProcess {
 public:
  // Starts argv[0] (looked up on PATH when it has no '/') with the arguments; standard output goes to
  // outputPath when one is given.
  explicit ChildProcess(const std::vector<std::string>& argv, const std::string& outputPath = "");
  // Stops the child (SIGTERM, then SIGKILL) unless it has ended.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  // The child's process id while it runs (for a signal of the test's own); -1 once it has ended.
  pid_t Pid() const { return pid_; }
  // Sends SIGTERM and waits; returns the exit status as waitpid gives it, or -1.
  int Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));
  // Waits for the child to end by itself; false on time-out.
  bool WaitExit(std::chrono::milliseconds timeout, int* status = nullptr);

 private:
  pid_t pid_ = -1;
};

// Debian's interpreter, which sees Debian's python3-* packages.
inline const char* kPython = "/usr/bin/python3";
// A path inside the source tree.
std::string SourcePath(const std::string& relative);

}  // namespace cvx::testing
