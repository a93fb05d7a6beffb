// .xls workbooks: the "Workbook" stream of the compound file, read by this layer's own bounded readers
// (CompoundFile, then BiffWorkbook), so that no byte of a damaged file reaches a reader that trusts it.

#include <vector>

#include "platform/RegularFile.h"
#include "platform/db/BiffWorkbook.h"
#include "platform/db/CompoundFile.h"
#include "platform/db/Workbook.h"

namespace cvx {

namespace {

DbStatus Error(const std::string& path, const std::string& reason) {
  return DbStatus::Failure("Cannot read workbook \"" + path + "\": " + reason);
}

DbStatus ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
  int error = 0;
  if (!ReadRegularFile(path, kLargestWorkbookFile, bytes, error)) {
    return Error(path, OpenErrorText(error, kLargestWorkbookFile));
  }
  return DbStatus::Success();
}

}  // namespace

DbStatus ReadXlsWorkbook(const std::string& path, Workbook& workbook) {
  std::vector<std::uint8_t> file;
  if (auto status = ReadWholeFile(path, file); !status) return status;
  CompoundFile compound;
  if (auto status = compound.Open(file); !status) return Error(path, status.message);
  const auto entry = compound.FindStream("Workbook");
  if (!entry) {
    return Error(path, compound.FindStream("Book") ? "it is an Excel 5.0/95 workbook or older; only Excel 97-2003 "
                                                     "workbooks are read"
                                                   : "it holds no workbook stream");
  }
  std::vector<std::uint8_t> stream;
  if (auto status = compound.ReadStream(*entry, stream); !status) return Error(path, status.message);
  if (auto status = ReadBiffWorkbook(stream, workbook); !status) return Error(path, status.message);
  return DbStatus::Success();
}

}  // namespace cvx
