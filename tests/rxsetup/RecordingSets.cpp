#include "tests/rxsetup/RecordingSets.h"

#include <sys/wait.h>

#include <chrono>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempBaseFolder.h"

namespace cvx::testing {

bool WriteRecordingSet(const std::string& jobJson, const std::string& jobPath) {
  WriteFileText(jobPath, jobJson);
  ChildProcess writer({kPython, SourcePath("tools/fixtures/recording_writer.py"), "set", jobPath});
  int status = -1;
  return writer.WaitExit(std::chrono::minutes(2), &status) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace cvx::testing
