// The FTP peers of the end-to-end tests: the simulator's FTP service as an adapter at 127.0.0.N port
// 21, and addresses where nothing answers.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace cvx::testing {

// The adapter's FTP service of the simulator, serving its own root folder; stopped with the object.
class SimulatedAdapterFtp {
 public:
  SimulatedAdapterFtp(const std::string& address, const std::vector<std::string>& options = {});
  ~SimulatedAdapterFtp();
  SimulatedAdapterFtp(const SimulatedAdapterFtp&) = delete;
  SimulatedAdapterFtp& operator=(const SimulatedAdapterFtp&) = delete;

  bool Ready() const { return ready_; }
  const std::string& Root() const { return root_; }
  // The server's JSON-lines log so far.
  std::string Log() const;
  // Whether a received command ("SITE", "format") is in the log.
  bool Received(const std::string& command, const std::string& argument) const;

 private:
  std::string folder_;
  std::string root_;
  std::string logPath_;
  std::unique_ptr<ChildProcess> process_;
  bool ready_ = false;
};

// A listener at address:port that takes no connection: its queue is full, so a further connection
// attempt is never answered, as with an adapter that is switched off.
class UnansweringAddress {
 public:
  UnansweringAddress(const std::string& address, std::uint16_t port);
  ~UnansweringAddress();
  UnansweringAddress(const UnansweringAddress&) = delete;
  UnansweringAddress& operator=(const UnansweringAddress&) = delete;

  // True when a probe connection indeed went unanswered.
  bool Unanswered() const { return unanswered_; }

 private:
  int listener_ = -1;
  std::vector<int> queued_;
  bool unanswered_ = false;
};

std::uint32_t HostOrderAddress(const std::string& dotted);
// A fresh folder under the system's temporary folder.
std::string MakeTempFolder();
void RemoveFolder(const std::string& folder);

class Stopwatch {
 public:
  long long ElapsedMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace cvx::testing
