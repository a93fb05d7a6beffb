// The live ASCB-D reader: takes the adapter's raw frames from UDP, decodes each under
// "MappedParametersMutex" and, while a recording runs, hands it to the recording's writer. eASCB and
// eASCB-MAX frames go from the socket into a ring of frame records and are decoded and recorded from
// there.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "engine/Socketclass.h"
#include "engine/ascbd/AscbdFormat.h"
#include "engine/ascbd/AscbdFrameRing.h"
#include "engine/ascbd/PddDecoder.h"
#include "engine/recording/Recording.h"
#include "platform/NamedMutex.h"
#include "platform/WorkerThread.h"

namespace cvx {

inline constexpr std::uint16_t kAscbdFramePort = 51008;

// What the live reader tells and counts besides AscbdDatagramCount (RunControl.h). One writer, the reader
// (RecordedFrames: the recording's writer); read by the display refresh, the status, tests and the
// benchmark.
struct AscbdLiveState {
  // Last octet of the sender of the last frame taken (255 is possible while no adapter is selected).
  std::atomic<std::uint8_t> LastAscbdSourceId{0};
  std::atomic<std::uint32_t> OtherSenderDatagrams{0};
  // Shorter than the frame layout their tags name.
  std::atomic<std::uint32_t> ShortDatagrams{0};
  std::atomic<std::uint32_t> DecodedFrames{0};
  // Frames whose decode was dropped because "MappedParametersMutex" could not be had in 5 s.
  std::atomic<std::uint32_t> DecodeLockTimeouts{0};
  // Frame records that reached a recording's file.
  std::atomic<std::uint32_t>& RecordedFrames = RecordingCounts.Ascbd;
  // Bytes of the recording record of the last frame taken (eASCB, eASCB-MAX or untagged); 0 before any.
  std::atomic<std::uint32_t>& LastRecordBytes = RecordingCounts.LastAscbdRecordBytes;

  // Everything back to 0, for a test or a benchmark run.
  void Reset();
};

extern AscbdLiveState AscbdLive;

// What the reader calls of the main window.
struct AscbdLiveReaderHooks {
  // The Record action, queued to the user-interface thread when a recording reached its file limit and
  // neither circular recording nor segmenting goes on with it: it starts a new stamped recording.
  std::function<void()> RecordFrameBtnClick;
};

// The box text of both live readers for a port they cannot bind ("ASCB" or "ASCB-ABC" data).
std::string BindFailureText(std::string_view data, std::uint16_t port);

class ASCBD24KRAWReadThread final : public WorkerThread {
 public:
  // Port 0 takes any free port (BoundPort tells which). Stops the recorder's recording (a reader starts
  // with none); Start runs the loop.
  explicit ASCBD24KRAWReadThread(std::uint16_t port = kAscbdFramePort, AscbdRecorder& recorder = AscbdRecording);
  ~ASCBD24KRAWReadThread() override;

  // The port the socket is bound to; 0 until then, and when the bind failed.
  std::uint16_t BoundPort() const { return boundPort_.load(); }

  // One received datagram from the sender (host byte order), as the loop takes those that do not arrive
  // in the ring; only the reader's own thread calls it while the loop runs.
  void TakeDatagram(std::span<const std::uint8_t> datagram, std::uint32_t senderHostOrder);

 protected:
  void Execute() override;

 private:
  // A frame in a slot or in the recording's room: decoded, then recorded, or passed over in the room.
  void TakeFrame(const AscbdReceived& received);
  bool FromSelectedAdapter(std::uint32_t senderHostOrder) const;
  void CountFrame(std::uint32_t senderHostOrder, AscbdRecordKind kind);
  void DecodeFrame(const AscbdFrameHeader& header, const PddFrameView& frame);
  // Once the socket is empty: until datagrams wait, but, while they come close together, never woken
  // again sooner than a gathering time after the last wake.
  void WaitForDatagrams(const SocketClass& socket);

  std::uint16_t port_;
  AscbdRecorder& recorder_;
  NamedMutex& decoderMutex_;
  std::atomic<std::uint16_t> boundPort_{0};
  AscbdFrameRing ring_;
  std::unique_ptr<PddFrameRecord> frame_;
  std::chrono::steady_clock::duration gatherTime_{};  // set from the socket's receive buffer
  std::chrono::steady_clock::time_point lastWake_;
  std::chrono::steady_clock::duration lastWakeGap_ = std::chrono::steady_clock::duration::max();
};

}  // namespace cvx
