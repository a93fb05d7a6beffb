// When this program was built, as the main window's caption and the about box show it.
#pragma once

namespace cvx {

// "Feb 10 2020  20:33:26": the compiler's date, two blanks, its time.
const char* BuildStamp();

}  // namespace cvx
