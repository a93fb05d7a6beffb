#include "arinc/A429RecordingConverter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/FormatText.h"
#include "engine/RunLog.h"
#include "engine/ascbd/AscbdFormat.h"

namespace cvx {

A429RecordingConverter::A429RecordingConverter(const A429ConversionSetup& setup, std::vector<RecordingSegment> input,
                                               A429CsvOutput& output)
    : setup_(setup), input_(std::move(input)), output_(output), segmentBase_(PathWithoutExtension(output.Path())) {
  if (setup_.definitions == nullptr) return;
  for (int channel = 0; channel < 4; ++channel) {
    for (int label = 0; label < 256; ++label) {
      const auto definitions = (*setup_.definitions)[channel].ForLabel(static_cast<std::uint8_t>(label));
      for (const A429LabelDefinition& definition : definitions) fields_[channel][label].emplace_back(definition);
    }
  }
}

// In hundredths of the input, so an input of fewer than 100 bytes, or none, still reaches the end.
int A429RecordingConverter::Progress() const {
  const std::uint64_t total = input_.TotalBytes();
  if (total == 0) return outcome_ == A429ConversionOutcome::Running ? 0 : 100;
  return static_cast<int>(std::min<std::uint64_t>(100, input_.BytesRead() * 100 / total));
}

A429RecordingConverter::Step A429RecordingConverter::Run(std::size_t maxRecords) {
  if (outcome_ != A429ConversionOutcome::Running) return Step::Finished;
  if (!started_) {
    started_ = true;
    if (!StartSegment()) return Step::Finished;
  }
  for (std::size_t done = 0; done < maxRecords;) {
    if (position_ == block_.size()) {
      position_ = 0;
      switch (input_.NextBlock(block_)) {
        case A429RecordingReader::Status::End: return Finish(A429ConversionOutcome::Complete);
        case A429RecordingReader::Status::Error: return Finish(A429ConversionOutcome::ReadError);
        case A429RecordingReader::Status::Records: break;
      }
    }
    const std::size_t from = position_;
    const Written written = ConvertRecords(std::min(maxRecords - done, block_.size() - position_));
    done += position_ - from;
    if (written == Written::Ask) return Step::Question;
    if (written == Written::Failed) return Step::Finished;
  }
  return Step::Running;
}

void A429RecordingConverter::Answer(bool yes, bool cancel) {
  if (cancel) {
    Cancel();
    return;
  }
  const A429RecordingRecord& record = block_[position_];
  choices_[record.word & 0xFF][RecordChannel(record)] = yes ? kWrite : kSkip;
  question_.clear();
}

void A429RecordingConverter::Cancel() {
  if (outcome_ == A429ConversionOutcome::Running) Finish(A429ConversionOutcome::Cancelled);
}

A429RecordingConverter::Step A429RecordingConverter::Finish(A429ConversionOutcome outcome) {
  if (!output_.Close()) {
    LogWriteFailure();
    outcome = A429ConversionOutcome::WriteError;
  }
  outcome_ = outcome;
  question_.clear();
  return Step::Finished;
}

void A429RecordingConverter::LogWriteFailure() const {
  RunLogWrite("\n%-25s ARINC-429 conversion stopped: writing %s failed: %s", LogTimeNow().text,
              output_.Path().c_str(), std::strerror(errno));
}

bool A429RecordingConverter::WriteFailed() {
  LogWriteFailure();
  Finish(A429ConversionOutcome::WriteError);
  return false;
}

// Up to count records of the block from position_ on. Their lines go through one cursor, handed to the
// output at the end, or where it is needed otherwise: for a next segment, a question, a full buffer.
A429RecordingConverter::Written A429RecordingConverter::ConvertRecords(std::size_t count) {
  A429LineCursor lines(output_);
  // Counted here rather than in position_, which would be read back after every line written.
  const std::span<const A429RecordingRecord> records = block_.subspan(position_, count);
  for (const A429RecordingRecord& record : records) {
    if (const Written written = Convert(lines, record); written != Written::Done) {
      position_ = static_cast<std::size_t>(&record - block_.data());
      return written;
    }
  }
  position_ += count;
  return HandLines(lines) ? Written::Done : Written::Failed;
}

A429RecordingConverter::Written A429RecordingConverter::Convert(A429LineCursor& lines,
                                                                 const A429RecordingRecord& record) {
  const int channel = RecordChannel(record);
  if (setup_.channel && *setup_.channel != channel) return Written::Done;
  if (setup_.definitions == nullptr) {
    if (!BeginRecordLines(lines) || !RoomForLine(lines)) return Written::Failed;
    lines.EndLine(WriteA429RawData(lineTime_.Write(lines.Line(), record), record.word));
    return Written::Done;
  }
  if (const auto& fields = fields_[channel][record.word & 0xFF]; !fields.empty()) {
    return WriteDecoded(lines, record, fields);
  }
  if (setup_.promptUnresolved || setup_.addAllUnresolved) return WriteUnresolved(lines, record, channel);
  return Written::Done;
}

A429RecordingConverter::Written A429RecordingConverter::WriteDecoded(A429LineCursor& lines,
                                                                      const A429RecordingRecord& record,
                                                                      std::span<const A429LineField> fields) {
  if (!BeginRecordLines(lines)) return Written::Failed;
  const A429RecordLineParts parts(lineTime_, record);
  for (const A429LineField& field : fields) {
    if (!RoomForLine(lines)) return Written::Failed;
    lines.EndLine(parts.WriteDecoded(lines.Line(), field));
  }
  return Written::Done;
}

A429RecordingConverter::Written A429RecordingConverter::WriteUnresolved(A429LineCursor& lines,
                                                                         const A429RecordingRecord& record,
                                                                         int channel) {
  const std::uint32_t label = record.word & 0xFF;
  Choice& choice = choices_[label][channel];
  if (setup_.addAllUnresolved) choice = kWrite;
  if (choice == kUndecided) {
    if (!HandLines(lines)) return Written::Failed;
    Ask(label, channel);
    return Written::Ask;
  }
  if (choice == kSkip) return Written::Done;
  if (!BeginRecordLines(lines) || !RoomForLine(lines)) return Written::Failed;
  lines.EndLine(A429RecordLineParts(lineTime_, record).WriteUnresolved(lines.Line()));
  return Written::Done;
}

void A429RecordingConverter::Ask(std::uint32_t label, int channel) {
  question_ = FormatText(
      "Label %03o on Channel %d with Equipment ID 0x%03X could not be found in the Definitions File.\n\nAdd to "
      "output file anyways?",
      label, channel, setup_.equipmentIds[channel]);
}

// A full output segment is followed by the next one only when there is a line for it, so no segment is
// left with a header alone.
bool A429RecordingConverter::BeginRecordLines(A429LineCursor& lines) {
  if (!setup_.segmentLimit || lines.Count() < *setup_.segmentLimit) return true;
  if (!HandLines(lines) || !NextSegment()) return false;
  lines = A429LineCursor(output_);
  return true;
}

// The lines so far are handed to the output when its buffer has no room for one more.
bool A429RecordingConverter::RoomForLine(A429LineCursor& lines) { return lines.HasRoom() || HandLines(lines); }

bool A429RecordingConverter::HandLines(A429LineCursor& lines) { return lines.Hand() || WriteFailed(); }

bool A429RecordingConverter::StartSegment() {
  if (output_.Count() != 0) return true;
  return output_.WriteLine(setup_.definitions == nullptr ? kA429RawHeader : kA429DecodedHeader) || WriteFailed();
}

// Further segments never replace a file: a name already taken, an earlier run's segment or an input
// segment, is passed over for the next number.
bool A429RecordingConverter::NextSegment() {
  if (!output_.Close()) return WriteFailed();
  std::error_code error;
  std::string path;
  do {
    path = segmentBase_ + "_" + std::to_string(nextSegment_++) + ".csv";
  } while (std::filesystem::exists(std::filesystem::symlink_status(path, error)));
  if (!output_.Open(path, false)) {
    Finish(A429ConversionOutcome::NextSegmentFailed);
    return false;
  }
  return StartSegment();
}

}  // namespace cvx
