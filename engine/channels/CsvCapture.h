// The CSV capture: one text row per formatter pass while capture runs, its optional header row, and the
// start and stop of a capture (the engine side of the main window's "Create CSV File" / "Stop CSV File").
// Fields are each followed by a comma; lines end in CR LF, as the capture files made on Windows do.
// Which columns appear follows CsvFieldMask as it was when the capture started; the entries' columns follow
// the channel map, and a row after a change of the map (add, delete, load, clear, edit) is preceded by the
// new map's header row when the mask asks for headers.
//
// Concurrency: the stream and the rows are written only under "MappedParametersMutex" (the formatter's
// callers hold it; start and stop take it). A failed write ends the capture where it happens; the
// operator is told afterwards on the user-interface thread, never while the mutex is held.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cvx {

// The IRIG time's hours, minutes, seconds and six fraction digits as microseconds of the day (the day
// itself is left out), each BCD pair read as ten times its high digit plus its low digit.
std::int64_t IrigMicrosecondsOfDay(std::uint64_t irig);

// The capture file for a set CsvFilePath: the path itself, or with addTimestamp the path with "_" and
// the stamp put before the file name's extension (".csv" when it has none).
std::string CsvCaptureFileName(std::string_view csvFilePath, bool addTimestamp, std::string_view stamp);

// The header row for the channel map as it is: the columns of the mask's bits, per entry as many
// "Value," as it has display rows. False when the write failed. The caller holds the mutex.
bool WriteCsvHeaderRow(std::FILE* stream, std::uint32_t mask);

class CsvCaptureState {
 public:
  // True from a successful start until the capture stops or a write fails. Under the mutex.
  bool Running() const { return stream_ != nullptr; }
  const std::string& FileName() const { return fileName_; }

  // The formatter's row, field by field; each call adds its fields only when the mask has their bit.
  void StartRow(std::uint32_t frameNumber, std::uint64_t irig);
  void EntryHead(std::string_view name, std::string_view dataType, std::string_view units);
  void Value(std::string_view text);
  void Values(std::string_view text, std::int32_t count);
  void Status(std::string_view text);
  void Group(std::string_view text);
  // Writes the row, after the header row of the map when the map changed since the last header. A failed
  // write ends the capture: the file is closed with all that reached it, one run-log line is written and
  // the operator is told once.
  void FinishRow();

  // Start and stop, under the mutex.
  void Begin(std::FILE* stream, std::string fileName, std::uint32_t mask);
  void End();

  // Run on the user-interface thread after the operator was told that a failed write ended the capture
  // (the main window puts its button back to "Create CSV File").
  std::function<void()> OnCaptureEnded;

 private:
  // The channel map's revision and entry count: any change of the map changes one of them.
  struct MapShape {
    std::uint64_t revision = 0;
    std::int32_t count = -1;
    bool operator==(const MapShape&) const = default;
  };
  static MapShape CurrentMapShape();

  void Field(std::string_view text);
  bool Has(std::uint32_t bit) const { return (mask_ & bit) != 0; }
  bool HeaderFollowsMap();
  void Fail(int error);

  std::FILE* stream_ = nullptr;
  std::string fileName_;
  std::uint32_t mask_ = 0;
  // The map the rows' columns were last announced for.
  MapShape headerMap_;
  // Reused from row to row; it grows only when a row needs more than any before.
  std::vector<char> row_;
};

extern CsvCaptureState CsvCapture;

enum class CsvStartResult {
  Started,
  AlreadyRunning,
  Cancelled,    // the operator cancelled the save dialog
  OpenFailed,   // "Cannot open CSV file for writing." was shown
  WriteFailed,  // the header could not be written; the operator was told
  LockTimedOut,
};

// Starts a capture (user-interface thread): the file named by the settings when the receive set-up is
// done and CsvFilePath is set, else the one the operator picks in "Save CSV File As"; opened for
// appending, given its header row when the mask asks for one, then CsvCaptureActive is set.
CsvStartResult StartCsvCapture();
// Stops a capture and closes its file; false when the mutex could not be had (the capture goes on).
bool StopCsvCapture();

}  // namespace cvx
