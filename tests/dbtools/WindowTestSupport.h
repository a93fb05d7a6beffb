// The dbtools windows under test: an offscreen application object made before any window, for the
// lifetime of one test.
#pragma once

#include <cstdlib>

#include "tests/platform/qt/QtTestSupport.h"

namespace cvx::testing {

class OffscreenWindows {
 protected:
  OffscreenWindows() = default;

 private:
  // Set before the application object reads it; a value the environment gives is kept.
  struct OffscreenPlatform {
    OffscreenPlatform() { ::setenv("QT_QPA_PLATFORM", "offscreen", 0); }
  } platform_;
  QtTestApplication application_;
};

}  // namespace cvx::testing
