#include "engine/remote/StatusSendThread.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "engine/Socketclass.h"
#include "engine/RunLog.h"
#include "platform/ByteRecord.h"

namespace cvx {

namespace {

// The field takes the whole 256 characters, without a terminator when the path fills it.
void CopyRecordingFileName(char (&field)[256], const std::string& name) {
  const std::size_t n = std::min(name.size(), sizeof field);
  std::memcpy(field, name.data(), n);
  std::memset(field + n, 0, sizeof field - n);
}

std::uint32_t StatusFlags(std::uint32_t count, std::uint32_t previousCount) {
  if (!RunControl.AscbdLiveReaderExists) return 0;
  std::uint32_t flags = kStatusLiveReaderExists;
  if (count != previousCount) flags |= kStatusFramesArrived;
  if (RunControl.RecordingActive && RunControl.RecordingFileOpen) flags |= kStatusRecording;
  return flags;
}

}  // namespace

StatusDatagram BuildStatusDatagram(std::uint32_t& previousCount) {
  StatusDatagram datagram{};
  const std::uint32_t count = RunControl.AscbdDatagramCount;
  datagram.Flags = StatusFlags(count, previousCount);
  previousCount = count;
  datagram.RecordedByteCount = RunControl.RecordedByteCount;
  CopyRecordingFileName(datagram.RecordingFileName, RunControl.RecordingFileName.Load());
  return datagram;
}

StatusSendThread::StatusSendThread(std::string address, std::uint32_t periodMs, std::uint16_t port)
    : address_(std::move(address)), periodMs_(periodMs), port_(port) {
  SetName("status-sender");
  Start();
}

StatusSendThread::~StatusSendThread() { Stop(); }

void StatusSendThread::Execute() {
  SocketClass socket(SocketClass::kUdp);
  if (!socket.Valid()) return;
  // From the count as it is now: a sender re-created while reception has stopped must not claim new
  // frames in its first datagram.
  std::uint32_t previousCount = RunControl.AscbdDatagramCount;
  do {
    const StatusDatagram datagram = BuildStatusDatagram(previousCount);
    // Nobody is told of a failed send: the peer may simply not be listening yet.
    socket.SendTo(address_, port_, sizeof datagram, &datagram);
  } while (SleepFor(std::chrono::milliseconds(periodMs_)));
}

namespace {
std::unique_ptr<StatusSendThread> statusSendThread;
}  // namespace

// Datagrams go to one receiver: a broadcast or multicast address would spread them over the network, and
// 0.0.0.0 reaches this machine only by accident.
std::string StatusAddressRefusal(const std::string& address) {
  std::uint32_t networkOrder = 0;
  if (!ParseIpv4(address, networkOrder)) return "is not an IPv4 address";
  const std::uint32_t host = ntohl(networkOrder);
  if (host == 0) return "names no receiver";
  if ((host & 0xFF) == 0xFF) return "is a broadcast address";
  if ((host >> 28) == 0xE) return "is a multicast address";
  return {};
}

void RestartStatusSendThread() {
  StopStatusSendThread();
  const std::uint32_t period = LastSettings.StatusPeriodMs;
  const std::uint32_t port = LastSettings.StatusPort;
  if (period == 0) return;
  if (port == 0 || port > 0xFFFF) {
    RunLogWrite("\n%-25s Status sender: StatusPort %u is not a UDP port (1 to 65535); no status datagrams are sent",
                LogTimeNow().text, port);
    return;
  }
  const std::string address(FixedText(LastSettings.StatusAddress));
  if (const std::string refusal = StatusAddressRefusal(address); !refusal.empty()) {
    RunLogWrite("\n%-25s Status sender: StatusAddress \"%s\" %s; no status datagrams are sent", LogTimeNow().text,
                address.c_str(), refusal.c_str());
    return;
  }
  statusSendThread = std::make_unique<StatusSendThread>(address, period, static_cast<std::uint16_t>(port));
}

void StopStatusSendThread() { statusSendThread.reset(); }

bool StatusSendThreadExists() { return statusSendThread != nullptr; }

}  // namespace cvx
