// Fuzz target: an .xls file through the workbook reader (its compound file, then the workbook stream in
// it), then the cells a sheet window shows first. Input: the file.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/db/Workbook.h"
#include "tests/fuzz/WorkbookSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const cvx::fuzz::ScratchFolder folder("xls_workbook_fuzz");
  const std::string path = folder.File("workbook.xls");
  cvx::fuzz::WriteScratchFile(path, std::span<const std::uint8_t>(data, size));
  cvx::Workbook workbook;
  const cvx::DbStatus status = cvx::ReadXlsWorkbook(path, workbook);
  cvx::fuzz::CheckWorkbook(status, workbook);
  return 0;
}
