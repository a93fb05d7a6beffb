// Transmit playback: a recorded ASCB-D file set streamed back to an adapter's transmit-playback port, one
// frame at a time in the layout the adapter takes, held back while the adapter reports itself busy.
//
// Concurrency: the user-interface thread makes, opens, seeks, starts and deletes; once started only the
// thread touches the file and the socket. The counters are atomics.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/Socketclass.h"
#include "engine/ascbd/AscbdFormat.h"
#include "engine/recording/PlaybackFile.h"
#include "platform/WorkerThread.h"

namespace cvx {

// The record layouts of a file set; each code is also the record's length in bytes.
inline constexpr std::uint32_t kTxLayoutEascb = 0x6200;
inline constexpr std::uint32_t kTxLayoutMax = 0x8200;
inline constexpr std::uint32_t kTxLayoutPrefixedEascb = 0x6222;
inline constexpr std::uint32_t kTxLayoutPrefixedMax = 0x8222;
inline constexpr std::uint32_t kTxLayoutShort = 0x6000;

inline constexpr std::size_t kTxPlaybackBufferBytes = 48 * 1024;
inline constexpr std::uint16_t kTxPlaybackPort = 51004;
// Status byte 768: the adapter's transmit queue is full.
inline constexpr std::uint8_t kTransmitBusyFlag = 0x01;

// Where the first frame of a segment file lies and how its records are laid out.
struct TxPlaybackLayout {
  std::uint32_t code = kTxLayoutEascb;
  std::uint64_t firstRecord = 0;
  bool Prefixed() const { return code == kTxLayoutPrefixedEascb || code == kTxLayoutPrefixedMax; }
  // The frame header's place in a record.
  std::size_t HeaderOffset() const { return Prefixed() ? kAscbdPrefixBytes : 0; }
  // What one record becomes on the wire: 0x6200 or 0x8200 bytes.
  std::size_t FrameBytes() const;
};

// The segment number of a playback path: its file name's extension, which must be a number above 0; -1
// otherwise.
int TxSegmentNumber(const std::string& path);

// The layout of an open segment file. A first segment begins with the recording header and registry
// image only when its tag is at neither 32 nor 64, and the image's size is this file's own; untagged
// records are taken only when the first two carry valid IRIG times, the second not earlier. Nothing when
// the file is no recording the adapter can play.
std::optional<TxPlaybackLayout> DetectTxPlaybackLayout(PlaybackFile& file, int segment);

// The IRIG time of the frame header of the record at offset; nothing unless the whole record lies inside
// the file of fileSize bytes.
std::optional<std::uint64_t> TxRecordIrig(PlaybackFile& file, std::uint64_t fileSize, std::uint64_t offset,
                                          const TxPlaybackLayout& layout);

// One record as the adapter takes it: a plain record whole, a prefixed one without prefix and trailer, a
// 0x6000-byte one rebuilt to 0x6200 with 256 zero bytes behind each NIC part (scratch holds it).
std::span<const std::uint8_t> TxFrameFromRecord(std::span<const std::uint8_t> record, const TxPlaybackLayout& layout,
                                                std::span<std::uint8_t> scratch);

struct TxPlaybackCounters {
  std::atomic<std::uint32_t> FramesRead{0};
  std::atomic<std::uint32_t> FramesSent{0};
  std::atomic<std::uint32_t> SendErrors{0};
  std::atomic<std::uint32_t> BusyWaits{0};
};

class ASCBTxPlaybackThread final : public WorkerThread {
 public:
  // Suspended, above normal priority, with its send socket and no file.
  ASCBTxPlaybackThread();
  // Ends the thread, then closes the file; the counters go to the run log when it had started.
  ~ASCBTxPlaybackThread() override;

  // The adapter's dotted address, its transmit-playback port (51004) and its id, whose busy bit paces.
  void SetDestination(const std::string& address, std::uint16_t port, std::uint8_t adapterId);
  // 0 with the file at its first frame and the layout known, or -1. Later segments are the path without
  // its extension + ".%02d".
  std::int32_t OpenFileSet(const std::string& path);
  // 0 with the set at the last frame whose key (FrameIrig) is not above the target, or at the first frame
  // when the set starts later; -1 when the target lies past the end of the set.
  std::int32_t SeekIrigTime(std::uint64_t target);
  // What is queued to the user-interface thread when the set has been sent to its end (not on Stop).
  void OnPlaybackFinished(std::function<void()> notice) { finished_ = std::move(notice); }

  std::uint32_t Layout() const { return layout_.code; }
  std::int32_t Segment() const { return segment_; }
  // The file position of the next record, or -1.
  std::int64_t Position() const { return file_.Position(); }
  const TxPlaybackCounters& Counters() const { return counters_; }

 protected:
  // Until terminated or the set ends: waits while the adapter is busy, else sends the next whole record
  // and pauses 8 ms; a record that cannot be read whole ends its segment.
  void Execute() override;

 private:
  std::string SegmentFile(std::int32_t segment) const;
  // Opens a segment as the file the thread reads; its size is kept for the whole-record checks.
  bool OpenSegment(std::int32_t segment);
  bool ReadRecord();
  bool OpenNextSegment();
  // The segment holding the target's frame, from the open one on; lastSegment tells whether a later one
  // has frames.
  std::int32_t FindSegment(std::uint64_t target, bool& lastSegment);
  // A pass of the seek in steps of records from start: the last frame not above the target, or nothing
  // when the first read fails or, with failAtEnd, when the pass runs off the segment.
  std::optional<std::uint64_t> SeekPass(std::uint64_t start, std::uint64_t step, std::uint64_t target,
                                        bool failAtEnd);
  void LogCounters() const;

  PlaybackFile file_;
  std::uint64_t fileSize_ = 0;
  std::string base_;
  std::string firstPath_;
  std::int32_t firstSegment_ = -1;
  SocketClass socket_{SocketClass::kUdp};
  std::vector<std::uint8_t> read_;
  std::vector<std::uint8_t> send_;
  TxPlaybackLayout layout_;
  // Moves on to the next segment inside the thread.
  std::atomic<std::int32_t> segment_{-1};
  std::uint16_t port_ = kTxPlaybackPort;
  std::uint8_t adapterId_ = 0;
  std::string address_;
  std::function<void()> finished_;
  TxPlaybackCounters counters_;
};

}  // namespace cvx
