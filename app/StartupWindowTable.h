// The windows the program makes at start, in their order of creation.
#pragma once

#include <span>

#include "ui/StartupWindows.h"

namespace cvx {

extern const std::span<const StartupWindow> kStartupWindowTable;

}  // namespace cvx
