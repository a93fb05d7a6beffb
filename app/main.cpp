// The program's entry: folders, the run-log banner, priority, then the windows.
#include <string>

#include "engine/FolderTree.h"
#include "engine/RunLog.h"
#include "platform/WorkerThread.h"

namespace {

void WriteRunLogBanner() {
  const std::string rule(73, '=');
  const char* r = rule.c_str();
  cvx::RunLogWrite("\n\n\n%s\n%s\n%s\n\n\n%-25s Corvexanth Software ENTRY\n%s\n%s\n%s", r, r, r,
                   cvx::LogTimeNow().text, r, r, r);
}

}  // namespace

int main() {
  cvx::CreateFolderTree();
  WriteRunLogBanner();
  if (!cvx::RaiseProcessPriority()) {
    cvx::RunLogWrite("\n%-25s Process priority could not be raised; running at normal priority",
                     cvx::LogTimeNow().text);
  }
  return 0;
}
