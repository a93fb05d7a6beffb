#include "engine/reception/ASCBDReader.h"

#include <chrono>
#include <string>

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

// The longest the reader sleeps with nothing to do before it looks at the mode again; a stop ends it.
constexpr auto kIdleWait = 100ms;
// At a full link a wake for each datagram costs the reader more than the datagram itself: while
// datagrams come closer together than twice its gather time, the reader, once the socket is empty, takes
// what came in the next few milliseconds at one wake, as a capture tool does. A socket granted the buffer
// it needs holds several times kGatherTime of the link; one the system kept smaller still holds
// kShortGatherTime of it. At the bus rate, whose frames come 12.5 ms apart, each still wakes the reader.
constexpr std::chrono::steady_clock::duration kGatherTime = 5ms;
constexpr std::chrono::steady_clock::duration kShortGatherTime = 2ms;

std::chrono::steady_clock::duration GatherTimeFor(int receiveBufferBytes) {
  return receiveBufferBytes >= kSufficientReceiveBuffer ? kGatherTime : kShortGatherTime;
}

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

void AscbdLiveState::Reset() {
  LastAscbdSourceId = 0;
  for (auto* counter : {&OtherSenderDatagrams, &ShortDatagrams, &DecodedFrames, &DecodeLockTimeouts, &RecordedFrames,
                        &LastRecordBytes}) {
    *counter = 0;
  }
}

ASCBD24KRAWReadThread::ASCBD24KRAWReadThread(std::uint16_t port, AscbdRecorder& recorder)
    : port_(port),
      recorder_(recorder),
      decoderMutex_(NamedMutex::Get("MappedParametersMutex")),
      frame_(std::make_unique<PddFrameRecord>()) {
  SetName("ascbd-live");
  SetPriority(ThreadPriority::HighestGranted);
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
  RunLogWrite("\n%-25s UDP 24K Priority granted: %s", LogTimeNow().text, DescribeThreadScheduling().c_str());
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
  NoteLiveFrame();
  RaiseReceiveBuffer(socket, {"UDP 24K O_RCVBUF", "Requested Value", "24K"});
  gatherTime_ = GatherTimeFor(socket.ReceiveBufferSize());
  socket.SetNonBlocking();

  while (!Terminated()) {
    if (LastSettings.AcquisitionMode != kModeAscbDLive) {
      SleepFor(50ms);
      continue;
    }
    const AscbdReceived received = ring_.Receive(socket, &recorder_);
    if (received.length < 0) {
      WaitForDatagrams(socket);
    } else if (received.slot) {
      TakeFrame(received);
    } else {
      TakeDatagram(received.datagram, received.sender);
    }
  }
  LogCounters();
  RunLogWrite("\n\n%-25s UDP 24K FRAME READ THREAD TERMINATED", LogTimeNow().text);
}

void ASCBD24KRAWReadThread::WaitForDatagrams(const SocketClass& socket) {
  const auto gathered = lastWake_ + gatherTime_;
  if (lastWakeGap_ < 2 * gatherTime_ && std::chrono::steady_clock::now() < gathered) {
    if (!SleepUntil(gathered)) return;
  }
  const int descriptors[] = {socket.Handle()};
  WaitReadable(descriptors, kIdleWait);
  const auto woke = std::chrono::steady_clock::now();
  lastWakeGap_ = woke - lastWake_;
  lastWake_ = woke;
}

void ASCBD24KRAWReadThread::TakeDatagram(std::span<const std::uint8_t> datagram, std::uint32_t senderHostOrder) {
  if (!FromSelectedAdapter(senderHostOrder)) return;
  const AscbdLayout layout = DetectFrameLayout(datagram);
  const AscbdLayoutInfo info = DescribeLayout(layout);
  if (datagram.size() < info.minimumBytes) {
    ++AscbdLive.ShortDatagrams;
    return;
  }
  CountFrame(senderHostOrder, info.kind);
  FrameFromDatagram(datagram, layout, *frame_);
  DecodeFrame(ReadFrameHeader(datagram, info.prefix), ViewOfRecord(*frame_));
  recorder_.Append(RecordFromDatagram(datagram, layout));
}

void ASCBD24KRAWReadThread::TakeFrame(const AscbdReceived& received) {
  if (!FromSelectedAdapter(received.sender)) {
    if (!received.record.empty()) recorder_.SkipReceived();
    return;
  }
  CountFrame(received.sender, DescribeLayout(received.layout).kind);
  DecodeFrame(received.slot->Header(), received.frame);
  if (received.record.empty()) {
    recorder_.Append(received.slot->Record());
  } else {
    recorder_.CommitReceived(received.record);
  }
}

bool ASCBD24KRAWReadThread::FromSelectedAdapter(std::uint32_t senderHostOrder) const {
  const std::uint32_t selected = RunControl.SelectedAdapterAddress;
  if (selected == 0 || senderHostOrder == selected) return true;
  ++AscbdLive.OtherSenderDatagrams;
  return false;
}

void ASCBD24KRAWReadThread::CountFrame(std::uint32_t senderHostOrder, AscbdRecordKind kind) {
  ++RunControl.AscbdDatagramCount;
  NoteLiveFrame();
  AscbdLive.LastAscbdSourceId = static_cast<std::uint8_t>(senderHostOrder & 0xFF);
  AscbdLive.LastRecordBytes = static_cast<std::uint32_t>(RecordBytes(kind));
}

void ASCBD24KRAWReadThread::DecodeFrame(const AscbdFrameHeader& header, const PddFrameView& frame) {
  MutexLock lock(decoderMutex_, 5000ms);
  if (!lock) {
    ++AscbdLive.DecodeLockTimeouts;
    return;
  }
  Frames.LatestFrameIrig = FrameIrig(header);
  Frames.CurrentFrameNumber = header.FrameNumber;
  DecodePddFrame(frame);
  ++AscbdLive.DecodedFrames;
}

}  // namespace cvx
