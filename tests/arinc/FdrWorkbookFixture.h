// FDR workbooks for the tests, written by tools/fixtures/fdr_workbook.py from a JSON description.
#pragma once

#include <sys/wait.h>

#include <chrono>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempBaseFolder.h"

namespace cvx::testing {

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
