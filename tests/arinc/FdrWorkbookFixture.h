// FDR workbooks for the tests, written by tools/fixtures/fdr_workbook.py from a JSON description, and the
// shared frame-layout workbooks.
#pragma once

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempBaseFolder.h"

namespace cvx::testing {

// The sheet the end-to-end reception tests load: parameters in words every sub-frame length holds, a
// row at word 8192 only the longest takes, and two rows the rules refuse.
inline constexpr const char* kReceptionFdrWorkbook = R"({"sheets": [{"name": "FDR", "rows": [
  [2, "all", 1, 12, "ALT", 0, "int", 0.5, "AIR", "FDR", "ft"],
  [10, "all", 1, 8, "N1", 1, "uint", 0.25, "ENGINE", "FDR", "%RPM"],
  [11, "all", 1, 4, "N1", 0, "uint", 0.25, "ENGINE", "FDR", "%RPM"],
  [12, 1, 1, 12, "EGT", 0, "bcd", null, "ENGINE", "FDR"],
  [64, 2, 1, 16, "FLAP", 0, "binary", 1, "", ""],
  [8192, 3, 1, 12, "HI", 0, "uint", 1, "ENGINE", "FDR"],
  [20, "x", 1, 8, "BAD_SF", 0, "uint"],
  [21, 1, 0, 8, "BAD_BIT", 0, "uint"]]}]})";

// The four copies of the shared frame-layout workbook (two writers, two formats), named for test names.
inline constexpr const char* kFrameLayoutCopies[] = {"openpyxl-xlwt/frame-layout.xls", "openpyxl-xlwt/frame-layout.xlsx",
                                                     "libreoffice/frame-layout.xls", "libreoffice/frame-layout.xlsx"};
inline std::string FrameLayoutTestName(const ::testing::TestParamInfo<const char*>& info) {
  std::string name = info.param;
  for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

// Writes the workbook at path (.xls or .xlsx); false when the builder failed.
inline bool BuildFdrWorkbook(const std::string& descriptionJson, const std::string& path) {
  const std::string description = path + ".json";
  WriteFileText(description, descriptionJson);
  ChildProcess builder({kPython, SourcePath("tools/fixtures/fdr_workbook.py"), description, path});
  int status = -1;
  return builder.Started() && builder.WaitExit(std::chrono::seconds(60), &status) && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

}  // namespace cvx::testing
