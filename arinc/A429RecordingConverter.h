// The ARINC-429 recording conversion: records of the input segments into CSV lines, raw or decoded by
// the definitions, over output segments of a given size. It runs in bounded steps and stops at each
// question on an unresolved label, so a window can drive it from its event loop.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "arinc/A429ConversionCsv.h"
#include "arinc/A429CsvOutput.h"
#include "arinc/A429Definitions.h"
#include "arinc/A429RecordingFile.h"

namespace cvx {

struct A429ConversionSetup {
  std::optional<int> channel;  // the one receive channel converted, or all four
  // The definitions of each channel; nothing writes raw lines.
  const std::array<A429ChannelDefinitions, 4>* definitions = nullptr;
  std::array<std::uint32_t, 4> equipmentIds{};
  bool promptUnresolved = false;
  bool addAllUnresolved = false;
  std::optional<std::uint64_t> segmentLimit;  // bytes per output segment
};

enum class A429ConversionOutcome {
  Running,
  Complete,          // every record of every segment converted
  Cancelled,         // a question answered Cancel, or the window closed
  ReadError,         // "Error reading input file."
  WriteError,        // "Error writing output file."
  NextSegmentFailed  // "Cannot open next segment."
};

class A429RecordingConverter {
 public:
  // The output is open; a header is written first when it is empty.
  A429RecordingConverter(const A429ConversionSetup& setup, std::vector<RecordingSegment> input, A429CsvOutput& output);

  enum class Step { Running, Question, Finished };
  // Converts up to maxRecords records. Question: QuestionText() waits for Answer(); Finished: Outcome()
  // says how, and both files are closed.
  Step Run(std::size_t maxRecords);
  const std::string& QuestionText() const { return question_; }
  // Yes writes this label's unresolved lines on this channel from now on, No leaves them out, Cancel ends
  // the conversion.
  void Answer(bool yes, bool cancel);
  void Cancel();

  A429ConversionOutcome Outcome() const { return outcome_; }
  // 0..100, one for each hundredth of the input read.
  int Progress() const;

 private:
  enum class Written { Done, Ask, Failed };
  Written ConvertRecords(std::size_t count);
  // Inlined into ConvertRecords' loop, so that its cursor is never in memory, where it would be read back
  // after every character written.
  [[gnu::always_inline]] inline Written Convert(A429LineCursor& lines, const A429RecordingRecord& record);
  [[gnu::always_inline]] inline Written WriteDecoded(A429LineCursor& lines, const A429RecordingRecord& record,
                                                     std::span<const A429LineField> fields);
  [[gnu::always_inline]] inline Written WriteUnresolved(A429LineCursor& lines, const A429RecordingRecord& record,
                                                        int channel);
  [[gnu::always_inline]] inline bool BeginRecordLines(A429LineCursor& lines);
  [[gnu::always_inline]] inline bool RoomForLine(A429LineCursor& lines);
  [[gnu::always_inline]] inline bool HandLines(A429LineCursor& lines);
  void Ask(std::uint32_t label, int channel);
  bool StartSegment();
  bool NextSegment();
  Step Finish(A429ConversionOutcome outcome);
  void LogWriteFailure() const;
  bool WriteFailed();

  enum Choice : std::uint8_t { kUndecided = 0, kWrite = 1, kSkip = 2 };

  A429ConversionSetup setup_;
  A429RecordingReader input_;
  A429CsvOutput& output_;
  std::string segmentBase_;
  int nextSegment_ = 2;
  std::span<const A429RecordingRecord> block_;
  std::size_t position_ = 0;
  bool started_ = false;
  std::array<std::array<Choice, 4>, 256> choices_{};
  std::string question_;
  A429ConversionOutcome outcome_ = A429ConversionOutcome::Running;
  A429LineTime lineTime_;
  // The definitions' fields of each channel by label; none when the lines are raw.
  std::array<std::array<std::vector<A429LineField>, 256>, 4> fields_;
};

}  // namespace cvx
