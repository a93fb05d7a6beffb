// The demo's base folder as the receive set-up tests start from it, made by its own builder, and the
// texts of the boxes a test was shown.
#pragma once

#include <string>
#include <vector>

#include "tests/support/ScriptedDialogs.h"

namespace cvx::testing {

// tools/fixtures/demo.py into base (which must not exist yet), with a recording of three seconds.
bool MakeDemoWorkspace(const std::string& base);

std::vector<std::string> ShownTexts(const ScriptedDialogs& dialogs);

}  // namespace cvx::testing
