// Saves killed part-way: a child process saves in a loop and is killed with SIGKILL at a random moment of
// a save, a number of times over; then this process saves once more, and what is left
// beside the target is looked at. Header-only, for the savers of every test folder.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace cvx::testing {

// The names in the target's folder that begin with the target's own name and a '.': what its saves would
// leave there ("<name>.cvx-partial-XXXXXX" and the like).
inline std::vector<std::string> NamesLeftBeside(const std::string& target) {
  const std::filesystem::path file(target);
  const std::string prefix = file.filename().string() + ".";
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(prefix)) names.push_back(name);
  }
  return names;
}

// Waits up to 60 s for the child's next report of a finished save.
inline bool NextReport(int reports) {
  pollfd ready{reports, POLLIN, 0};
  char report = 0;
  return ::poll(&ready, 1, 60000) == 1 && ::read(reports, &report, 1) == 1;
}

// One child that saves until killed: once it has reported two finished saves, it is killed at a moment
// drawn evenly from the time one save took, so the kill meets the next save at any step of it. False when
// the child did not report its two saves within 60 s each (a save failed, or it never got going).
inline bool KillOneSavingChild(const std::function<bool()>& save, std::mt19937& random) {
  int reports[2];
  if (::pipe2(reports, O_CLOEXEC) != 0) return false;
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    ::close(reports[0]);
    // The child never waits for the test to read its reports.
    ::fcntl(reports[1], F_SETFL, O_NONBLOCK);
    for (;;) {
      if (!save()) ::_exit(1);
      [[maybe_unused]] const ssize_t n = ::write(reports[1], "s", 1);
    }
  }
  ::close(reports[1]);
  const bool first = NextReport(reports[0]);
  const auto started = std::chrono::steady_clock::now();
  const bool second = first && NextReport(reports[0]);
  if (second) {
    const auto cycle = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    std::this_thread::sleep_for(std::chrono::microseconds(
        std::uniform_int_distribution<std::int64_t>(0, std::max<std::int64_t>(cycle.count(), 1))(random)));
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(reports[0]);
  return second;
}

struct KilledSavesOutcome {
  bool childrenSaved = true;  // every child reported its saves before it was killed
  bool lastSaved = false;     // the save made here after the kills succeeded
};

// The kills, then the save here; look at NamesLeftBeside of each target afterwards.
inline KilledSavesOutcome SaveAfterKilledSaves(const std::function<bool()>& save, int kills) {
  std::mt19937 random(std::random_device{}());
  KilledSavesOutcome outcome;
  for (int k = 0; k < kills; ++k) outcome.childrenSaved = KillOneSavingChild(save, random) && outcome.childrenSaved;
  outcome.lastSaved = save();
  return outcome;
}

}  // namespace cvx::testing
