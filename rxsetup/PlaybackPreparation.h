// What the receive set-up prepares of an ASCB-D recording before it is played: the IRIG time of its first
// frame, the playback position table of its whole segment set, and the seek to a typed start time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/recording/PlaybackPositionTable.h"

namespace cvx {

class MainFormAccess;

// Packed IRIG times: day << 48 | hours << 40 | minutes << 32 | seconds << 24 | six sub-second digits, all
// BCD, as the frame header's words 3, 2, 1 and 0 give them and the position table's entries hold them.
inline constexpr std::uint64_t kNoIrigTime = 0;
inline constexpr std::uint64_t kIrigUnreadable = ~std::uint64_t{0};
inline constexpr const char* kDefaultIrigStartText = "001:00:00:00";

// Where the first frame of a file was found.
enum class FirstRecordLayout {
  Unprefixed,       // a tag at byte 32: a frame header at 0
  Prefixed,         // a tag at byte 64: the adapter's prefix, then the frame header
  AfterFileHeader,  // a first segment without tag: past its file header and registry image
  Untagged,         // a later segment without tag: untagged frames from byte 0
  Unknown,          // nothing was read
};

struct FirstIrigTime {
  // kNoIrigTime when the file opened but its first frame has no day in 1..0x366, kIrigUnreadable when
  // the path's extension is no number or the file does not open.
  std::uint64_t time = kIrigUnreadable;
  FirstRecordLayout layout = FirstRecordLayout::Unknown;
};

// The time of the first frame of a segment file. It changes no state of the recording being played: a
// reader may play another file meanwhile.
FirstIrigTime ExtractFirstIrigTime(const std::string& path);

// The start-time edit's text of a time, "%03X:%02X:%02X:%02X" of day, hours, minutes and seconds; the
// default "001:00:00:00" for kNoIrigTime and kIrigUnreadable.
std::string IrigStartText(std::uint64_t time);

// Every digit a decimal one, the day 1..366, hours below 24, minutes and seconds below 60.
bool IsValidIrigTime(std::uint64_t time);
// One second later, in BCD, the sub-second digits kept; after 23:59:59 the day goes on, and after day 365
// or 366 comes day 001. For valid times only.
std::uint64_t NextIrigSecond(std::uint64_t time);

// A typed start time "DDD:HH:MM:SS", each field hexadecimal digits that must be those of a valid time;
// its sub-second digits 0. Nothing for any other text.
std::optional<std::uint64_t> ParsePlaybackStartTime(std::string_view text);

// The position playback starts at for a target time: the entry with the smallest time not below it, the
// first of equals. In an ordered table that is the first entry not below the target; in a circular
// recording, whose newer frames come first in the file, it is still the target's second. Nothing when
// every entry is earlier.
std::optional<std::uint32_t> FindPlaybackPosition(const PlaybackPositionTable& table, std::uint64_t target);

// After the recording's open: one entry per 80 frames of each segment, from the first segment's first
// record (past its header when the open found one), and on through ".02", ".03", ... while
// LegacyZebExtensionMode is set. With StrictParse each entry's time and frame number are read from its
// frame; otherwise each segment's first frame is read and the rest counted on from it, one second and 80
// frames an entry (a first time that is not a valid one gives that segment read entries instead). Only
// whole records are indexed; a full table stops indexing with one run-log line. The track bar gets the
// table's range, at position 0. 0, or -1 when the path's extension is no number (no table).
int BuildPlaybackPositionTable(const std::string& path, MainFormAccess& main);

// Positions playback at the typed start time: the track bar at its entry, then Go. 0; or -1 after
// "Invalid Playback IRIG Start Time specified", "Specified IRIG time exceeds end of recording." or Go's
// own message.
int SeekPlaybackToIrig(const std::string& text, MainFormAccess& main);

// Whether the path's folder exists, where a file dialog may open.
bool IsPathDriveMounted(const std::string& path);

}  // namespace cvx
