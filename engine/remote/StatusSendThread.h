// The status sender: a periodic UDP datagram that lets other programs follow reception and recording.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/WorkerThread.h"

namespace cvx {

// Flags of the status datagram; 0x2 and 0x4 only ever come with 0x1.
inline constexpr std::uint32_t kStatusLiveReaderExists = 0x1;
inline constexpr std::uint32_t kStatusFramesArrived = 0x2;
inline constexpr std::uint32_t kStatusRecording = 0x4;

#pragma pack(push, 1)
struct StatusDatagram {
  std::uint32_t Flags;
  std::uint32_t Reserved;
  // Bytes written to the current ASCB-D recording segment.
  std::uint64_t RecordedByteCount;
  // Zero-padded; no NUL when the path has 256 characters.
  char RecordingFileName[256];
};
#pragma pack(pop)
static_assert(sizeof(StatusDatagram) == 272);
static_assert(offsetof(StatusDatagram, Flags) == 0);
static_assert(offsetof(StatusDatagram, Reserved) == 4);
static_assert(offsetof(StatusDatagram, RecordedByteCount) == 8);
static_assert(offsetof(StatusDatagram, RecordingFileName) == 16);

// The datagram for the run-control state as it is now. previousCount is the live reader's datagram count
// at the previous datagram; it is replaced by the current one.
StatusDatagram BuildStatusDatagram(std::uint32_t& previousCount);

class StatusSendThread final : public WorkerThread {
 public:
  // Starts at once; the first datagram goes out at once, then one every period. A stop or a restart
  // never waits for the period to end.
  StatusSendThread(std::string address, std::uint32_t periodMs, std::uint16_t port);
  ~StatusSendThread() override;

 protected:
  void Execute() override;

 private:
  std::string address_;
  std::uint32_t periodMs_;
  std::uint16_t port_;
};

// Why status datagrams cannot go to the address: "is not an IPv4 address", "names no receiver", "is a
// broadcast address" or "is a multicast address"; empty when they can.
std::string StatusAddressRefusal(const std::string& address);

// The process's one status sender, for the program start, the administration tool and the close;
// user-interface thread only. Restart deletes the running sender and, when `LastSettings.StatusPeriodMs`
// is not 0, creates one for `StatusAddress`, `StatusPeriodMs` and `StatusPort`; a port outside 1..65535,
// or an address that is none, 0.0.0.0, a broadcast (ending in .255) or a multicast one, is refused with
// one run-log line naming the setting.
void RestartStatusSendThread();
void StopStatusSendThread();
bool StatusSendThreadExists();

}  // namespace cvx
