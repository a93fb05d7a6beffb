// Writes a workbook package (.xlsx) from its parts, stored rather than deflated: for the tests and the
// fuzz target that need workbooks no spreadsheet writer would make.
#pragma once

#include <zip.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cvx::testing {

using XlsxPart = std::pair<std::string, std::string_view>;  // part name, bytes

// False when the package or one of its parts cannot be written.
inline bool WriteXlsxPackage(const std::string& path, const std::vector<XlsxPart>& parts) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (zip == nullptr) return false;
  bool written = true;
  for (const auto& [name, bytes] : parts) {
    written = written && zipOpenNewFileInZip64(zip, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0) == ZIP_OK;
    written = written && zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK;
    written = written && zipCloseFileInZip(zip) == ZIP_OK;
  }
  return zipClose(zip, nullptr) == ZIP_OK && written;
}

}  // namespace cvx::testing
