// .xls workbooks: the "Workbook" stream of the compound file, read by this layer's own bounded readers
// (CompoundFile, then BiffWorkbook), so that no byte of a damaged file reaches a reader that trusts it.

#include <fstream>
#include <vector>

#include "platform/db/BiffWorkbook.h"
#include "platform/db/CompoundFile.h"
#include "platform/db/Workbook.h"

namespace cvx {

namespace {

// No real workbook comes near this; a larger file is refused rather than read into memory.
constexpr std::streamoff kLargestFile = std::streamoff{256} << 20;

DbStatus Error(const std::string& path, const std::string& reason) {
  return DbStatus::Failure("Cannot read workbook \"" + path + "\": " + reason);
}

DbStatus ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  const std::streamoff size = file ? static_cast<std::streamoff>(file.tellg()) : -1;
  if (size < 0) return Error(path, "it cannot be read");
  if (size > kLargestFile) return Error(path, "it is larger than 256 MiB");
  bytes.resize(static_cast<std::size_t>(size));
  if (!file.seekg(0).read(reinterpret_cast<char*>(bytes.data()), size)) return Error(path, "it cannot be read");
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
