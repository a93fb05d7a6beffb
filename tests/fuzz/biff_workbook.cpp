// Fuzz target: an .xls workbook stream (the compound file's "Workbook" stream) through the BIFF8 reader,
// then the cells a sheet window shows first. Input: the stream.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/db/BiffWorkbook.h"
#include "tests/fuzz/WorkbookSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  cvx::Workbook workbook;
  const cvx::DbStatus status = cvx::ReadBiffWorkbook(std::span<const std::uint8_t>(data, size), workbook);
  cvx::fuzz::CheckWorkbook(status, workbook);
  return 0;
}
