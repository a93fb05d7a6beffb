// Fuzz target: an .xlsx workbook through the workbook reader, then the cells a sheet window shows first.
// Zip packages carry a checksum of every part, so mutated package bytes would mostly stop at the zip
// layer; the input is the package's parts instead, and the target packs them into a zip before each read.
// Input: parts, each a name, LF and the part's bytes, ended by a NUL (the last one by the input's end).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Workbook.h"
#include "tests/fuzz/WorkbookSupport.h"
#include "tests/platform/db/XlsxPackage.h"

namespace {

using namespace cvx;
using fuzz::Require;

// The parts of the input: each a name, LF and its bytes; a piece without a name is no part.
std::vector<testing::XlsxPart> Parts(std::string_view input) {
  std::vector<testing::XlsxPart> parts;
  while (!input.empty()) {
    const std::size_t end = input.find('\0');
    const std::string_view piece = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    const std::size_t lineEnd = piece.find('\n');
    if (lineEnd == 0 || lineEnd == std::string_view::npos) continue;
    parts.emplace_back(std::string(piece.substr(0, lineEnd)), piece.substr(lineEnd + 1));
  }
  return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::ScratchFolder folder("xlsx_workbook_fuzz");
  const std::string path = folder.File("workbook.xlsx");
  // Stored, not deflated: the package is packed and unpacked once per input.
  Require(testing::WriteXlsxPackage(path, Parts(std::string_view(reinterpret_cast<const char*>(data), size))),
          "the package can be written");
  Workbook workbook;
  const DbStatus status = ReadXlsxWorkbook(path, workbook);
  fuzz::CheckWorkbook(status, workbook);
  return 0;
}
