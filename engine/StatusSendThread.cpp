#include "engine/StatusSendThread.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "engine/Socketclass.h"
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

void RestartStatusSendThread() {
  StopStatusSendThread();
  const std::uint32_t period = LastSettings.StatusPeriodMs;
  const std::uint32_t port = LastSettings.StatusPort;
  if (period == 0 || port == 0 || port > 0xFFFF) return;
  statusSendThread = std::make_unique<StatusSendThread>(std::string(FixedText(LastSettings.StatusAddress)), period,
                                                        static_cast<std::uint16_t>(port));
}

void StopStatusSendThread() { statusSendThread.reset(); }

bool StatusSendThreadExists() { return statusSendThread != nullptr; }

}  // namespace cvx
