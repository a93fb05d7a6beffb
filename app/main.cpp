// The program's entry.
#include "app/StartupWindowTable.h"
#include "ui/ProgramStart.h"

int main(int argc, char** argv) { return cvx::WinMain(argc, argv, cvx::kStartupWindowTable); }
