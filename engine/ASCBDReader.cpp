#include "engine/ASCBDReader.h"

#include <chrono>
#include <string>
#include <utility>

#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "engine/RunLog.h"
#include "engine/Socketclass.h"
#include "platform/Dialogs.h"
#include "platform/NamedMutex.h"

namespace cvx {

AscbdLiveState AscbdLive;

namespace {

using namespace std::chrono_literals;

constexpr int kRequestedReceiveBuffer = 16777216;

void LogCounters() {
  RunLogWrite(
      "\n%-25s UDP 24K frames taken %u, decoded %u, recorded %u; dropped: other senders %u, short %u, "
      "decoder busy %u",
      LogTimeNow().text, RunControl.AscbdDatagramCount.load(), AscbdLive.DecodedFrames.load(),
      AscbdLive.RecordedFrames.load(), AscbdLive.OtherSenderDatagrams.load(), AscbdLive.ShortDatagrams.load(),
      AscbdLive.DecodeLockTimeouts.load());
}

}  // namespace

std::string BindFailureText(std::string_view data, std::uint16_t port) {
  return "Cannot claim required UDP port for receiving raw " + std::string(data) +
         " data from the Kestrel-10. Close any other applications which may be claiming UDP port " +
         std::to_string(port) + " and then re-run the ASCB Rx Configuration.";
}

void RaiseReceiveBuffer(SocketClass& socket, const char* reader) {
  if (const int original = socket.ReceiveBufferSize(); original >= 0) {
    RunLogWrite("\n%-25s UDP %s O_RCVBUF original Value: %ld", LogTimeNow().text, reader, long{original});
  }
  if (socket.SetReceiveBuffer(kRequestedReceiveBuffer) == 0) {
    RunLogWrite("\n%-25s UDP %s O_RCVBUF Requested Value: %ld", LogTimeNow().text, reader,
                long{kRequestedReceiveBuffer});
  }
  if (const int granted = socket.ReceiveBufferSize(); granted >= 0) {
    RunLogWrite("\n%-25s UDP %s O_RCVBUF New Value: %ld", LogTimeNow().text, reader, long{granted});
  }
}

void AscbdLiveState::Reset() {
  LastAscbdSourceId = 0;
  for (auto* counter : {&OtherSenderDatagrams, &ShortDatagrams, &DecodedFrames, &DecodeLockTimeouts, &RecordedFrames,
                        &LastRecordBytes}) {
    *counter = 0;
  }
}

ASCBD24KRAWReadThread::ASCBD24KRAWReadThread(AscbdLiveReaderHooks hooks, std::uint16_t port, AscbdRecorder& recorder)
    : hooks_(std::move(hooks)),
      port_(port),
      recorder_(recorder),
      datagram_(std::make_unique<std::uint8_t[]>(kAscbdDatagramCapacity)),
      frame_(std::make_unique<PddFrameRecord>()) {
  SetPriority(ThreadPriority::Highest);
  // A reader starts with no recording; Stop also closes a segment a previous reader left open.
  recorder_.Stop();
  RunControl.AscbdLiveReaderExists = true;
}

ASCBD24KRAWReadThread::~ASCBD24KRAWReadThread() {
  Stop();
  RunControl.AscbdLiveReaderExists = false;
}

void ASCBD24KRAWReadThread::Execute() {
  RunLogWrite("\n\n%-25s UDP 24K FRAME READ THREAD ENTRY", LogTimeNow().text);
  SocketClass socket(SocketClass::kUdp);
  if (!socket.Valid()) {
    RunLogWrite("\n%-25s UDP 24K Server Can't Open Socket", LogTimeNow().text);
    return;
  }
  if (socket.Bind(port_) != 0) {
    RunLogWrite("\n%-25s UDP 24K Server BIND Failed to get port", LogTimeNow().text);
    Queue([text = BindFailureText("ASCB", port_)] {
      AppDialogs().MessageBox(text, "Corvexanth", DialogButtons::Ok, DialogIcon::Error);
    });
    return;
  }
  boundPort_ = static_cast<std::uint16_t>(socket.LocalPort());
  RaiseReceiveBuffer(socket, "24K");
  socket.SetNonBlocking();

  while (!Terminated()) {
    if (LastSettings.AcquisitionMode != kModeAscbDLive) {
      SleepFor(50ms);
      continue;
    }
    std::uint32_t sender = 0;
    std::uint16_t senderPort = 0;
    const int length = socket.ReceiveFromAny(datagram_.get(), kAscbdDatagramCapacity, sender, senderPort);
    if (length < 0) {
      // Nothing more is queued: what a burst left waiting reaches the file before the reader idles.
      FlushRecording();
      // Up to 1 ms for the next datagram; it is taken as soon as it arrives.
      socket.WaitReadable(1);
      continue;
    }
    TakeDatagram(std::span<const std::uint8_t>(datagram_.get(), static_cast<std::size_t>(length)), sender);
  }
  FlushRecording();
  LogCounters();
  RunLogWrite("\n\n%-25s UDP 24K FRAME READ THREAD TERMINATED", LogTimeNow().text);
}

void ASCBD24KRAWReadThread::TakeDatagram(std::span<const std::uint8_t> datagram, std::uint32_t senderHostOrder) {
  const std::uint32_t selected = RunControl.SelectedAdapterAddress;
  if (selected != 0 && senderHostOrder != selected) {
    ++AscbdLive.OtherSenderDatagrams;
    return;
  }
  const AscbdLayout layout = DetectFrameLayout(datagram);
  const AscbdLayoutInfo info = DescribeLayout(layout);
  if (datagram.size() < info.minimumBytes) {
    ++AscbdLive.ShortDatagrams;
    return;
  }
  ++RunControl.AscbdDatagramCount;
  AscbdLive.LastAscbdSourceId = static_cast<std::uint8_t>(senderHostOrder & 0xFF);
  AscbdLive.LastRecordBytes = static_cast<std::uint32_t>(RecordBytes(info.kind));

  const AscbdFrameHeader header = ReadFrameHeader(datagram, info.prefix);
  FrameFromDatagram(datagram, layout, *frame_);
  {
    MutexLock lock("MappedParametersMutex", 5000ms);
    if (lock) {
      Frames.LatestFrameIrig = FrameIrig(header);
      Frames.CurrentFrameNumber = header.FrameNumber;
      DecodePddFrame(*frame_);
      ++AscbdLive.DecodedFrames;
    } else {
      ++AscbdLive.DecodeLockTimeouts;
    }
  }
  RecordFrame(datagram, layout);
}

void ASCBD24KRAWReadThread::RecordFrame(std::span<const std::uint8_t> datagram, AscbdLayout layout) {
  const AppendOutcome outcome = recorder_.Append(RecordFromDatagram(datagram, layout), RecordWrite::Batched);
  AscbdLive.RecordedFrames += recorder_.TakeWrittenRecords();
  if (outcome == AppendOutcome::NewRecordingNeeded && hooks_.RecordFrameBtnClick) Queue(hooks_.RecordFrameBtnClick);
}

void ASCBD24KRAWReadThread::FlushRecording() {
  recorder_.Flush();
  AscbdLive.RecordedFrames += recorder_.TakeWrittenRecords();
}

}  // namespace cvx
