// The adapter status receiver: takes every adapter's status datagrams into the adapter tables and hands
// the refresh of the adapter windows to the user-interface thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/WorkerThread.h"

namespace cvx {

class SocketClass;

inline constexpr std::uint16_t kAdapterStatusPort = 51000;

// What the status refresh keeps between its runs: the stream shown for a recording adapter and the
// count of refreshes since it was last changed. Only the refresh touches it.
struct StatusRefreshState {
  std::uint8_t ShownStreamIndex = 0;
  std::int32_t RefreshCounter = 0;
};
using StatusDisplayRefresh = std::function<void(StatusRefreshState&)>;

// Takes the status datagrams waiting on the socket into the adapter tables, at most a bounded number, so
// that many adapters are all heard each pass; returns how many it took.
int TakeStatusDatagrams(SocketClass& socket);

class KEST10MonReadThread final : public WorkerThread {
 public:
  explicit KEST10MonReadThread(std::uint16_t statusPort = kAdapterStatusPort);
  ~KEST10MonReadThread() override;

  // The refresh of the adapter windows; it runs on the user-interface thread and must not call this.
  void SetStatusDisplayRefresh(StatusDisplayRefresh refresh);
  // Runs the refresh now, on the calling (user-interface) thread.
  void UpdateStatusDisplays();
  // The port the receiver listens on once bound (useful when it was asked for any free port), else 0.
  int BoundPort() const { return boundPort_.load(); }

 protected:
  void Execute() override;

 private:
  struct RefreshHandOff;
  bool OpenStatusSocket(SocketClass& socket);
  // Hands the refresh to the user-interface thread when it is due; returns when the next is due.
  std::chrono::steady_clock::time_point HandOverRefresh(std::chrono::steady_clock::time_point& lastRefresh);

  std::uint16_t statusPort_;
  std::atomic<int> boundPort_{0};
  // Shared with the refresh calls handed to the user-interface thread, which may run after this is gone.
  std::shared_ptr<RefreshHandOff> handOff_;
};

}  // namespace cvx
