/*
 * Checks how an adapter's raw status record becomes the texts, colours and visibility of named
 * controls. The tests between the first and the last build an AdapterStatusInput, compute a view
 * from it and look its controls up by name. The first calls the version and kind functions
 * directly, and the last goes through the shared AdapterLink tables and the view sink. A
 * StatusRefreshState carries the turn of the shown stream from one refresh to the next. Several
 * displays count only from a certain software level, so many cases come in pairs on either side of
 * it.
 */
#include "engine/adapter/AdapterStatusRefresh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/ByteRecord.h"

namespace cvx {
namespace {

// A connected adapter at a level, its other fields zero.
AdapterStatusInput Connected(std::uint32_t level) {
  AdapterStatusInput input;
  input.status.SoftwareLevel = level;
  input.connected = true;
  return input;
}

// Returns a marker when the control is missing from the view or has no text set, as both mean that
// its text is left alone. An empty string is a different result, a control that is blanked, so a
// test expecting "" fails if the text was merely not touched.
std::string TextOf(const AdapterStatusView& view, const char* name) {
  const ControlView* control = view.Find(name);
  if (!control || !control->text) return "<unchanged>";
  return *control->text;
}

std::optional<StatusColour> ColourOf(const AdapterStatusView& view, const char* name) {
  const ControlView* control = view.Find(name);
  return control ? control->textColour : std::nullopt;
}

// Each call starts from a new state, so the result is that of a first refresh. A test of the
// stream rotation has to keep its own state across calls, or the turn would not move on.
AdapterStatusView ViewOf(const AdapterStatusInput& input) {
  StatusRefreshState state;
  return ComputeAdapterStatusView(input, state);
}

// Fills the stream's own record only. Whether the stream counts as recorded comes from
// LinkStreamFlags, which the caller sets.
void SetStream(AdapterStatusInput& input, RecordingStream stream, const char* name, std::uint32_t size) {
  RecordingStreamInfo& info = input.streams[static_cast<int>(stream)];
  SetFixedText(info.FileName, name);
  info.FileSize = size;
}

// Whole degrees as the adapter's temperature word: 1/128 degree above 0, quarter degrees in ten bits
// of two's complement (bit 0x4000 set) below.
std::uint32_t TemperatureWord(int celsius) {
  if (celsius >= 0) return static_cast<std::uint32_t>(celsius * 128);
  // For -30 the quarter degrees are -120; their low ten bits are 0x388, and shifted by 5 they give
  // 0x7100. The mask is needed because casting a negative number sets all the high bits as well.
  // Ten bits reach down to -512 quarters, so -128 degrees is the lowest value this can express.
  return 0x4000 | ((static_cast<std::uint32_t>(celsius * 4) & 0x3FF) << 5);
}

// Bit 0x80 of TransmitFlags gives the MAX text from level 12, ModeFlags bit 0x01 gives eASCB and
// bit 0x08 the A/B/C bus. The row with 0x09 sets both mode bits, and the kind stays D. The last
// row keeps its level and bits but is not connected, which yields an empty text and kAscbKindNone.
TEST(AdapterStatusRefresh, TheVersionAndKindFollowLevelTransmitAndModeBits) {
  const struct {
    std::uint32_t level;
    std::uint8_t byte768;
    std::uint8_t byte7;
    bool connected;
    const char* version;
    std::int32_t kind;
  } cases[] = {
      {12, 0x80, 0x00, true, "eASCB-MAX", kAscbKindD},
      {11, 0x80, 0x01, true, "eASCB", kAscbKindD},  // below level 12 the MAX bit says nothing
      {12, 0x00, 0x09, true, "eASCB", kAscbKindD},  // the eASCB bit comes first
      {12, 0x00, 0x08, true, "ASCB-ABC", kAscbKindAbc},
      {3, 0x00, 0x00, true, "ASCB-D", kAscbKindD},
      {12, 0x80, 0x08, false, "", kAscbKindNone},
  };
  for (const auto& c : cases) {
    AdapterStatusRecord status{};
    status.SoftwareLevel = c.level;
    status.TransmitFlags = c.byte768;
    status.ModeFlags = c.byte7;
    EXPECT_EQ(AscbVersionText(status, c.connected), c.version) << c.version;
    EXPECT_EQ(AscbKindOf(status, c.connected), c.kind) << c.version;
  }
}

// Runs the same choices through the whole view and adds the transmit mode and the NIC masks. With
// ModeFlags bit 0x10 the mode reads NIC & HW PDD, without it NIC-Only. Bit 0x08 blanks the mode
// and both masks, even in the row where 0x01 keeps the kind at D, so these fields depend on the
// bit and not on the kind.
TEST(AdapterStatusRefresh, TheVersionKindTransmitModeAndNicMasksFollowLevelAndModeBits) {
  const struct {
    std::uint32_t level;
    std::uint8_t byte768;
    std::uint8_t byte7;
    bool connected;
    const char* version;
    std::int32_t kind;
    const char* txMode;
    const char* bus0Mask;
  } cases[] = {
      {12, 0x80, 0x10, true, "eASCB-MAX", kAscbKindD, "NIC & HW PDD", "0000ABCD"},
      {11, 0x80, 0x01, true, "eASCB", kAscbKindD, "NIC-Only", "0000ABCD"},  // below 12 the MAX bit says nothing
      {12, 0x00, 0x09, true, "eASCB", kAscbKindD, "", ""},                  // eASCB first, but an A/B/C card
      {12, 0x00, 0x08, true, "ASCB-ABC", kAscbKindAbc, "", ""},
      {7, 0x00, 0x10, true, "ASCB-D", kAscbKindD, "", "0000ABCD"},  // transmit mode from level 8
      {12, 0x80, 0x10, false, "", kAscbKindNone, "", ""},
  };
  for (const auto& c : cases) {
    AdapterStatusInput input = Connected(c.level);
    input.connected = c.connected;
    input.status.TransmitFlags = c.byte768;
    input.status.ModeFlags = c.byte7;
    input.status.Bus0NicIdMask = 0xABCD;
    const AdapterStatusView view = ViewOf(input);
    EXPECT_EQ(TextOf(view, "AscbVersionEdit"), c.version) << c.version;
    EXPECT_EQ(view.ascbKind, c.kind) << c.version;
    EXPECT_EQ(TextOf(view, "AscbTxModeEdit"), c.txMode) << c.version;
    EXPECT_EQ(TextOf(view, "Bus0NicIdEdit"), c.bus0Mask) << c.version;
    // Bus 1 has a zero mask in every row, so it reads as off wherever bus 0 shows its mask and is
    // blank elsewhere.
    EXPECT_EQ(TextOf(view, "Bus1NicIdEdit"), *c.bus0Mask ? "0 (OFF)" : "") << c.version;
  }
}

// Losing the connection clears what describes the link and the media but not the last measured
// values. The record still holds a media size, a recording flag and a named ASCB stream, so the
// blanks come from connected being false and not from empty input.
TEST(AdapterStatusRefresh, AGoneAdapterLosesItsConnectionRowsAndMediaButKeepsItsLastValues) {
  AdapterStatusInput input = Connected(12);
  input.connected = false;
  input.statusPacketCounter = 0x1234;
  input.status.LinkStreamFlags = kLinkAscbRawRecording | 0x04;
  input.status.RecordingFlags = 0x80;
  input.status.MediaSizeMb = 7600;
  input.status.FrameCount = 0xBEEF;
  input.status.Bus0Packets = 0x10;
  input.status.Bus1RuntErrors = 0xFFFFFFFF;
  input.status.IrigWord3 = 0x1366;      // day 366 in the low 12 bits
  input.status.IrigWord2 = 0xC359;      // hours 0x03 of the top byte's 6 bits, minutes 0x59
  input.status.IrigWord1 = 0x5912;      // seconds 0x59, sub-second digits 12....
  input.status.IrigWord0 = 0x3456;
  input.status.FpgaConfigurationVersion = 0x10301201;
  input.status.Cpu0Load = 7;
  input.status.DiscreteInputs = 0x5;
  SetFixedText(input.status.Cpu0SoftwareVersion1, "CPU0 V4.2");
  SetFixedText(input.status.Cpu0SoftwareVersion2, "2023-05-01");
  SetStream(input, RecordingStream::Ascb, "ASCB0001.RAW", 4096);
  const AdapterStatusView view = ViewOf(input);

  for (const char* name : {"AscbVersionEdit", "AscbTxModeEdit", "Bus0NicIdEdit", "Bus1NicIdEdit", "MediaSize",
                           "MediaRem", "RecStatus", "SelectedMedia", "AscbFileEdit", "DecFrmExceedCntEdit"}) {
    EXPECT_EQ(TextOf(view, name), "") << name;
  }
  EXPECT_EQ(view.ascbKind, kAscbKindNone);
  const ControlView* panel = view.Find("StatusPanel");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->text, "Not Recording");
  EXPECT_EQ(panel->fill, StatusColour::Red);
  for (const char* name : {"RecIndicator", "RecFilename", "RecFileSize"}) {
    EXPECT_EQ(view.Find(name)->visible, false) << name;
    EXPECT_FALSE(view.Find(name)->text) << name << " keeps its text";
  }
  EXPECT_EQ(TextOf(view, "Status_Packet_Counter"), "00001234");
  EXPECT_EQ(TextOf(view, "FrameCount"), "0000BEEF");
  EXPECT_EQ(TextOf(view, "IRIG"), "366:03:59:59.123456");
  EXPECT_EQ(TextOf(view, "ASCB0_packets"), " 00000010 ");
  EXPECT_EQ(TextOf(view, "ASCB1_runts"), " FFFFFFFF ");
  EXPECT_EQ(TextOf(view, "firmware_version"), " 10301201 ");
  EXPECT_EQ(TextOf(view, "PCTLOAD"), " 07% ");
  EXPECT_EQ(TextOf(view, "EthernetStatus"), "1000 Mb/s");
  // The discrete inputs are shown inverted: 0x5 sets bits 0 and 2, which read 0, while the clear
  // bits 1 and 3 read 1.
  EXPECT_EQ(TextOf(view, "INDIS0_Edit1"), " 0 ");
  EXPECT_EQ(TextOf(view, "INDIS1_Edit1"), " 1 ");
  EXPECT_EQ(TextOf(view, "INDIS2_Edit1"), " 0 ");
  EXPECT_EQ(TextOf(view, "INDIS3_Edit1"), " 1 ");
  EXPECT_EQ(TextOf(view, "CPU0VER"), "CPU0 V4.2 2023-05-01");
  EXPECT_EQ(TextOf(view, "ASCB0_switch"), "BACKUP");
}

// The cases sit at the edges of the bands: above 70 is red, 51 to 70 yellow, -30 to 50 lime and
// below -30 fuchsia. Fahrenheit is C * 9 / 5 + 32 with one decimal, so -31 gives -55.8 + 32 =
// -23.8.
TEST(AdapterStatusRefresh, TheBoardTemperatureShowsBothScalesInItsBandsColour) {
  const struct {
    int celsius;
    const char* text;
    StatusColour colour;
  } cases[] = {
      {51, "51C  123.8F", StatusColour::Yellow}, {70, "70C  158.0F", StatusColour::Yellow},
      {71, "71C  159.8F", StatusColour::Red},    {50, "50C  122.0F", StatusColour::Lime},
      {-30, "-30C  -22.0F", StatusColour::Lime}, {-31, "-31C  -23.8F", StatusColour::Fuchsia},
  };
  for (const auto& c : cases) {
    AdapterStatusInput input = Connected(12);
    input.status.BoardTemperature = TemperatureWord(c.celsius);
    const AdapterStatusView view = ViewOf(input);
    EXPECT_EQ(TextOf(view, "BoardTemp"), c.text) << c.celsius;
    EXPECT_EQ(ColourOf(view, "BoardTemp"), c.colour) << c.celsius;
  }
}

// The lock panel is shown from level 3, or at level 2 when an FPGA configuration version is
// reported, as in the fourth row. ModeFlags bit 0x02 means locked, and LinkStreamFlags bit 0x80
// turns that into Recorded. The three low bits of LinkStreamFlags give the speed; 0x07 sets them
// all and the fastest wins.
TEST(AdapterStatusRefresh, TheIrigLockPanelAndTheLinkSpeedFollowTheirBits) {
  const struct {
    std::uint32_t level;
    std::uint8_t byte4;
    std::uint8_t byte7;
    std::uint32_t fpga;
    const char* lock;  // nullptr: hidden
    StatusColour fill;
    const char* speed;  // nullptr: left as it was
  } cases[] = {
      {6, 0x80, 0x02, 0, "Recorded", StatusColour::Silver, nullptr},
      {5, 0x81, 0x02, 0, "Locked", StatusColour::Lime, "10 Mb/s"},  // "Recorded" only from level 6
      {3, 0x02, 0x00, 0, "Unlocked", StatusColour::Red, "100 Mb/s"},
      {2, 0x07, 0x02, 0x10301201, "Locked", StatusColour::Lime, "1000 Mb/s"},
      {2, 0x00, 0x02, 0, nullptr, StatusColour::Red, nullptr},
  };
  for (const auto& c : cases) {
    AdapterStatusInput input = Connected(c.level);
    input.status.LinkStreamFlags = c.byte4;
    input.status.ModeFlags = c.byte7;
    input.status.FpgaConfigurationVersion = c.fpga;
    const AdapterStatusView view = ViewOf(input);
    const ControlView* lock = view.Find("IrigLockedLabel");
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(lock->visible, c.lock != nullptr) << c.level;
    if (c.lock) {
      EXPECT_EQ(lock->text, c.lock);
      EXPECT_EQ(lock->fill, c.fill) << c.lock;
    }
    if (c.speed) {
      EXPECT_EQ(TextOf(view, "EthernetStatus"), c.speed);
    } else {
      EXPECT_EQ(view.Find("EthernetStatus"), nullptr) << "no speed bit leaves the text alone";
    }
  }
}

// Sizes are cut down, not rounded: 1048575 / 1024 gives 1023 KB and 0xFFFFFFFF / 1048576 gives
// 4095 MB. Zero is the exception to the kilobyte rule and reads 0 MB, while 1023 bytes read 0 KB.
TEST(AdapterStatusRefresh, AFileSizeIsInKilobytesBelowOneMebibyteAndElseInMebibytes) {
  const struct {
    std::uint32_t size;
    const char* text;
  } cases[] = {{1048575, "1023 KB"}, {1048576, "1 MB"}, {0, "0 MB"}, {1023, "0 KB"}, {0xFFFFFFFF, "4095 MB"}};
  for (const auto& c : cases) {
    AdapterStatusInput input = Connected(12);
    input.status.LinkStreamFlags = kLinkA429Recording;
    SetStream(input, RecordingStream::A429, "A4290001.429", c.size);
    const AdapterStatusView view = ViewOf(input);
    EXPECT_EQ(TextOf(view, "RecFileSize"), c.text) << c.size;
    EXPECT_EQ(TextOf(view, "RecFilename"), "A4290001.429") << "one stream: no number";
  }
}

// ASCB is shown first, and on refresh 30 the turn moves to ARINC-717, seen by its size of 3 << 20
// bytes, or 3 MB. One state serves all 91 calls, as it holds the refresh counter and the index of
// the shown stream. With a change every thirty calls, the third is due on the 90th.
TEST(AdapterStatusRefresh, TwoRecordedStreamsAreShownInTurnEveryThirtyRefreshesWithTheirNumbers) {
  AdapterStatusInput input = Connected(12);
  input.status.LinkStreamFlags = kLinkAscbDecodedRecording | kLinkA717Recording;
  input.status.RecordingFlags = 0x80;
  SetStream(input, RecordingStream::Ascb, "ASCB0001.DEC", 5000);
  SetStream(input, RecordingStream::A717, "A7170001.717", 3 << 20);
  StatusRefreshState state;
  std::vector<std::string> shown;
  for (int refresh = 1; refresh <= 91; ++refresh) {
    const AdapterStatusView view = ComputeAdapterStatusView(input, state);
    if (refresh == 1) {
      EXPECT_EQ(TextOf(view, "RecStatus"), "ON");
      EXPECT_EQ(TextOf(view, "RecIndicator"), "RECORDING");
      EXPECT_EQ(view.Find("StatusPanel")->fill, StatusColour::Lime);
      EXPECT_EQ(view.Find("RecFilename")->fontSize, 9) << "16 characters with its number";
      EXPECT_EQ(view.recSelectItem, 2) << "ASCB decoded";
    }
    // Only a change of name is added, so the list holds the order of the turns and not one entry
    // per refresh.
    if (shown.empty() || shown.back() != TextOf(view, "RecFilename")) shown.push_back(TextOf(view, "RecFilename"));
    if (refresh == 29) {
      EXPECT_EQ(TextOf(view, "RecFilename"), "(1) ASCB0001.DEC");
    }
    if (refresh == 30) {
      EXPECT_EQ(TextOf(view, "RecFileSize"), "3 MB");
    }
  }
  // Index 1 (ARINC-429) is not recorded, so the turn passes on to ARINC-717 at once.
  EXPECT_EQ(shown, (std::vector<std::string>{"(1) ASCB0001.DEC", "(2) A7170001.717", "(1) ASCB0001.DEC",
                                             "(2) A7170001.717"}));

  // With no stream recorded any more, the same state must go back to counter 0 and index 0, so
  // that the next recording starts its turns from the beginning.
  input.status.LinkStreamFlags = 0;
  input.status.RecordingFlags = 0x80;
  const AdapterStatusView idle = ComputeAdapterStatusView(input, state);
  EXPECT_EQ(state.RefreshCounter, 0);
  EXPECT_EQ(state.ShownStreamIndex, 0);
  EXPECT_EQ(idle.Find("RecFilename")->visible, false);
  EXPECT_EQ(TextOf(idle, "RecStatus"), "OFF");
}

// No stream flag is set, so the name cannot come from a recorded stream: pending, bit 0x08 of
// RecordingFlags, falls back on the ASCB entry. Unlike a running recording, it leaves
// recSelectItem empty.
TEST(AdapterStatusRefresh, RecordPendingAloneShowsTheAscbStreamsOldName) {
  AdapterStatusInput input = Connected(12);
  input.status.RecordingFlags = 0x08 | 0x10;
  SetStream(input, RecordingStream::Ascb, "OLD_ASCB.RAW", 0);
  const AdapterStatusView view = ViewOf(input);
  EXPECT_EQ(TextOf(view, "RecStatus"), "PEND");
  EXPECT_EQ(TextOf(view, "RecIndicator"), "REC PENDING");
  EXPECT_EQ(TextOf(view, "StatusPanel"), "Record Pending");
  EXPECT_EQ(TextOf(view, "RecFilename"), "OLD_ASCB.RAW");
  EXPECT_EQ(ColourOf(view, "RecIndicator"), StatusColour::Red) << "byte 5 bit 0x10";
  EXPECT_FALSE(view.recSelectItem);
}

// Playback takes its name from the status record and not from input.streams. From level 7 the
// continuation is joined to the name: 32 + 15 characters, a dot and 4 more make 52, shown at font
// size 5. At level 6 the continuation is ignored, and the 20 characters get size 10. When all
// parts are empty, the dot alone remains.
TEST(AdapterStatusRefresh, APlaybackNameIsSizedByItsLengthAndItsSizeIsInDecimalMegabytes) {
  const struct {
    std::uint32_t level;
    const char* name;
    const char* continuation;
    const char* extension;
    const char* shown;
    int font;
  } cases[] = {
      {7, "PLAYBACK_FILE_NAME_OF_32_CHARS__", "_CONTINUED_TEXT", "RAWX", "PLAYBACK_FILE_NAME_OF_32_CHARS___CONTINUED_TEXT.RAWX", 5},
      {6, "PLAYBACK_FILE_16", "NOT_SHOWN", "ASC", "PLAYBACK_FILE_16.ASC", 10},
      {7, "", "", "", ".", 10},
  };
  for (const auto& c : cases) {
    AdapterStatusInput input = Connected(c.level);
    input.status.BusMediaFlags = 0x08;
    input.status.RecordingFileSize = 2999999;
    // Copied without a terminating NUL, since 32 characters fill this field to its end; the view
    // has to stop at the field's width.
    std::memcpy(input.status.FileName, c.name, std::strlen(c.name));
    SetFixedText(input.status.FileNameContinuation, c.continuation);
    std::memcpy(input.status.FileExtension, c.extension, std::strlen(c.extension));
    const AdapterStatusView view = ViewOf(input);
    EXPECT_EQ(TextOf(view, "RecFilename"), c.shown);
    EXPECT_EQ(view.Find("RecFilename")->fontSize, c.font) << c.shown;
    EXPECT_EQ(TextOf(view, "RecStatus"), "PBACK");
    EXPECT_EQ(TextOf(view, "RecIndicator"), "TX PLAYBACK");
    EXPECT_EQ(TextOf(view, "RecFileSize"), "2 MB");
    EXPECT_EQ(TextOf(view, "StatusPanel"), "Playback");
    EXPECT_EQ(view.Find("StatusPanel")->fill, StatusColour::Yellow);
  }
  // Bit 0x04 is in both values tried here. Together with 0x80 the indicator reads SEEKING, and
  // with 0x20 it reads RX PLAYBACK.
  AdapterStatusInput seeking = Connected(7);
  seeking.status.BusMediaFlags = 0x84;
  EXPECT_EQ(TextOf(ViewOf(seeking), "RecIndicator"), "SEEKING");
  seeking.status.BusMediaFlags = 0x24;
  EXPECT_EQ(TextOf(ViewOf(seeking), "RecIndicator"), "RX PLAYBACK");
  EXPECT_EQ(TextOf(ViewOf(seeking), "SelectedMedia"), "CompactFlash");
}

// The bits of RecordingFlags are weighed together: 0xE0 contains 0x40 as well, yet it reads FULL,
// while 0x40 alone is an error. The media size appears in the rows with 0x80 set and is blank in
// the error row, although the record says 7600 there too.
TEST(AdapterStatusRefresh, TheIdleMediaStatusTellsFullErrorOrOff) {
  const struct {
    std::uint8_t byte5;
    const char* status;
    const char* panel;
    const char* size;
  } cases[] = {{0xE0, "FULL", "Media Full", "7600"}, {0x40, "ERROR", "Recording Error", ""}, {0x80, "OFF", "Not Recording", "7600"}};
  for (const auto& c : cases) {
    AdapterStatusInput input = Connected(4);
    input.status.RecordingFlags = c.byte5;
    input.status.MediaSizeMb = 7600;
    const AdapterStatusView view = ViewOf(input);
    EXPECT_EQ(TextOf(view, "RecStatus"), c.status);
    EXPECT_EQ(TextOf(view, "StatusPanel"), c.panel);
    EXPECT_EQ(TextOf(view, "MediaSize"), c.size);
    EXPECT_EQ(TextOf(view, "SelectedMedia"), "microSD");
  }
  // A stream flag is set, so it is the level that keeps this adapter from showing a recording.
  AdapterStatusInput old = Connected(3);
  old.status.LinkStreamFlags = kLinkAscbRawRecording;
  EXPECT_EQ(TextOf(ViewOf(old), "StatusPanel"), "Not Recording") << "no media part below level 4";
}

// 50000000 * 100 is 5000000000, beyond 32 bits; wrapped, it would be 705032704 and show 7% instead
// of 50%. A maximum of 1 in 1000 shows 1%, so a small maximum above zero does not read 0%. Colours
// start above 75%, with a milder shade for ASCB at 76%, and 90% is red for all three streams. A
// buffer size of zero cannot be divided by and yields a blank text with no colour.
TEST(AdapterStatusRefresh, TheMonitorsMaximumOccupancyIsAPercentInSixtyFourBitsColouredByStream) {
  const struct {
    std::uint32_t maximum;
    std::uint32_t buffer;
    const char* percent;
    std::optional<StatusColour> ascb;
    std::optional<StatusColour> others;
  } cases[] = {
      {1, 1000, "1%", StatusColour::WindowText, StatusColour::WindowText},
      {760, 1000, "76%", StatusColour::Olive, StatusColour::Yellow},
      {750, 1000, "75%", StatusColour::WindowText, StatusColour::WindowText},
      {900, 1000, "90%", StatusColour::Red, StatusColour::Red},
      {50000000, 100000000, "50%", StatusColour::WindowText, StatusColour::WindowText},
      {0, 1000, "0%", StatusColour::WindowText, StatusColour::WindowText},
      {5, 0, "", std::nullopt, std::nullopt},
  };
  const struct {
    RecordingStream stream;
    const char* edit;
    bool ascb;
  } blocks[] = {{RecordingStream::Ascb, "AscbBufMaxOccEdit", true},
                {RecordingStream::A429, "A429BufMaxOccEdit", false},
                {RecordingStream::A717, "A717BufMaxOccEdit", false}};
  for (const auto& c : cases) {
    AdapterStatusInput input = Connected(4);
    input.status.LinkStreamFlags = kLinkAscbRawRecording | kLinkA429Recording | kLinkA717Recording;
    for (auto& stream : input.streams) {
      stream.MaxBufferOccupancy = c.maximum;
      stream.BufferSize = c.buffer;
    }
    const AdapterStatusView view = ViewOf(input);
    for (const auto& block : blocks) {
      EXPECT_EQ(TextOf(view, block.edit), c.percent) << c.maximum << " " << block.edit;
      EXPECT_EQ(ColourOf(view, block.edit), block.ascb ? c.ascb : c.others) << c.maximum << " " << block.edit;
    }
  }
}

// Only the ARINC-429 flag is set, so the ASCB entry must leave its file field blank although it
// has a name. The monitor gives the file size in plain bytes, unlike RecFileSize. Counts above
// zero turn red; an engine load is red at 100% and normal at 99%.
TEST(AdapterStatusRefresh, TheMonitorShowsTheRecordedStreamsFiguresAndTheExceedCountersFromLevelTen) {
  AdapterStatusInput input = Connected(10);
  input.status.LinkStreamFlags = kLinkA429Recording;
  input.status.DecodeFrameExceedCount = 3;
  input.status.DecodeEngineLoad = 100;
  input.status.EncodeEngineLoad = 99;
  RecordingStreamInfo& a429 = input.streams[static_cast<int>(RecordingStream::A429)];
  SetFixedText(a429.FileName, "A4290001.429");
  a429.FileSize = 123456;
  a429.BufferOccupancy = 12;
  a429.BufferSize = 4096;
  a429.BufferOverflowCount = 2;
  SetStream(input, RecordingStream::Ascb, "NOT_RECORDED", 1);
  AdapterStatusView view = ViewOf(input);
  EXPECT_EQ(TextOf(view, "A429FileEdit"), "A4290001.429");
  EXPECT_EQ(TextOf(view, "A429FileSizeEdit"), "123456");
  EXPECT_EQ(TextOf(view, "A429BufOccEdit"), "12");
  EXPECT_EQ(TextOf(view, "A429BufSizeEdit"), "4096");
  EXPECT_EQ(TextOf(view, "A429BufOvfEdit"), "2");
  EXPECT_EQ(ColourOf(view, "A429BufOvfEdit"), StatusColour::Red);
  EXPECT_EQ(TextOf(view, "AscbFileEdit"), "");
  EXPECT_EQ(TextOf(view, "DecFrmExceedCntEdit"), "3");
  EXPECT_EQ(ColourOf(view, "DecFrmExceedCntEdit"), StatusColour::Red);
  EXPECT_EQ(TextOf(view, "EncFrmExceedCntEdit"), "0");
  EXPECT_EQ(ColourOf(view, "EncFrmExceedCntEdit"), StatusColour::WindowText);
  EXPECT_EQ(TextOf(view, "ParamDecEngineLoadEdit"), "100%");
  EXPECT_EQ(ColourOf(view, "ParamDecEngineLoadEdit"), StatusColour::Red);
  EXPECT_EQ(TextOf(view, "ParamEncEngineLoadEdit"), "99%");
  EXPECT_EQ(ColourOf(view, "ParamEncEngineLoadEdit"), StatusColour::WindowText);
  // The count is still 3, so one level lower is enough to blank it.
  input.status.SoftwareLevel = 9;
  EXPECT_EQ(TextOf(ViewOf(input), "DecFrmExceedCntEdit"), "");
}

TEST(AdapterStatusRefresh, TextsAreCutAtTheirFieldsAndTheirWidth) {
  AdapterStatusInput input = Connected(12);
  // Every text field full, without a NUL: none may run into the field after it.
  std::memset(input.status.NicRegistryInfo3, 'C', 32);
  std::memset(input.status.NicRegistryInfo1, 'A', 32);
  std::memset(input.status.NicRegistryInfo2, 'B', 32);
  std::memset(input.status.Cpu1SoftwareVersion1, 'X', 16);
  std::memset(input.status.Cpu1SoftwareVersion2, 'Y', 16);
  const AdapterStatusView view = ViewOf(input);
  // The first two texts appear in full and the third is cut after 15 characters, so the line is 32
  // + 2 + 32 + 2 + 15 = 83 long.
  EXPECT_EQ(TextOf(view, "NIC_INFO"), std::string(32, 'A') + ": " + std::string(32, 'B') + ": " + std::string(15, 'C'));
  EXPECT_EQ(TextOf(view, "CPU1VER"), std::string(16, 'X') + " " + std::string(16, 'Y'));
}

// The stored datagram, the selected id and the liveness together decide the kind that a refresh
// writes back to AdapterLink. Adapter 1 has sent nothing, so the first frame count is zero.
// Adapter 17, the 0x11 at the end of the sender's address, then gives 0x42 and keeps it after it
// has aged out, while its kind goes back to kAscbKindNone.
TEST(AdapterStatusRefresh, TheRefreshKeepsTheKindOfTheSelectedAdapterWhileItIsLiveAndHandsItsViewToTheWindows) {
  AdapterLink.Reset();
  AdapterStatusRecord status{};
  status.SoftwareLevel = 12;
  status.ModeFlags = 0x08;
  status.FrameCount = 0x42;
  ASSERT_TRUE(AdapterLink.StoreStatusDatagram(0x7F000011, {reinterpret_cast<const std::uint8_t*>(&status), sizeof status}));
  std::vector<std::string> frames;
  SetAdapterStatusViewSink([&](const AdapterStatusView& view) { frames.push_back(TextOf(view, "FrameCount")); });
  StatusRefreshState state;
  RefreshAdapterStatusDisplays(state);
  EXPECT_EQ(AdapterLink.SelectedAdapterAscbKind, kAscbKindNone) << "adapter 1 is selected";
  AdapterLink.SelectedAdapterId = 17;
  RefreshAdapterStatusDisplays(state);
  EXPECT_EQ(AdapterLink.SelectedAdapterAscbKind, kAscbKindAbc);
  for (std::uint32_t tick = 0; tick < kLivenessOnStatus; ++tick) AdapterLink.AgeLiveness();
  RefreshAdapterStatusDisplays(state);
  EXPECT_EQ(AdapterLink.SelectedAdapterAscbKind, kAscbKindNone);
  EXPECT_EQ(frames, (std::vector<std::string>{"00000000", "00000042", "00000042"}));
  // The sink refers to frames, a local, so it has to be removed before this test returns. The
  // tables are shared with other tests and are emptied for the same reason.
  SetAdapterStatusViewSink(nullptr);
  AdapterLink.Reset();
}

}  // namespace
}  // namespace cvx
