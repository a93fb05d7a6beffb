// The benchmarks that run whole programs: a child process with its output in a file, what the system has
// charged it, and a network namespace of the benchmark's own for programs that claim fixed ports.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace cvx::bench {

// How a child program ended, once reaped.
struct ChildEnd {
  bool reaped = false;  // false: it never started, or was reaped before
  bool exited = false;  // it returned from main or called exit, rather than died of a signal
  int exitCode = 0;
  // User and system time of all its threads over its whole life, as the system charged it at the end.
  double cpuSeconds = 0;
};

// A program run beside the measurement, its output to a file; asked to end (SIGTERM, then SIGKILL after
// 3 s) when this goes.
class ChildProgram {
 public:
  ChildProgram(std::vector<std::string> argv, const std::string& outputPath);
  ~ChildProgram();
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  pid_t Pid() const { return pid_; }
  // False once it has ended; an ended program is reaped here, and End tells how it went.
  bool Running() const;
  // Asks it to end with the signal (SIGKILL once the patience is over) and reaps it; a program that had
  // ended already is only told of.
  ChildEnd End(int signal, std::chrono::milliseconds patience);

 private:
  bool Reap(int options) const;

  pid_t pid_ = -1;
  mutable bool reaped_ = false;
  mutable ChildEnd end_;
};

// The value of a "Field:" line of a /proc status file (a process's or a thread's; "VmRSS:" in kB), 0 when
// there is none.
double StatusField(const std::string& statusFile, const std::string& field);
// Processor seconds the process has used so far, all its threads.
double ProcessCpuSeconds(pid_t pid);

// Runs this benchmark again inside a network namespace of its own (tests/e2e/run-in-netns), so that
// fixed ports are free whatever else runs on the machine, unless it runs there already (marked by the
// environment variable named). Returns only when it is inside.
void IsolateInNetworkNamespace(char** argv, const char* marker);

}  // namespace cvx::bench
