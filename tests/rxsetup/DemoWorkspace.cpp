#include "tests/rxsetup/DemoWorkspace.h"

#include <sys/wait.h>

#include <chrono>

#include "tests/support/ChildProcess.h"

namespace cvx::testing {

bool MakeDemoWorkspace(const std::string& base) {
  ChildProcess demo({kPython, SourcePath("tools/fixtures/demo.py"), base, "--settings-tool", CORVEXANTH_SETTINGS_TOOL,
                     "--recording-seconds", "3"});
  int status = -1;
  return demo.WaitExit(std::chrono::minutes(1), &status) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> ShownTexts(const ScriptedDialogs& dialogs) {
  std::vector<std::string> texts;
  for (const ShownMessage& message : dialogs.Messages()) texts.push_back(message.text);
  return texts;
}

}  // namespace cvx::testing
