#include "ui/StartupWindows.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>

namespace cvx {

namespace {

StartupWindowSet* liveSet = nullptr;

}  // namespace

StartupWindowSet::StartupWindowSet(std::span<const StartupWindow> table) : table_(table), made_(table.size()) {
  windows_.reserve(table.size());
  liveSet = this;
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i].installCommands) {
      table[i].installCommands();
    } else {
      Make(i);
    }
  }
}

StartupWindowSet::~StartupWindowSet() {
  if (liveSet == this) liveSet = nullptr;
  while (!windows_.empty()) windows_.pop_back();
}

// Marked made before its constructor runs, so that a constructor reading its own pointer does not make
// the window again.
void StartupWindowSet::Make(std::size_t index) {
  made_[index] = true;
  windows_.emplace_back(table_[index].create());
}

void StartupWindowSet::MakeOnFirstUse(QWidget* (*create)()) {
  // The thread is asked first: only the user-interface thread reads or writes the live set.
  const QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr || QThread::currentThread() != application->thread() || liveSet == nullptr) return;
  const std::span<const StartupWindow> table = liveSet->table_;
  const auto waiting = std::find_if(table.begin(), table.end(),
                                    [create](const StartupWindow& window) { return window.create == create; });
  const auto index = static_cast<std::size_t>(waiting - table.begin());
  if (waiting != table.end() && !liveSet->made_[index]) liveSet->Make(index);
}

}  // namespace cvx
