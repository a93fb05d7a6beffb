// The program's entry.
#include "app/StartupWindowTable.h"
#include "app/Subsystems.h"
#include "ui/main/ProgramStart.h"

int main(int argc, char** argv) {
  // Comes first, so that WinMain starts with the subsystems' entries in place.
  cvx::InstallSubsystems();
  return cvx::WinMain(argc, argv, cvx::kStartupWindowTable);
}
