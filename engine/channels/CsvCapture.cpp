/*
 * Collects channel texts into comma-separated rows and appends each finished row to a capture
 * file. StartCsvCapture chooses and opens the file, writes the optional header and hands the
 * stream to CsvCapture, which owns it until End closes it. A row is StartRow, then the calls for
 * each entry in the header's column order, then FinishRow, which does the writing. The field mask
 * copied at the start selects the columns of both header and rows, which keeps them aligned.
 */
#include "engine/channels/CsvCapture.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include "engine/FolderTree.h"
#include "engine/LastSettings.h"
#include "engine/NumberText.h"
#include "engine/RunControl.h"
#include "engine/RunLog.h"
#include "engine/TextUtil.h"
#include "engine/TimeStamps.h"
#include "engine/channels/Channelmap.h"
#include "engine/channels/DisplayTable.h"
#include "platform/ByteRecord.h"
#include "platform/Dialogs.h"
#include "platform/NamedMutex.h"
#include "platform/RegularFile.h"
#include "platform/UiDispatcher.h"

namespace cvx {

CsvCaptureState CsvCapture;

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kInitialRowBytes = 1 << 20;
constexpr std::chrono::milliseconds kMutexWait{5000};

// Looks only at the low eight bits, so callers may shift a pair into place without masking what
// lies above it. 0x59 gives 10 * 5 + 9 = 59.
std::int64_t BcdPair(std::uint32_t bcd) { return 10 * ((bcd >> 4) & 0xF) + (bcd & 0xF); }

// Whole or nothing from the caller's view: what reached the file stays there either way.
bool WriteAll(std::FILE* stream, const char* data, std::size_t size) {
  return size == 0 || std::fwrite(data, 1, size, stream) == size;
}

void LogFailedWrite(const std::string& fileName, int error) {
  RunLogWrite("\n%-25s CSV capture stopped: writing %s failed: %s", LogTimeNow().text, fileName.c_str(),
              std::strerror(error));
}

std::string FailedWriteMessage(const std::string& fileName, int error) {
  return "Writing the CSV file " + fileName + " failed (" + std::strerror(error) +
         "). The CSV capture has stopped; the file keeps what was written.";
}

// The order of these tests has to match the order in which a row's calls come: EntryHead, the
// values, Status, Group. An entry with three display rows gets one name column but three "Value,"
// columns.
void AppendHeaderEntry(std::string& header, std::uint32_t mask, std::int32_t rows) {
  if (mask & kCsvParameterName) header += "Parameter Name,";
  if (mask & kCsvDataType) header += "Data Type,";
  if (mask & kCsvUnits) header += "Units,";
  if (mask & kCsvParameterValue) {
    for (std::int32_t k = 0; k < rows; ++k) header += "Value,";
  }
  if (mask & kCsvParameterStatus) header += "Param Status,";
  if (mask & kCsvGroupStatus) header += "Group Status,";
}

// The file the settings name, or the operator's choice; nothing when the dialog was cancelled.
std::optional<std::string> ChooseCsvCaptureFile() {
  const std::string_view path = FixedText(LastSettings.CsvFilePath);
  if (RunControl.AcquisitionReady && !path.empty()) {
    // The timestamp option applies to this path alone; a name picked in the dialog is used as it
    // is returned.
    return CsvCaptureFileName(path, LastSettings.CsvAddTimestamp != 0, MakeCTimeStampName());
  }
  FileDialogRequest request;
  request.title = "Save CSV File As";
  request.initialFolder = Paths.recordingsFolder;
  request.filter = "CSV Files|*.csv|All Files|*";
  request.filterIndex = 1;
  request.defaultExtension = "csv";
  return AppDialogs().SaveFile(request);
}

}  // namespace

// From the top, the word holds the day in 16 bits, then one byte each for hours, minutes, seconds
// and three fraction pairs. For 0x0123123045123456 the time is 12:30:45 with fraction 12 * 10000 +
// 34 * 100 + 56 = 123456, so the result is 45045123456.
std::int64_t IrigMicrosecondsOfDay(std::uint64_t irig) {
  const auto high = static_cast<std::uint32_t>(irig >> 32);
  const auto low = static_cast<std::uint32_t>(irig);
  const std::int64_t hours = BcdPair(high >> 8);
  const std::int64_t minutes = BcdPair(high);
  const std::int64_t seconds = BcdPair(low >> 24);
  const std::int64_t fraction = BcdPair(low >> 16) * 10000 + BcdPair(low >> 8) * 100 + BcdPair(low);
  return hours * 3600000000LL + minutes * 60000000LL + seconds * 1000000LL + fraction;
}

std::string CsvCaptureFileName(std::string_view csvFilePath, bool addTimestamp, std::string_view stamp) {
  if (!addTimestamp) return std::string(csvFilePath);
  // The file name's own extension: a '.' in a folder name is not one.
  const std::size_t slash = csvFilePath.find_last_of('/');
  const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  const std::size_t dot = csvFilePath.find_last_of('.');
  // With "/a.b/run" the last dot is at 2 and the name starts at 5, so there is no extension and
  // stamp S gives "/a.b/run_S.csv". "run.txt" gives "run_S.txt".
  const bool hasExtension = dot != std::string_view::npos && dot >= nameStart;
  const std::string_view stem = hasExtension ? csvFilePath.substr(0, dot) : csvFilePath;
  const std::string_view extension = hasExtension ? csvFilePath.substr(dot) : std::string_view(".csv");
  std::string name(stem);
  name.append("_").append(stamp).append(extension);
  return name;
}

bool WriteCsvHeaderRow(std::FILE* stream, std::uint32_t mask) {
  std::string header;
  if (mask & kCsvFrameNumber) header += "ASCB Frame Number,";
  if (mask & kCsvIrigMicroseconds) header += "IRIG Day Microseconds,";
  if (mask & kCsvIrigTime) header += "IRIG Time,";
  for (std::int32_t i = 0; i < ChannelMap.Count(); ++i) {
    const DisplayRows rows = ShownDisplayRows(i);
    // An entry without display rows gets no columns at all, not even its name, so a row must leave
    // it out too.
    if (rows.count > 0) AppendHeaderEntry(header, mask, rows.count);
  }
  header += kLineEnd;
  return WriteAll(stream, header.data(), header.size());
}

void CsvCaptureState::Field(std::string_view text) {
  // Kept as an offset because the insert may move the buffer. The replacement then covers the new
  // text only and leaves the commas between earlier fields alone.
  const std::size_t at = row_.size();
  row_.insert(row_.end(), text.begin(), text.end());
  // A comma or line break inside a text would shift or split the columns.
  ReplaceCsvDelimiters(row_.data() + at, '_', text.size());
  row_.push_back(',');
}

void CsvCaptureState::StartRow(std::uint32_t frameNumber, std::uint64_t irig) {
  // Drops whatever an unfinished row left behind, while the buffer keeps its capacity.
  row_.clear();
  char text[64];
  // "%d", as the MAP listing writes the frame number.
  if (Has(kCsvFrameNumber)) {
    Field(std::string_view(text, WriteDecimal(text, static_cast<std::int32_t>(frameNumber)) - text));
  }
  if (Has(kCsvIrigMicroseconds)) Field(std::string_view(text, WriteDecimal(text, IrigMicrosecondsOfDay(irig)) - text));
  if (Has(kCsvIrigTime)) {
    // Each BCD digit is one hex digit, so printing in hex shows the decimal time without
    // conversion: 0x0123123045123456 becomes "123:12:30:45.123456".
    const auto high = static_cast<std::uint32_t>(irig >> 32);
    const auto low = static_cast<std::uint32_t>(irig);
    char* p = WriteHex(text, high >> 16, 3, true);
    *p++ = ':';
    p = WriteHex(p, (high >> 8) & 0xFF, 2, true);
    *p++ = ':';
    p = WriteHex(p, high & 0xFF, 2, true);
    *p++ = ':';
    p = WriteHex(p, low >> 24, 2, true);
    *p++ = '.';
    p = WriteHex(p, low & 0xFFFFFF, 6, true);
    Field(std::string_view(text, p - text));
  }
}

void CsvCaptureState::EntryHead(std::string_view name, std::string_view dataType, std::string_view units) {
  if (Has(kCsvParameterName)) Field(name);
  if (Has(kCsvDataType)) Field(dataType);
  if (Has(kCsvUnits)) Field(units);
}

void CsvCaptureState::Value(std::string_view text) {
  if (Has(kCsvParameterValue)) Field(text);
}

// Gives several value columns the same text. The count has to equal the entry's display rows in
// the header, or the later columns shift.
void CsvCaptureState::Values(std::string_view text, std::int32_t count) {
  for (std::int32_t k = 0; k < count; ++k) Value(text);
}

void CsvCaptureState::Status(std::string_view text) {
  if (Has(kCsvParameterStatus)) Field(text);
}

void CsvCaptureState::Group(std::string_view text) {
  if (Has(kCsvGroupStatus)) Field(text);
}

CsvCaptureState::MapShape CsvCaptureState::CurrentMapShape() { return {ChannelMap.Revision(), ChannelMap.Count()}; }

// The rows after a change of the channel map have the new map's columns, so they come under its header.
bool CsvCaptureState::HeaderFollowsMap() {
  const MapShape now = CurrentMapShape();
  if (now == headerMap_) return true;
  // Remembered before the write is tried: if the write fails the capture ends, and the next Begin
  // sets the shape afresh.
  headerMap_ = now;
  return !Has(kCsvHeaderRow) || WriteCsvHeaderRow(stream_, mask_);
}

void CsvCaptureState::FinishRow() {
  // Also reached after a failed write has ended the capture; the row is then dropped, and the next
  // StartRow clears it.
  if (!stream_) return;
  if (!HeaderFollowsMap()) {
    // errno is read straight after the failed write, before closing the file or logging can change
    // it.
    Fail(errno);
    return;
  }
  row_.insert(row_.end(), kLineEnd.begin(), kLineEnd.end());
  if (!WriteAll(stream_, row_.data(), row_.size())) Fail(errno);
  row_.clear();
}

void CsvCaptureState::Fail(int error) {
  const std::string fileName = fileName_;
  // Ending first clears the stream, so later FinishRow calls return early and the failure is
  // reported once.
  End();
  LogFailedWrite(fileName, error);
  UiDispatcher* ui = AppDispatcher();
  // Without a user-interface thread there is no one to tell beyond the run log.
  if (!ui) return;
  // The message is built now, since another capture may have replaced the file name by the time
  // the queue runs this.
  ui->Queue([message = FailedWriteMessage(fileName, error), this] {
    ShowError(message, "Corvexanth");
    if (OnCaptureEnded) OnCaptureEnded();
  });
}

void CsvCaptureState::Begin(std::FILE* stream, std::string fileName, std::uint32_t mask) {
  // Closes the stream of a capture still open, which would otherwise be lost when stream_ is
  // overwritten.
  End();
  stream_ = stream;
  fileName_ = std::move(fileName);
  mask_ = mask;
  // The start wrote the header of the map as it is now, under the same hold of the mutex.
  headerMap_ = CurrentMapShape();
  row_.reserve(kInitialRowBytes);
  RunControl.CsvCaptureActive = true;
}

// May be called with no capture open: the null check keeps a stream from being closed twice.
void CsvCaptureState::End() {
  RunControl.CsvCaptureActive = false;
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
}

CsvStartResult StartCsvCapture() {
  if (RunControl.CsvCaptureActive) return CsvStartResult::AlreadyRunning;
  // The dialog and the opening come before the mutex is taken, so the formatter is not held up
  // while the operator decides.
  const std::optional<std::string> fileName = ChooseCsvCaptureFile();
  if (!fileName) return CsvStartResult::Cancelled;
  int openError = 0;
  std::FILE* stream = OpenAppendStream(*fileName, openError);
  if (!stream) {
    RunLogWrite("\n%-25s Cannot open CSV file %s for writing: %s", LogTimeNow().text, fileName->c_str(),
                OpenErrorText(openError).c_str());
    ShowError("Cannot open CSV file for writing.", "Corvexanth");
    return CsvStartResult::OpenFailed;
  }
  // Every row goes to the file as one write, so a failure is seen at the row that met it.
  std::setvbuf(stream, nullptr, _IONBF, 0);
  // Read once, so that the header and the rows use the same columns even if the setting changes
  // meanwhile.
  const std::uint32_t mask = LastSettings.CsvFieldMask;
  int error = 0;
  {
    // Held across both the header and Begin, so that the map shape Begin records is the one the
    // header was written for.
    MutexLock lock("MappedParametersMutex", kMutexWait);
    if (!lock) {
      std::fclose(stream);
      return CsvStartResult::LockTimedOut;
    }
    if ((mask & kCsvHeaderRow) && !WriteCsvHeaderRow(stream, mask)) {
      // Saved at once, as releasing the mutex and closing the file may change errno.
      error = errno;
    } else {
      CsvCapture.Begin(stream, *fileName, mask);
    }
  }
  if (error == 0) return CsvStartResult::Started;
  // Begin was not reached, so the stream still belongs to this function. The mutex is already
  // released, and the error box does not block the formatter.
  std::fclose(stream);
  LogFailedWrite(*fileName, error);
  ShowError(FailedWriteMessage(*fileName, error), "Corvexanth");
  return CsvStartResult::WriteFailed;
}

bool StopCsvCapture() {
  MutexLock lock("MappedParametersMutex", kMutexWait);
  if (!lock) return false;
  // With no capture running this changes nothing, and the result is still true.
  CsvCapture.End();
  return true;
}

}  // namespace cvx
