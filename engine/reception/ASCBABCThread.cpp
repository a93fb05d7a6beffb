#include "engine/reception/ASCBABCThread.h"

#include <chrono>

#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "engine/RunLog.h"
#include "engine/Socketclass.h"
#include "engine/adapter/AdapterTables.h"
#include "platform/Dialogs.h"

namespace cvx {

AbcLiveState AbcLive;

namespace {

using namespace std::chrono_literals;

// The longest the reader sleeps with nothing to do before it looks at the mode again; a stop ends it.
constexpr auto kIdleWait = 100ms;

void LogCounters() {
  RunLogWrite("\n%-25s UDP ASCB-ABC frames taken %u (bus 0) %u (bus 1), recorded %u; dropped: other senders %u, "
              "short %u",
              LogTimeNow().text, AbcLive.FramesTaken[0].load(), AbcLive.FramesTaken[1].load(),
              AbcLive.RecordedFrames.load(), AbcLive.OtherSenderDatagrams.load(), AbcLive.ShortDatagrams.load());
}

}  // namespace

void AbcLiveState::Reset() {
  for (auto* counter : {&FramesTaken[0], &FramesTaken[1], &OtherSenderDatagrams, &ShortDatagrams, &RecordedFrames}) {
    *counter = 0;
  }
}

ASCBABCThread::ASCBABCThread(std::uint16_t bus0Port, std::uint16_t bus1Port, AscbdRecorder& recorder)
    : ports_{bus0Port, bus1Port},
      recorder_(recorder),
      datagram_(std::make_unique<std::uint8_t[]>(kAbcDatagramCapacity)) {
  SetName("abc-live");
  SetPriority(ThreadPriority::HighestGranted);
  // A reader starts with no recording; Stop also closes a segment a previous reader left open.
  recorder_.Stop();
}

ASCBABCThread::~ASCBABCThread() { Stop(); }

void ASCBABCThread::Execute() {
  RunLogWrite("\n\n%-25s DUAL UDP ASCB-ABC RAW FRAME READ THREAD ENTRY", LogTimeNow().text);
  RunLogWrite("\n%-25s UDP ASCB-ABC Priority granted: %s", LogTimeNow().text, DescribeThreadScheduling().c_str());
  SocketClass sockets[kAbcBuses] = {SocketClass(SocketClass::kUdp), SocketClass(SocketClass::kUdp)};
  for (int bus = 0; bus < kAbcBuses; ++bus) {
    if (!sockets[bus].Valid()) {
      RunLogWrite("\n%-25s UDP ASCB-ABC Server_%d Can't Open Socket", LogTimeNow().text, bus);
      return;
    }
  }
  for (int bus = 0; bus < kAbcBuses; ++bus) {
    if (sockets[bus].Bind(ports_[bus]) != 0) {
      RunLogWrite("\n%-25s UDP UDP ASCB-ABC Server_%d BIND Failed to get port", LogTimeNow().text, bus);
      Queue([text = BindFailureText("ASCB-ABC", ports_[bus])] {
        AppDialogs().MessageBox(text, "Corvexanth", DialogButtons::Ok, DialogIcon::Error);
      });
      return;
    }
  }
  for (int bus = 0; bus < kAbcBuses; ++bus) {
    boundPorts_[bus] = static_cast<std::uint16_t>(sockets[bus].LocalPort());
    // The same run-log texts for both sockets.
    RaiseReceiveBuffer(sockets[bus], {"UDP ASCB-ABC 0 O_RCVBUF", "Requested Value", "ASCB-ABC 0"});
    sockets[bus].SetNonBlocking();
  }
  NoteLiveFrame();

  while (!Terminated()) {
    if (LastSettings.AcquisitionMode != kModeAbcLive) {
      SleepFor(50ms);
      continue;
    }
    // Bus 0, then bus 1, one datagram each, as long as either has one waiting.
    bool took = false;
    for (int bus = 0; bus < kAbcBuses; ++bus) {
      std::uint32_t sender = 0;
      std::uint16_t senderPort = 0;
      const int length = sockets[bus].ReceiveFromAny(datagram_.get(), kAbcDatagramCapacity, sender, senderPort);
      if (length < 0) continue;
      took = true;
      TakeDatagram(bus, std::span<const std::uint8_t>(datagram_.get(), static_cast<std::size_t>(length)), sender);
    }
    if (took) continue;
    const int descriptors[] = {sockets[0].Handle(), sockets[1].Handle()};
    WaitReadable(descriptors, kIdleWait);
  }
  LogCounters();
  RunLogWrite("\n%-25s UDP ASCB-ABC Thread Terminated!", LogTimeNow().text);
}

void ASCBABCThread::TakeDatagram(int bus, std::span<const std::uint8_t> datagram, std::uint32_t senderHostOrder) {
  bus = bus == 0 ? 0 : 1;
  // Unlike the ASCB-D reader, this one takes nothing while no adapter has been chosen.
  const std::uint32_t selected = RunControl.SelectedAdapterAddress;
  if (selected == 0 || senderHostOrder != selected) {
    ++AbcLive.OtherSenderDatagrams;
    return;
  }
  if (datagram.size() < kAbcFrameBytes) {
    ++AbcLive.ShortDatagrams;
    return;
  }
  const AbcFrame frame = datagram.first<kAbcFrameBytes>();
  const int slot = TakeAbcFrame(bus, frame);
  ++AbcLive.FramesTaken[bus];
  NoteLiveFrame();
  // Bus-1 frames change neither the frame number nor the IRIG time.
  if (bus == 0) {
    Frames.LatestFrameIrig = AbcFrameIrig(frame);
    Frames.CurrentFrameNumber = static_cast<std::uint32_t>(slot);
    Frames.DisplayFrameNumber = static_cast<std::uint32_t>(slot);
  }
  RecordFrame(bus, frame);
}

void ASCBABCThread::RecordFrame(int bus, AbcFrame frame) {
  // Checked first, so the adapter's status is not copied for every frame while nothing records.
  if (!RunControl.RecordingActive) return;
  const std::uint32_t discreteInputs = AdapterLink.StatusSnapshot(AdapterLink.SelectedAdapterId).DiscreteInputs;
  recorder_.AppendAbcFrame(bus, frame, discreteInputs);
}

}  // namespace cvx
