/*
 * Works out what the adapter windows should show for the selected adapter and hands the result on,
 * without touching a window itself. RefreshAdapterStatusDisplays copies the adapter's records from
 * AdapterLink, runs a ViewBuilder over the copy, stores the resulting ASCB kind back in
 * AdapterLink and passes the view to the registered sink. The view is a list of control changes,
 * and a control or property missing from it keeps its present look. Connection and software level
 * decide which groups are filled and which are blanked. What lasts between refreshes is the sink,
 * guarded by a mutex, and the caller's StatusRefreshState, which turns the display through the
 * recorded streams.
 */
#include "engine/adapter/AdapterStatusRefresh.h"

#include <algorithm>
#include <mutex>

#include "engine/FormatText.h"
#include "platform/ByteRecord.h"

namespace cvx {

namespace {

// The lowest level at which the transmit-max bit is honoured, not an upper limit: AscbVersionText
// tests for this level or above.
constexpr std::uint32_t kMaxSoftwareLevel = 12;
constexpr std::uint8_t kTransmitMaxBit = 0x80;
constexpr std::uint8_t kModeEascbBit = 0x01;
constexpr std::uint8_t kModeIrigLocked = 0x02;
constexpr std::uint8_t kModeAbcBit = 0x08;
constexpr std::uint8_t kModeHardwarePdd = 0x10;

constexpr std::uint8_t kLinkIrigRecorded = 0x80;
constexpr std::uint8_t kLinkSpeed1000 = 0x04;
constexpr std::uint8_t kLinkSpeed100 = 0x02;
constexpr std::uint8_t kLinkSpeed10 = 0x01;
// Raw and decoded ASCB are two forms of one stream, so either bit counts as that stream.
constexpr std::uint8_t kLinkAscbRecording = kLinkAscbRawRecording | kLinkAscbDecodedRecording;

constexpr std::uint8_t kRecordPending = 0x08;
constexpr std::uint8_t kRecordWarning = 0x10;
constexpr std::uint8_t kRecordMediaFull = 0x20;
constexpr std::uint8_t kRecordError = 0x40;
constexpr std::uint8_t kRecordMediaPresent = 0x80;

constexpr std::uint8_t kBusPrimary[2] = {0x01, 0x02};
constexpr std::uint8_t kBusRxPlayback = 0x04;
constexpr std::uint8_t kBusTxPlayback = 0x08;
constexpr std::uint8_t kBusCompactFlash = 0x20;
constexpr std::uint8_t kBusSeeking = 0x80;

// Old firmware reports no usable level; its FPGA version says it knows the IRIG lock bit.
constexpr std::uint32_t kIrigLockFirmware = 0x10301201;
// The word at byte 4 with "record pending" of byte 5: any of them means a recording is on.
constexpr std::uint32_t kRecordingWordBits = 0x878;
// The two ASCB recording bits (0x30) plus "record pending" of byte 5 (0x800), so a pending
// recording counts as the ASCB stream before a stream bit is set.
constexpr std::uint32_t kAscbStreamWordBits = 0x830;
// At one refresh every 100 ms, a stream's name stays up for about 3 seconds.
constexpr std::int32_t kRefreshesPerStream = 30;
// Two 16-character versions and the space between them: 16 + 1 + 16.
constexpr std::size_t kCpuVersionWidth = 33;
// Less than three full 32-character parts need: with the first two full, 32 + 2 + 32 + 2 leaves 15
// characters of the third.
constexpr std::size_t kRegistryInfoWidth = 83;

using W = AdapterWindow;

// Guards viewSink, which one thread may replace while another runs the refresh.
std::mutex sinkLock;
// Set on the user-interface thread; a process without one runs the refresh on the receiver's thread.
AdapterStatusViewSink viewSink;

std::string Cut(std::string text, std::size_t width) {
  if (text.size() > width) text.resize(width);
  return text;
}

// Sets the text and nothing else, so a colour or visibility given by an earlier refresh stays on
// the control.
ControlView Text(std::string text) {
  ControlView view;
  view.text = std::move(text);
  return view;
}

ControlView Coloured(std::string text, StatusColour colour) {
  ControlView view = Text(std::move(text));
  view.textColour = colour;
  return view;
}

// Leaves the text empty in the view, so the control keeps its old text while out of sight.
ControlView Hidden() {
  ControlView view;
  view.visible = false;
  return view;
}

// Bytes 4 to 7 joined with byte 4 lowest, whatever the host's byte order. Bit 0x08 of
// RecordingFlags thus lands at 0x800, where the word masks above expect it.
std::uint32_t StatusWord4(const AdapterStatusRecord& s) {
  return s.LinkStreamFlags | std::uint32_t{s.RecordingFlags} << 8 | std::uint32_t{s.BusMediaFlags} << 16 |
         std::uint32_t{s.ModeFlags} << 24;
}

// Builds one view from one input. It holds references to the input and the state, so both must
// outlive it, and Build moves the view out, so a builder serves for a single call.
class ViewBuilder {
 public:
  ViewBuilder(const AdapterStatusInput& input, StatusRefreshState& state)
      : in_(input), s_(input.status), state_(state), level_(input.status.SoftwareLevel) {}

  AdapterStatusView Build() {
    view_.ascbKind = AscbKindOf(s_, in_.connected);
    TopRows();
    Counters();
    // Below level 4 the media and recording fields are not consulted. The other branch also leaves
    // the rotation state alone, so a short loss of the adapter does not restart the rotation.
    if (in_.connected && level_ >= 4) {
      MediaAndRecording();
    } else {
      NotRecordingMedia();
    }
    for (int stream = 0; stream < kRecordingStreamCount; ++stream) MonitorBlock(static_cast<RecordingStream>(stream));
    ExceedCountersAndLoads();
    // A member is not moved from implicitly on return; without std::move the whole control list
    // would be copied.
    return std::move(view_);
  }

 private:
  // The entry keeps the bare pointer, so the name must outlive the view. The callers here pass
  // string literals.
  void Set(W window, const char* name, ControlView view) { view_.controls.push_back({window, name, std::move(view)}); }

  void TopRows() {
    const bool abc = (s_.ModeFlags & kModeAbcBit) != 0;
    Set(W::Kestrel10, "AscbVersionEdit", Text(AscbVersionText(s_, in_.connected)));
    std::string txMode;
    // Stays empty below level 8, for ASCB-ABC and for an adapter that is not connected, which
    // clears the edit instead of leaving an old mode in it.
    if (in_.connected && level_ >= 8 && !abc) txMode = (s_.ModeFlags & kModeHardwarePdd) ? "NIC & HW PDD" : "NIC-Only";
    Set(W::Kestrel10, "AscbTxModeEdit", Text(txMode));
    // A zero mask is spelled out as off, while 5 reads "00000005". A blank means that the mask
    // does not apply.
    const auto mask = [&](std::uint32_t word) {
      if (!in_.connected || abc) return std::string();
      return word == 0 ? std::string("0 (OFF)") : FormatText("%08X", word);
    };
    Set(W::Kestrel10, "Bus0NicIdEdit", Text(mask(s_.Bus0NicIdMask)));
    Set(W::Kestrel10, "Bus1NicIdEdit", Text(mask(s_.Bus1NicIdMask)));
  }

  // Filled whether or not the adapter is connected: a gone adapter shows its last values.
  void Counters() {
    Set(W::Kestrel10, "Status_Packet_Counter", Text(FormatText("%08X", in_.statusPacketCounter)));
    Set(W::Kestrel10, "FrameCount", Text(FormatText("%08X", s_.FrameCount)));
    // Printed in hex so that each 4-bit digit shows as it stands. Words 3 to 0 of 0x123, 0x0745,
    // 0x3012 and 0x3456 give "123:07:45:30.123456": the low byte of word 1 supplies the top two
    // digits of the fraction.
    Set(W::Kestrel10, "IRIG",
        Text(FormatText("%03X:%02X:%02X:%02X.%06X", s_.IrigWord3 & 0xFFF, (s_.IrigWord2 >> 8) & 0x3F,
                        s_.IrigWord2 & 0x7F, (s_.IrigWord1 >> 8) & 0x7F,
                        ((s_.IrigWord1 & 0xFF) << 16) | (s_.IrigWord0 & 0xFFFF))));
    IrigLock();
    const auto counter = [](std::uint32_t word) { return Text(FormatText(" %08X ", word)); };
    Set(W::Kestrel10, "ASCB0_packets", counter(s_.Bus0Packets));
    Set(W::Kestrel10, "ASCB0_crcerr", counter(s_.Bus0CrcErrors));
    Set(W::Kestrel10, "ASCB0_runts", counter(s_.Bus0RuntErrors));
    Set(W::Kestrel10, "ASCB1_packets", counter(s_.Bus1Packets));
    Set(W::Kestrel10, "ASCB1_crcerr", counter(s_.Bus1CrcErrors));
    Set(W::Kestrel10, "ASCB1_runts", counter(s_.Bus1RuntErrors));
    Set(W::Kestrel10, "ASCB0_switch", Text((s_.BusMediaFlags & kBusPrimary[0]) ? "PRIMARY" : "BACKUP"));
    Set(W::Kestrel10, "ASCB1_switch", Text((s_.BusMediaFlags & kBusPrimary[1]) ? "PRIMARY" : "BACKUP"));
    Set(W::Kestrel10, "firmware_version", counter(s_.FpgaConfigurationVersion));
    Set(W::Kestrel10, "PCTLOAD", Text(FormatText(" %02u%% ", s_.Cpu0Load)));
    EthernetLink();
    static const char* const kDiscreteNames[] = {"INDIS0_Edit1", "INDIS1_Edit1", "INDIS2_Edit1", "INDIS3_Edit1"};
    // Bit n belongs to the n-th name: a word of 0x5 shows 0, 1, 0, 1 from INDIS0 to INDIS3.
    for (int bit = 0; bit < 4; ++bit) {
      // The inputs are active low.
      Set(W::Kestrel10, kDiscreteNames[bit], Text((s_.DiscreteInputs >> bit) & 1 ? " 0 " : " 1 "));
    }
    BoardTemperature();
    // The precision stops at 16 characters because the field is 16 bytes wide and may be full,
    // with no terminating zero.
    Set(W::Kestrel10, "CPU0VER",
        Text(Cut(FormatText("%.16s %.16s", s_.Cpu0SoftwareVersion1, s_.Cpu0SoftwareVersion2), kCpuVersionWidth)));
    Set(W::Kestrel10, "CPU1VER",
        Text(Cut(FormatText("%.16s %.16s", s_.Cpu1SoftwareVersion1, s_.Cpu1SoftwareVersion2), kCpuVersionWidth)));
    // The record stores part 3 ahead of parts 1 and 2; the display puts them back in number order.
    Set(W::Kestrel10, "ESCAPE_INFO",
        Text(Cut(FormatText("%.32s: %.32s: %.32s", s_.EscapeRegistryInfo1, s_.EscapeRegistryInfo2,
                            s_.EscapeRegistryInfo3),
                 kRegistryInfoWidth)));
    Set(W::Kestrel10, "NIC_INFO",
        Text(Cut(FormatText("%.32s: %.32s: %.32s", s_.NicRegistryInfo1, s_.NicRegistryInfo2, s_.NicRegistryInfo3),
                 kRegistryInfoWidth)));
  }

  // Three cases in order of priority: a recorded IRIG time from level 6, then the lock state where
  // the firmware reports it, and otherwise no label. The recorded case comes first because the
  // lock bit would otherwise decide the label.
  void IrigLock() {
    ControlView lock;
    if (level_ >= 6 && (s_.LinkStreamFlags & kLinkIrigRecorded)) {
      lock.text = "Recorded";
      lock.fill = StatusColour::Silver;
    } else if (s_.FpgaConfigurationVersion == kIrigLockFirmware || level_ >= 3) {
      const bool locked = (s_.ModeFlags & kModeIrigLocked) != 0;
      lock.text = locked ? "Locked" : "Unlocked";
      lock.fill = locked ? StatusColour::Lime : StatusColour::Red;
    }
    // With neither case met there is no text, and the label is hidden. Visibility is written on
    // every refresh, so the label comes back when a newer adapter is selected.
    lock.visible = lock.text.has_value();
    Set(W::Kestrel10, "IrigLockedLabel", std::move(lock));
  }

  // No speed bit leaves the last speed shown.
  void EthernetLink() {
    // The fastest speed wins if several bits are set.
    const char* speed = nullptr;
    if (s_.LinkStreamFlags & kLinkSpeed1000) {
      speed = "1000 Mb/s";
    } else if (s_.LinkStreamFlags & kLinkSpeed100) {
      speed = "100 Mb/s";
    } else if (s_.LinkStreamFlags & kLinkSpeed10) {
      speed = "10 Mb/s";
    }
    if (speed) Set(W::Kestrel10, "EthernetStatus", Text(speed));
  }

  void BoardTemperature() {
    const int t = BoardTemperatureCelsius(s_.BoardTemperature);
    StatusColour colour = StatusColour::Lime;
    // The limits are exclusive: 70 is still yellow and 71 red, 50 still lime and 51 yellow, -30
    // still lime and -31 fuchsia.
    if (t > 70) {
      colour = StatusColour::Red;
    } else if (t > 50) {
      colour = StatusColour::Yellow;
    } else if (t < -30) {
      colour = StatusColour::Fuchsia;
    }
    // The Fahrenheit figure comes from the whole degrees already cut, so 50C shows 122.0F.
    Set(W::Kestrel10, "BoardTemp", Coloured(FormatText("%dC  %3.1fF", t, t * 1.8 + 32), colour));
  }

  void MediaAndRecording() {
    Set(W::Kestrel10, "SelectedMedia", Text((s_.BusMediaFlags & kBusCompactFlash) ? "CompactFlash" : "microSD"));
    const bool media = (s_.RecordingFlags & kRecordMediaPresent) != 0;
    Set(W::Kestrel10, "MediaSize", Text(media ? FormatText("%u", s_.MediaSizeMb) : std::string()));
    Set(W::Kestrel10, "MediaRem", Text(media ? FormatText("%u", s_.MediaRemainingMb) : std::string()));
    // Playback is tested first, so it wins over any recording bit set at the same time.
    if (s_.BusMediaFlags & (kBusRxPlayback | kBusTxPlayback)) {
      Playback();
    } else if (StatusWord4(s_) & kRecordingWordBits) {
      Recording();
    } else {
      Idle();
    }
  }

  // Writes the three recording indicators together so that they do not get out of step.
  void SetIndicators(const ControlView& indicator, const ControlView& name, const ControlView& size) {
    Set(W::Kestrel10, "RecIndicator", indicator);
    Set(W::Kestrel10, "RecFilename", name);
    Set(W::Kestrel10, "RecFileSize", size);
  }

  // Visibility is set explicitly because Idle and NotRecordingMedia hide these controls; without
  // it they would stay hidden when a recording starts.
  static ControlView Indicator(std::string text, StatusColour colour) {
    ControlView view = Coloured(std::move(text), colour);
    view.visible = true;
    return view;
  }

  void SetStatusPanel(const char* text, StatusColour colour) {
    ControlView panel = Text(text);
    panel.fill = colour;
    Set(W::RecForm, "StatusPanel", std::move(panel));
  }

  void Playback() {
    Set(W::Kestrel10, "RecStatus", Text("PBACK"));
    SetStatusPanel("Playback", StatusColour::Yellow);
    // Playback is entered with at least one playback bit set, so with the receive bit clear it
    // must be the transmit one.
    const char* indicator = "TX PLAYBACK";
    if (s_.BusMediaFlags & kBusSeeking) {
      indicator = "SEEKING";
    } else if (s_.BusMediaFlags & kBusRxPlayback) {
      indicator = "RX PLAYBACK";
    }
    std::string name(FixedText(s_.FileName));
    // The continuation field is used from level 7; below that the name ends with the 32-byte
    // field.
    if (level_ >= 7) name += FixedText(s_.FileNameContinuation);
    // Added even when the extension is empty, which also keeps the name at one character or more
    // for the division below.
    name += '.';
    name += FixedText(s_.FileExtension);
    ControlView file = Indicator(name, StatusColour::Lime);
    // Longer names get smaller type: up to 26 characters give 10 points, 40 give 6, and 52 or more
    // stay at the floor of 5.
    file.fontSize = std::clamp(260 / static_cast<int>(name.size()), 5, 10);
    SetIndicators(Indicator(indicator, StatusColour::Lime), file,
                  Indicator(FormatText("%u MB", s_.RecordingFileSize / 1000000), StatusColour::Lime));
  }

  void Recording() {
    const bool pending = (s_.RecordingFlags & kRecordPending) != 0;
    Set(W::Kestrel10, "RecStatus", Text(pending ? "PEND" : "ON"));
    SetStatusPanel(pending ? "Record Pending" : "Recording", StatusColour::Lime);
    // The thirtieth refresh moves the index on and restarts the count. The new index may name a
    // stream that is not recorded; PickShownStream then steps past it.
    if (++state_.RefreshCounter >= kRefreshesPerStream) {
      state_.RefreshCounter = 0;
      state_.ShownStreamIndex = (state_.ShownStreamIndex + 1) % kRecordingStreamCount;
    }
    const StatusColour colour = (s_.RecordingFlags & kRecordWarning) ? StatusColour::Red : StatusColour::Lime;
    std::string name, size;
    // Each bit that leads into Recording marks at least one stream as recorded, pending included,
    // so the search has something to find.
    if (const std::optional<int> shown = PickShownStream()) {
      const RecordingStreamInfo& stream = in_.streams[*shown];
      name = std::string(FixedText(stream.FileName));
      // The number is shown when there is more than one stream to tell apart.
      if (RecordedStreamCount() >= 2) name = FormatText("(%d) ", StreamPosition(*shown)) + name;
      // Sizes here are in binary units, cut down: 512,000 bytes read "500 KB", 1,048,576 read "1
      // MB", and an empty file reads "0 MB".
      size = (stream.FileSize > 0 && stream.FileSize < (1u << 20)) ? FormatText("%u KB", stream.FileSize >> 10)
                                                                   : FormatText("%u MB", stream.FileSize >> 20);
    }
    ControlView file = Indicator(name, colour);
    if (!name.empty()) file.fontSize = RecordingNameFontSize(name.size());
    SetIndicators(Indicator(pending ? "REC PENDING" : "RECORDING", colour), file, Indicator(size, colour));
    view_.recSelectItem = RecordedSelectItem();
  }

  // The length includes the "(2) " prefix: a 14-character name with it counts 18 and drops from 10
  // points to 9.
  static int RecordingNameFontSize(std::size_t length) {
    if (length > 40) return 6;
    if (length > 35) return 7;
    if (length > 25) return 8;
    if (length > 15) return 9;
    return 10;
  }

  // Counts recording bits and not the pending bit, unlike StreamRecorded, so a pending ASCB
  // recording does not bring up the stream number by itself.
  int RecordedStreamCount() const {
    return ((s_.LinkStreamFlags & kLinkAscbRecording) ? 1 : 0) + ((s_.LinkStreamFlags & kLinkA429Recording) ? 1 : 0) +
           ((s_.LinkStreamFlags & kLinkA717Recording) ? 1 : 0);
  }

  bool StreamRecorded(int stream) const {
    switch (static_cast<RecordingStream>(stream)) {
      case RecordingStream::Ascb: return (StatusWord4(s_) & kAscbStreamWordBits) != 0;
      case RecordingStream::A429: return (s_.LinkStreamFlags & kLinkA429Recording) != 0;
      case RecordingStream::A717: return (s_.LinkStreamFlags & kLinkA717Recording) != 0;
    }
    // Reached for a value that is none of the enumerators.
    return false;
  }

  // The stream's number among those recorded, in the order ASCB, ARINC-429, ARINC-717.
  int StreamPosition(int stream) const {
    // Counts the recorded streams that come before this one. With ASCB and ARINC-717 recorded,
    // stream 2 gets position 2.
    int position = 1;
    if (stream >= 1 && (s_.LinkStreamFlags & kLinkAscbRecording)) ++position;
    if (stream >= 2 && (s_.LinkStreamFlags & kLinkA429Recording)) ++position;
    return position;
  }

  // From the shown-stream index, the first stream recorded; the index stays on it.
  std::optional<int> PickShownStream() {
    // One attempt per stream, so the search ends even if none is recorded. With index 1 and just
    // ASCB and ARINC-717 recorded, the index moves to 2 and stream 2 is returned.
    for (int attempt = 0; attempt < kRecordingStreamCount; ++attempt) {
      const int stream = state_.ShownStreamIndex % kRecordingStreamCount;
      if (StreamRecorded(stream)) return stream;
      state_.ShownStreamIndex = (stream + 1) % kRecordingStreamCount;
    }
    return std::nullopt;
  }

  // The results are item positions in the Record Select list, not RecordingStream values. When
  // several streams are recorded, the first test that matches decides; a recording that is only
  // pending selects nothing.
  std::optional<int> RecordedSelectItem() const {
    if (s_.LinkStreamFlags & kLinkAscbRawRecording) return 1;
    if (s_.LinkStreamFlags & kLinkAscbDecodedRecording) return 2;
    if (s_.LinkStreamFlags & kLinkA429Recording) return 0;
    if (s_.LinkStreamFlags & kLinkA717Recording) return 3;
    return std::nullopt;
  }

  void Idle() {
    // Forgets the rotation, so that the next recording starts again from the initial stream and
    // count.
    state_ = StatusRefreshState{};
    // Empties the texts as well as hiding them, so no old file name is left behind for the next
    // time they are shown.
    ControlView gone = Text("");
    gone.visible = false;
    SetIndicators(gone, gone, gone);
    // A full medium takes precedence over the error bit when both are set.
    if (s_.RecordingFlags & kRecordMediaFull) {
      Set(W::Kestrel10, "RecStatus", Text("FULL"));
      SetStatusPanel("Media Full", StatusColour::Red);
    } else if (s_.RecordingFlags & kRecordError) {
      Set(W::Kestrel10, "RecStatus", Text("ERROR"));
      SetStatusPanel("Recording Error", StatusColour::Red);
    } else {
      Set(W::Kestrel10, "RecStatus", Text("OFF"));
      SetStatusPanel("Not Recording", StatusColour::Red);
    }
  }

  // The indicators keep their texts, hidden.
  void NotRecordingMedia() {
    // RecStatus goes blank here, where Idle would write "OFF": the adapter's recording state is
    // not known.
    for (const char* name : {"MediaSize", "MediaRem", "RecStatus", "SelectedMedia"}) Set(W::Kestrel10, name, Text(""));
    SetStatusPanel("Not Recording", StatusColour::Red);
    SetIndicators(Hidden(), Hidden(), Hidden());
  }

  void MonitorBlock(RecordingStream stream) {
    struct Names {
      std::uint8_t bits;
      const char* file;
      const char* size;
      const char* occupancy;
      const char* bufferSize;
      const char* overflows;
      const char* maxOccupancy;
    };
    // Indexed by the RecordingStream value, so the rows must stay in the order of that enum.
    static const Names kBlocks[kRecordingStreamCount] = {
        {kLinkAscbRecording, "AscbFileEdit", "AscbFileSizeEdit", "AscbBufOccEdit", "AscbBufSizeEdit",
         "AscbBufOvfEdit", "AscbBufMaxOccEdit"},
        {kLinkA429Recording, "A429FileEdit", "A429FileSizeEdit", "A429BufOccEdit", "A429BufSizeEdit",
         "A429BufOvfEdit", "A429BufMaxOccEdit"},
        {kLinkA717Recording, "A717FileEdit", "A717FileSizeEdit", "A717BufOccEdit", "A717BufSizeEdit",
         "A717BufOvfEdit", "A717BufMaxOccEdit"},
    };
    const Names& n = kBlocks[static_cast<int>(stream)];
    // The recording bits decide here, not the pending bit, so a pending recording leaves its block
    // blank.
    if (!in_.connected || level_ < 4 || !(s_.LinkStreamFlags & n.bits)) {
      for (const char* name : {n.file, n.size, n.occupancy, n.bufferSize, n.overflows, n.maxOccupancy}) {
        Set(W::Monitor, name, Text(""));
      }
      return;
    }
    const RecordingStreamInfo& info = in_.streams[static_cast<int>(stream)];
    Set(W::Monitor, n.file, Text(std::string(FixedText(info.FileName))));
    Set(W::Monitor, n.size, Text(FormatText("%u", info.FileSize)));
    Set(W::Monitor, n.occupancy, Text(FormatText("%u", info.BufferOccupancy)));
    Set(W::Monitor, n.bufferSize, Text(FormatText("%u", info.BufferSize)));
    // The normal colour is written too; otherwise a red count would stay red after returning to
    // zero.
    Set(W::Monitor, n.overflows, Coloured(FormatText("%u", info.BufferOverflowCount),
                                          info.BufferOverflowCount ? StatusColour::Red : StatusColour::WindowText));
    Set(W::Monitor, n.maxOccupancy, MaxOccupancy(info, stream == RecordingStream::Ascb));
  }

  // In 64 bits: a maximum occupancy above 42,949,672 would wrap times 100 in 32.
  static ControlView MaxOccupancy(const RecordingStreamInfo& info, bool ascb) {
    // No buffer size reported: the field goes blank and the division is avoided.
    if (info.BufferSize == 0) return Text("");
    std::uint64_t percent = std::uint64_t{info.MaxBufferOccupancy} * 100 / info.BufferSize;
    // Any use at all shows as at least 1%: 1 byte of 4,096 would otherwise be cut to 0%.
    if (percent == 0 && info.MaxBufferOccupancy != 0) percent = 1;
    StatusColour colour = StatusColour::WindowText;
    // 75% is still plain, 76% to 89% are marked, and 90% or more is red: 3,900 of 4,096 gives 95%
    // and red.
    if (percent >= 90) {
      colour = StatusColour::Red;
    } else if (percent > 75) {
      colour = ascb ? StatusColour::Olive : StatusColour::Yellow;
    }
    return Coloured(FormatText("%llu%%", static_cast<unsigned long long>(percent)), colour);
  }

  void ExceedCountersAndLoads() {
    // Software below level 10 gets blank fields rather than zeros that would look like
    // measurements.
    if (!in_.connected || level_ < 10) {
      for (const char* name :
           {"DecFrmExceedCntEdit", "EncFrmExceedCntEdit", "ParamDecEngineLoadEdit", "ParamEncEngineLoadEdit"}) {
        Set(W::Monitor, name, Text(""));
      }
      return;
    }
    const auto count = [](std::uint32_t value) {
      return Coloured(FormatText("%u", value), value ? StatusColour::Red : StatusColour::WindowText);
    };
    const auto load = [](std::uint32_t value) {
      return Coloured(FormatText("%u%%", value), value >= 100 ? StatusColour::Red : StatusColour::WindowText);
    };
    Set(W::Monitor, "DecFrmExceedCntEdit", count(s_.DecodeFrameExceedCount));
    Set(W::Monitor, "EncFrmExceedCntEdit", count(s_.EncodeFrameExceedCount));
    Set(W::Monitor, "ParamDecEngineLoadEdit", load(s_.DecodeEngineLoad));
    Set(W::Monitor, "ParamEncEngineLoadEdit", load(s_.EncodeEngineLoad));
  }

  const AdapterStatusInput& in_;
  const AdapterStatusRecord& s_;
  StatusRefreshState& state_;
  // A copy of the level, which the gates throughout the builder compare against.
  const std::uint32_t level_;
  AdapterStatusView view_;
};

}  // namespace

std::string AscbVersionText(const AdapterStatusRecord& status, bool connected) {
  if (!connected) return {};
  // The order matters: the MAX test comes before the plain eASCB bit, and eASCB before ABC, so a
  // record with both mode bits set reads "eASCB".
  if (status.SoftwareLevel >= kMaxSoftwareLevel && (status.TransmitFlags & kTransmitMaxBit)) return "eASCB-MAX";
  if (status.ModeFlags & kModeEascbBit) return "eASCB";
  if (status.ModeFlags & kModeAbcBit) return "ASCB-ABC";
  return "ASCB-D";
}

std::int32_t AscbKindOf(const AdapterStatusRecord& status, bool connected) {
  if (!connected) return kAscbKindNone;
  // Goes by the version text, so the precedence in AscbVersionText decides the kind as well, and
  // the two "ASCB-ABC" literals must stay identical.
  return AscbVersionText(status, connected) == "ASCB-ABC" ? kAscbKindAbc : kAscbKindD;
}

// Compares names by content and ignores the window, returning the first match. The pointer goes
// into controls and lasts until that vector changes or is destroyed.
const ControlView* AdapterStatusView::Find(std::string_view name) const {
  for (const Entry& entry : controls) {
    if (name == entry.name) return &entry.view;
  }
  return nullptr;
}

AdapterStatusView ComputeAdapterStatusView(const AdapterStatusInput& input, StatusRefreshState& state) {
  return ViewBuilder(input, state).Build();
}

AdapterStatusInput SelectedAdapterStatus() {
  // The id is read once, so that the status, the streams and the liveness belong to the same
  // adapter even if the selection changes meanwhile. Each snapshot takes the entry's lock for
  // itself, so a datagram may arrive between two of them.
  const int id = AdapterLink.SelectedAdapterId.load();
  AdapterStatusInput input;
  input.status = AdapterLink.StatusSnapshot(id);
  for (int stream = 0; stream < kRecordingStreamCount; ++stream) {
    input.streams[stream] = AdapterLink.StreamSnapshot(static_cast<RecordingStream>(stream), id);
  }
  input.connected = AdapterLink.IsLive(id);
  input.statusPacketCounter = AdapterLink.StatusPacketCounter.load();
  return input;
}

// Replaces the previous sink; an empty function stops delivery, as the refresh tests the sink
// before calling it.
void SetAdapterStatusViewSink(AdapterStatusViewSink sink) {
  std::lock_guard guard(sinkLock);
  viewSink = std::move(sink);
}

void RefreshAdapterStatusDisplays(StatusRefreshState& state) {
  const AdapterStatusView view = ComputeAdapterStatusView(SelectedAdapterStatus(), state);
  // Stored whether or not a sink is set, and before the sink runs, so a sink that reads the kind
  // finds the new value.
  AdapterLink.SelectedAdapterAscbKind = view.ascbKind;
  AdapterStatusViewSink sink;
  {
    std::lock_guard guard(sinkLock);
    // Copied under the lock and called after its release: a sink may then call
    // SetAdapterStatusViewSink without deadlock, and a slow one does not hold the lock. A sink
    // just replaced can still receive one last view.
    sink = viewSink;
  }
  if (sink) sink(view);
}

}  // namespace cvx
