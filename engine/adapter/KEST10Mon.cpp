#include "engine/adapter/KEST10Mon.h"

#include <mutex>

#include "engine/RunLog.h"
#include "engine/Socketclass.h"
#include "engine/adapter/AdapterTables.h"

namespace cvx {

namespace {

using namespace std::chrono_literals;

constexpr int kStatusReceiveBuffer = 32768;
// Enough for every adapter of a large bench reporting several streams between two passes.
constexpr int kMostDatagramsPerPass = 256;
constexpr auto kRefreshInterval = 100ms;
// While the user-interface thread has not run the last refresh handed to it, the next is tried this often.
constexpr auto kRefreshRetry = 10ms;
constexpr auto kSettleTime = 300ms;

void AdjustReceiveBuffer(SocketClass& socket) {
  const int original = socket.ReceiveBufferSize();
  if (original >= 0) RunLogWrite("\n%-25s MON SO_RCVBUF original Value: %ld", LogTimeNow().text, long{original});
  if (socket.SetReceiveBuffer(kStatusReceiveBuffer) == 0) {
    RunLogWrite("\n%-25s MON SO_RCVBUF set to: %ld", LogTimeNow().text, long{kStatusReceiveBuffer});
  }
  // The system may grant more than was asked for (Linux doubles it); the line shows what it granted.
  const int granted = socket.ReceiveBufferSize();
  if (granted >= 0) RunLogWrite("\n%-25s MON SO_RCVBUF New Value: %ld", LogTimeNow().text, long{granted});
}

}  // namespace

struct KEST10MonReadThread::RefreshHandOff {
  std::mutex lock;
  StatusDisplayRefresh refresh;
  StatusRefreshState state;
  bool closed = false;
  // One refresh at most waits for the user-interface thread; a busy one gets one refresh, not a queue.
  std::atomic<bool> pending{false};

  void Run() {
    std::lock_guard guard(lock);
    pending = false;
    if (!closed && refresh) refresh(state);
  }
};

int TakeStatusDatagrams(SocketClass& socket) {
  std::uint8_t buffer[sizeof(AdapterStatusRecord)];
  int taken = 0;
  // Readiness is asked first so that the drain never blocks, whatever mode the socket is in.
  for (int attempt = 0; attempt < kMostDatagramsPerPass && socket.WaitReadable(0) == 1; ++attempt) {
    std::uint32_t sender = 0;
    std::uint16_t port = 0;
    const int n = socket.ReceiveFromAny(buffer, sizeof buffer, sender, port);
    if (n <= 0) continue;
    if (AdapterLink.StoreStatusDatagram(sender, {buffer, static_cast<std::size_t>(n)})) ++taken;
  }
  return taken;
}

KEST10MonReadThread::KEST10MonReadThread(std::uint16_t statusPort)
    : statusPort_(statusPort), handOff_(std::make_shared<RefreshHandOff>()) {
  SetName("adapter-status");
}

KEST10MonReadThread::~KEST10MonReadThread() {
  Stop();
  std::lock_guard guard(handOff_->lock);
  handOff_->closed = true;
}

void KEST10MonReadThread::SetStatusDisplayRefresh(StatusDisplayRefresh refresh) {
  std::lock_guard guard(handOff_->lock);
  handOff_->refresh = std::move(refresh);
}

void KEST10MonReadThread::UpdateStatusDisplays() { handOff_->Run(); }

void KEST10MonReadThread::Execute() {
  RunLogWrite("\n\n%-25s ACK/Monitor THREAD ENTRY", LogTimeNow().text);
  // Linux sockets need no library start-up; the line stays so that run logs read as they always have.
  RunLogWrite("\n\n%-25s MON WINSOCK Startup OK", LogTimeNow().text);
  AdapterLink.ClearAdapterTables();
  SocketClass socket(SocketClass::kUdp);
  if (!OpenStatusSocket(socket)) return;
  auto lastRefresh = std::chrono::steady_clock::now();
  SleepFor(kSettleTime);
  const int descriptors[] = {socket.Handle()};
  while (!Terminated()) {
    TakeStatusDatagrams(socket);
    AdapterLink.UpdateSelectedAdapterIrigTime();
    // Asleep until the next datagram or the next refresh.
    WaitReadableUntil(descriptors, HandOverRefresh(lastRefresh));
  }
  RunLogWrite("\n%-25s MON Status datagrams taken: %u, short: %u, ignored: %u", LogTimeNow().text,
              AdapterLink.StatusPacketCounter.load(), AdapterLink.ShortStatusDatagrams.load(),
              AdapterLink.IgnoredStatusDatagrams.load());
}

bool KEST10MonReadThread::OpenStatusSocket(SocketClass& socket) {
  if (!socket.Valid()) {
    RunLogWrite("\n%-25s MON Server Can't Open Socket", LogTimeNow().text);
    return false;
  }
  RunLogWrite("\n%-25s MON Server Opened Socket", LogTimeNow().text);
  if (socket.Bind(statusPort_) != 0) {
    RunLogWrite("\n%-25s MON BIND failed to get port", LogTimeNow().text);
    return false;
  }
  RunLogWrite("\n%-25s MON BIND Successful", LogTimeNow().text);
  boundPort_ = socket.LocalPort();
  AdjustReceiveBuffer(socket);
  socket.SetNonBlocking();
  return true;
}

// The refresh is queued, never waited for: a receiver blocked on a busy user-interface thread would stop
// taking datagrams, and every adapter would seem gone two seconds later.
std::chrono::steady_clock::time_point KEST10MonReadThread::HandOverRefresh(
    std::chrono::steady_clock::time_point& lastRefresh) {
  const auto now = std::chrono::steady_clock::now();
  // Due once more than the interval has passed.
  const auto due = [&] { return lastRefresh + kRefreshInterval + 1ms; };
  if (now - lastRefresh <= kRefreshInterval) return due();
  if (handOff_->pending.exchange(true)) return now + kRefreshRetry;
  lastRefresh = now;
  Queue([handOff = handOff_] { handOff->Run(); });
  return due();
}

}  // namespace cvx
