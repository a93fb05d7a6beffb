// Where the system keeps its files when the current directory does not say otherwise.
#pragma once

#include <string>

namespace cvx {

// The folder named by CORVEXANTH_HOME, else $HOME/CORVEXANTH (else ./CORVEXANTH without a home).
std::string DefaultBaseFolder();
// The process's current directory, or an empty text when it cannot be read.
std::string CurrentDirectory();

}  // namespace cvx
