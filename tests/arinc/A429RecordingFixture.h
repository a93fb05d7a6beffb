// ARINC-429 recordings and definitions workbooks for the tests, written by tools/fixtures/a429_recording.py,
// and a conversion run to its end as the window runs it.
#pragma once

#include <sys/wait.h>

#include <chrono>
#include <optional>
#include <string>

#include "arinc/A429RecConvLogic.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempBaseFolder.h"

namespace cvx::testing {

// Runs "a429_recording.py command" on the description; false when the builder failed.
inline bool RunA429Builder(const std::string& command, const std::string& descriptionJson,
                           const std::string& descriptionPath, const std::string& output) {
  WriteFileText(descriptionPath, descriptionJson);
  ChildProcess builder({kPython, SourcePath("tools/fixtures/a429_recording.py"), command, descriptionPath, output});
  int status = -1;
  return builder.Started() && builder.WaitExit(std::chrono::seconds(60), &status) && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// Writes the recording's segments into folder.
inline bool BuildA429Segments(const std::string& descriptionJson, const std::string& folder) {
  return RunA429Builder("segments", descriptionJson, folder + "/recording.json", folder);
}

// Writes a definitions workbook (.xls or .xlsx).
inline bool BuildA429Definitions(const std::string& descriptionJson, const std::string& path) {
  return RunA429Builder("definitions", descriptionJson, path + ".json", path);
}

// Start, then every step and the closing boxes; nothing when Start refused.
inline std::optional<A429ConversionOutcome> ConvertToEnd(const A429RecConvControls& controls, RegistryStore& store,
                                                         Dialogs& dialogs) {
  const auto run = StartA429Conversion(controls, store, dialogs);
  if (!run) return std::nullopt;
  while (run->Step()) {
  }
  run->Report();
  return run->Outcome();
}

}  // namespace cvx::testing
