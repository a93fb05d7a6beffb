// The dbtools windows under test: an offscreen application object made before any window, for the
// lifetime of one test.
#pragma once

#include "tests/platform/qt/QtTestSupport.h"

namespace cvx::testing {

class OffscreenWindows {
 protected:
  OffscreenWindows() = default;

 private:
  QtTestApplication application_;
};

}  // namespace cvx::testing
