// The "Saved Sets" list as its callers use it (the hardware-set tool, the file update's sets): the names
// shown under a caption, and which one the operator chose. Qt-free.
#pragma once

#include <string>
#include <vector>

namespace cvx {

class SavedSetsPrompt {
 public:
  virtual ~SavedSetsPrompt() = default;
  // Shown modally with the names, none selected; the index of the name chosen by OK or a double click,
  // -1 after Cancel, the close box, or OK with none selected.
  virtual int ChooseSet(const std::string& caption, const std::vector<std::string>& names) = 0;
};

}  // namespace cvx
