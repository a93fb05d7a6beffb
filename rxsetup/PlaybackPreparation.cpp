/*
 * Prepares recordings for playback from a chosen time. It reads a file's first IRIG time, indexes
 * every 80th frame of the segment files into PlaybackPositions, and turns a typed time into a
 * track bar position. BuildPlaybackPositionTable has to fill the table before SeekPlaybackToIrig
 * can find anything in it; between them, IndexSegmentSet opens the segments in turn and a
 * SegmentIndexer appends the entries of each. Times are packed BCD in 64 bits with the day on top,
 * so a plain integer comparison puts times of one year in order.
 */
#include "rxsetup/PlaybackPreparation.h"

#include <array>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "engine/FormatText.h"
#include "engine/IrigTime.h"
#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "engine/RunLog.h"
#include "engine/ascbd/AscbdFormat.h"
#include "engine/recording/PlaybackFile.h"
#include "platform/ByteRecord.h"
#include "platform/Dialogs.h"
#include "ui/MainFormAccess.h"

namespace cvx {

namespace {

// One read of this size has to cover both places of the tag and, behind a prefix, the whole entry
// header, because all of them are taken from the same bytes.
constexpr std::size_t kFirstBytes = 128;
// What an entry is read from: the frame header's frame number and IRIG words, behind the prefix if any.
constexpr std::size_t kEntryHeaderBytes = 32;
// Interpolated adds one second for each entry, so this must be the number of frames in one second
// of a recording.
constexpr std::uint32_t kFramesPerEntry = 80;

// Nibble 0 is the lowest digit; the day takes nibbles 12 to 15.
std::uint32_t Digit(std::uint64_t time, int nibble) { return static_cast<std::uint32_t>(time >> (4 * nibble)) & 0xF; }

// Example: 0x0123045906000000 holds day 0x0123, then hours 0x04 at bit 40, minutes 0x59 at bit 32
// and seconds 0x06 at bit 24.
std::uint32_t DayOf(std::uint64_t time) { return static_cast<std::uint32_t>(time >> 48) & 0xFFFF; }
std::uint32_t ByteOf(std::uint64_t time, int shift) { return static_cast<std::uint32_t>(time >> shift) & 0xFF; }

// The field's BCD value as a number, or nothing when a digit is not decimal.
std::optional<std::uint32_t> BcdValue(std::uint32_t field, int digits) {
  std::uint32_t value = 0;
  // Runs from the highest digit down: 0x366 with three digits gives 3, 36, 366.
  for (int d = digits - 1; d >= 0; --d) {
    const std::uint32_t digit = (field >> (4 * d)) & 0xF;
    if (digit > 9) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// A BCD field one up: the units digit carries into the tens at 0xA.
std::uint32_t BcdIncrement(std::uint32_t field) {
  std::uint32_t next = field + 1;
  // Adding 6 turns an 0xA digit into 0 and carries one up, which may make the next digit 0xA in
  // turn: 0x199 becomes 0x19A, 0x1A0, then 0x200. Three digits are enough for a day.
  for (int d = 0; d < 3 && ((next >> (4 * d)) & 0xF) == 0xA; ++d) next += 6u << (4 * d);
  return next;
}

void ShowSeekRefusal(const char* text) { ShowError(text, "Corvexanth"); }

// The first frame header of a file from its first bytes; the file is moved past a file header where the
// layout says there is one.
struct FirstHeader {
  FirstRecordLayout layout = FirstRecordLayout::Unknown;
  // Read again from the first record when a file header comes before it, so offset counts from the
  // start of these bytes and not of the file.
  std::array<std::uint8_t, kFirstBytes> bytes{};
  std::size_t offset = 0;  // of the frame header in bytes
};

// Looks for the tag at its plain place, then behind a prefix. Without a tag only segment 1 is
// taken to begin with a file header; a later segment is read from its start. False means that
// fewer than 128 bytes came, and the layout may already be set by then.
bool ReadFirstHeader(PlaybackFile& file, int segment, FirstHeader& first) {
  if (file.ReadAt(0, first.bytes.data(), kFirstBytes) != static_cast<std::int64_t>(kFirstBytes)) return false;
  if (TagAt(first.bytes, kAscbdTagOffset, "eASCB")) {
    first.layout = FirstRecordLayout::Unprefixed;
  } else if (TagAt(first.bytes, kAscbdPrefixBytes + kAscbdTagOffset, "eASCB")) {
    first.layout = FirstRecordLayout::Prefixed;
    first.offset = kAscbdPrefixBytes;
  } else if (segment == 1) {
    first.layout = FirstRecordLayout::AfterFileHeader;
    // The marker has to be looked up before the next read, which overwrites the bytes it is in.
    const std::uint64_t records = FirstRecordOffset(HasImage5MbMarker(first.bytes));
    return file.ReadAt(records, first.bytes.data(), kFirstBytes) == static_cast<std::int64_t>(kFirstBytes);
  } else {
    first.layout = FirstRecordLayout::Untagged;
  }
  return true;
}

struct EntryHeader {
  std::uint32_t frameNumber = 0;
  std::uint64_t irig = 0;
};

EntryHeader ParseEntryHeader(std::span<const std::uint8_t> bytes, std::size_t at) {
  const RecordReader record(bytes);
  const auto word = [&](int n) { return record.Get<std::uint32_t>(at + 4 * static_cast<std::size_t>(n)); };
  // Word 0 is the frame number and words 4 to 7 are the IRIG words, so the last byte used is byte
  // 31 of the header, just within kEntryHeaderBytes.
  return {word(0), PackIrigWords(word(4), word(5), word(6), word(7))};
}

PlaybackPositionEntry Entry(std::uint64_t irig, std::uint64_t offset, std::uint32_t segment, std::uint32_t frame) {
  // The time is split into two halves here, and FindPlaybackPosition joins them again.
  return {static_cast<std::uint32_t>(irig), static_cast<std::uint32_t>(irig >> 32), offset, segment, frame};
}

// Done lets the indexing go on with the next segment; the other two end it for the whole set.
enum class SegmentEnd { Done, TableFull, EndOfSet };

// One segment's entries; nothing is allocated and the file is read only where an entry is read.
class SegmentIndexer {
 public:
  // The file is kept by reference, so it must stay open for as long as the indexer is used.
  SegmentIndexer(PlaybackFile& file, std::uint32_t segment, std::uint64_t dataStart, std::uint64_t frames,
                 const PlaybackRecordLayout& layout)
      : file_(file),
        segment_(segment),
        dataStart_(dataStart),
        frames_(frames),
        stride_(layout.Stride()),
        headerAt_(layout.prefixed ? kAscbdPrefixBytes : 0) {}

  // Every 80th frame read.
  SegmentEnd Strict() {
    // Frames 0, 80, 160 and so on get an entry: a segment of 200 frames gets three.
    for (std::uint64_t k = 0; k < frames_; k += kFramesPerEntry) {
      std::optional<EntryHeader> header = Read(k);
      // A failed read ends this segment only, and the entries already appended stay.
      if (!header) return SegmentEnd::Done;
      if (!Append(Entry(header->irig, Offset(k), segment_, header->frameNumber))) return SegmentEnd::TableFull;
    }
    return SegmentEnd::Done;
  }

  // The first frame read, the others counted on from it.
  SegmentEnd Interpolated() {
    if (frames_ == 0) return SegmentEnd::Done;
    std::optional<EntryHeader> first = Read(0);
    // A first frame that cannot be read ends the whole set in a prefixed recording, but only this
    // segment in an unprefixed one.
    if (!first) return headerAt_ != 0 ? SegmentEnd::EndOfSet : SegmentEnd::Done;
    // Counting on from a time with bad digits or fields would give wrong times for the whole
    // segment, so each entry is read instead.
    if (!IsValidIrigTime(first->irig)) return Strict();
    std::uint64_t irig = first->irig;
    for (std::uint64_t k = 0; k < frames_; k += kFramesPerEntry) {
      // The frame number is counted on as well, which holds for a recording without gaps; Strict
      // takes both values from the file instead.
      if (!Append(Entry(irig, Offset(k), segment_, first->frameNumber + static_cast<std::uint32_t>(k)))) {
        return SegmentEnd::TableFull;
      }
      irig = NextIrigSecond(irig);
    }
    return SegmentEnd::Done;
  }

 private:
  std::uint64_t Offset(std::uint64_t frame) const { return dataStart_ + frame * stride_; }

  std::optional<EntryHeader> Read(std::uint64_t frame) {
    std::array<std::uint8_t, kAscbdPrefixBytes + kEntryHeaderBytes> bytes{};
    const std::size_t count = headerAt_ + kEntryHeaderBytes;
    // A read cut short by the end of the file counts as no header, so no entry is made from partly
    // filled bytes.
    if (file_.ReadAt(Offset(frame), bytes.data(), count) != static_cast<std::int64_t>(count)) return std::nullopt;
    return ParseEntryHeader(bytes, headerAt_);
  }

  static bool Append(const PlaybackPositionEntry& entry) { return PlaybackPositions.Append(entry); }

  PlaybackFile& file_;
  std::uint32_t segment_;
  std::uint64_t dataStart_;
  std::uint64_t frames_;
  std::size_t stride_;
  std::size_t headerAt_;
};

// Indexes the segments upwards from the chosen one. Earlier segments are left out, and entries
// made before an early return remain in the table.
void IndexSegmentSet(const std::string& firstPath, std::uint32_t first) {
  const bool strict = LastSettings.StrictParse != 0;
  const bool segmented = LastSettings.LegacyZebExtensionMode != 0;
  // Found in the first segment and used for all later ones, which are not examined again.
  PlaybackRecordLayout layout;
  for (std::uint32_t segment = first;; ++segment) {
    PlaybackFile file;
    // A segment that cannot be opened is also the ordinary end of the set, so nothing is reported.
    if (file.Open(SegmentFileOf(firstPath, segment)) != 0) return;
    std::uint64_t dataStart = 0;
    if (segment == first) {
      // Only the first file opened can have a file header to skip. Playback must already describe
      // this recording when the table is built.
      if (Playback.PlaybackHasHeader) dataStart = FirstRecordOffset(Playback.RecordedRegistryIs5Mb);
      // The file is moved to its first record before the frame size is detected, and the layout is
      // taken only after that has succeeded.
      if (!file.Seek(dataStart) || DetectRecordingFrameSize(file) != 0) return;
      layout = CurrentPlaybackLayout();
    }
    const std::int64_t size = file.Size();
    if (size < 0) return;
    const auto fileBytes = static_cast<std::uint64_t>(size);
    // Keeps the unsigned subtraction from wrapping when the file is shorter than its header; such
    // a file has no frames.
    const std::uint64_t bytes = fileBytes > dataStart ? fileBytes - dataStart : 0;
    // The division drops an incomplete record at the end of the file.
    SegmentIndexer indexer(file, segment, dataStart, bytes / layout.Stride(), layout);
    const SegmentEnd end = strict ? indexer.Strict() : indexer.Interpolated();
    if (end == SegmentEnd::TableFull) {
      RunLogWrite("\n%-25s Playback position table full at %u entries: segment %u and later are not indexed",
                  LogTimeNow().text, kPlaybackPositionCapacity, segment);
      return;
    }
    // Without the segmented mode the chosen file is the only one indexed.
    if (end == SegmentEnd::EndOfSet || !segmented) return;
  }
}

// Reads the typed decimal digits as hexadecimal, which gives BCD directly: "59" becomes 0x59.
// Spaces around the field are ignored, and an empty field is refused.
std::optional<std::uint32_t> HexField(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  std::uint32_t value = 0;
  if (text.size() > 4) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  // The whole field has to be used up, so "5:" or "5x" is refused rather than read as 5.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

FirstIrigTime ExtractFirstIrigTime(const std::string& path) {
  const int segment = PathSegmentNumber(path);
  PlaybackFile file;
  if (segment < 0 || file.Open(path) != 0) return {};
  FirstHeader first;
  if (!ReadFirstHeader(file, segment, first)) return {kNoIrigTime, first.layout};
  const std::uint64_t time = ParseEntryHeader(first.bytes, first.offset).irig;
  const std::uint32_t day = DayOf(time);
  // The day is compared in BCD, where 0x366 is day 366. Only the day is checked here, and the
  // layout is returned even when the time is not usable.
  return {day == 0 || day > 0x366 ? kNoIrigTime : time, first.layout};
}

std::string IrigStartText(std::uint64_t time) {
  if (time == kNoIrigTime || time == kIrigUnreadable) return kDefaultIrigStartText;
  // Printing BCD in hexadecimal shows its decimal digits: 0x0123045906000000 gives "123:04:59:06".
  return FormatText("%03X:%02X:%02X:%02X", DayOf(time), ByteOf(time, 40), ByteOf(time, 32), ByteOf(time, 24));
}

bool IsValidIrigTime(std::uint64_t time) {
  // Every digit is checked first, which is why the BcdValue results below can be used without a
  // test for nothing.
  for (int nibble = 0; nibble < 15; ++nibble) {
    if (Digit(time, nibble) > 9) return false;
  }
  if (Digit(time, 15) != 0) return false;
  const std::uint32_t day = *BcdValue(DayOf(time), 3);
  return day >= 1 && day <= 366 && *BcdValue(ByteOf(time, 40), 2) < 24 && *BcdValue(ByteOf(time, 32), 2) < 60 &&
         *BcdValue(ByteOf(time, 24), 2) < 60;
}

// Expects a valid BCD time and carries from the seconds up to the day, so the limits are BCD as
// well: 0x59 goes to 0x60, which becomes 0 and a carry. The digits below the seconds are kept.
std::uint64_t NextIrigSecond(std::uint64_t time) {
  std::uint32_t seconds = BcdIncrement(ByteOf(time, 24));
  std::uint32_t minutes = ByteOf(time, 32);
  std::uint32_t hours = ByteOf(time, 40);
  std::uint32_t day = DayOf(time);
  if (seconds == 0x60) {
    seconds = 0;
    minutes = BcdIncrement(minutes);
  }
  if (minutes == 0x60) {
    minutes = 0;
    hours = BcdIncrement(hours);
  }
  if (hours == 0x24) {
    hours = 0;
    // The time holds no year, so day 365 rolls over to 001 just as day 366 does.
    day = day == 0x365 || day == 0x366 ? 0x001 : BcdIncrement(day);
  }
  return std::uint64_t{day} << 48 | std::uint64_t{hours} << 40 | std::uint64_t{minutes} << 32 |
         std::uint64_t{seconds} << 24 | (time & 0xFFFFFF);
}

std::optional<std::uint64_t> ParsePlaybackStartTime(std::string_view text) {
  std::array<std::uint32_t, 4> fields{};
  for (std::size_t f = 0; f < fields.size(); ++f) {
    // The last field takes all the remaining text, so a fourth colon ends up in it and HexField
    // refuses it.
    const std::size_t colon = f + 1 < fields.size() ? text.find(':') : text.size();
    if (colon == std::string_view::npos) return std::nullopt;
    const std::optional<std::uint32_t> field = HexField(text.substr(0, colon));
    if (!field) return std::nullopt;
    fields[f] = *field;
    // After the last field colon equals the length, and removing one more than that would be
    // undefined; min prevents it.
    text.remove_prefix(std::min(text.size(), colon + 1));
  }
  const auto [day, hours, minutes, seconds] = fields;
  // HexField lets four digits through, and a field wider than its place would spill into its
  // neighbour when shifted: minutes of 0x123 would change the hours.
  if (day > 0xFFF || hours > 0xFF || minutes > 0xFF || seconds > 0xFF) return std::nullopt;
  const std::uint64_t time = std::uint64_t{day} << 48 | std::uint64_t{hours} << 40 | std::uint64_t{minutes} << 32 |
                             std::uint64_t{seconds} << 24;
  if (!IsValidIrigTime(time)) return std::nullopt;
  return time;
}

std::optional<std::uint32_t> FindPlaybackPosition(const PlaybackPositionTable& table, std::uint64_t target) {
  std::optional<std::uint32_t> found;
  std::uint64_t best = 0;
  for (std::uint32_t p = 0; p < table.Count(); ++p) {
    const PlaybackPositionEntry entry = *table.Find(p);
    const std::uint64_t time = std::uint64_t{entry.IrigHigh} << 32 | entry.IrigLow;
    // Takes the earliest time not before the target, whatever the order of the table: for times
    // 10, 12, 11 and target 11 it is position 2. Of equal times the first position is kept.
    if (time >= target && (!found || time < best)) {
      found = p;
      best = time;
    }
  }
  return found;
}

int BuildPlaybackPositionTable(const std::string& path, MainFormAccess& main) {
  // Cleared before the path is checked, so a path without a segment number leaves an empty table
  // and not that of the previous recording.
  PlaybackPositions.Clear();
  Playback.TrackBarPosition = 0;
  main.SetPlaybackTrackBar(0, 0);
  const int first = PathSegmentNumber(path);
  if (first < 0) return -1;
  IndexSegmentSet(path, static_cast<std::uint32_t>(first));
  main.SetPlaybackTrackBar(static_cast<int>(PlaybackPositions.TrackBarMaximum()), 0);
  // Zero also when no entry could be made; the table's count tells that, not this result.
  return 0;
}

int SeekPlaybackToIrig(const std::string& text, MainFormAccess& main) {
  const std::optional<std::uint64_t> target = ParsePlaybackStartTime(text);
  if (!target) {
    ShowSeekRefusal("Invalid Playback IRIG Start Time specified");
    return -1;
  }
  const std::optional<std::uint32_t> position = FindPlaybackPosition(PlaybackPositions, *target);
  if (!position) {
    ShowSeekRefusal("Specified IRIG time exceeds end of recording.");
    return -1;
  }
  // The bar has to stand at the position found before playback is started by the button's handler.
  main.SetPlaybackTrackBar(static_cast<int>(PlaybackPositions.TrackBarMaximum()), static_cast<int>(*position));
  return main.PlaybackGoButtonClick() ? 0 : -1;
}

bool IsPathDriveMounted(const std::string& path) {
  if (path.empty()) return false;
  std::error_code error;
  // Looks at the folder that holds the path, so a missing file in an existing folder still gives
  // true. With the error code a failed lookup gives false instead of an exception, as does a bare
  // file name, whose parent is empty.
  return std::filesystem::is_directory(std::filesystem::path(path).parent_path(), error);
}

}  // namespace cvx
