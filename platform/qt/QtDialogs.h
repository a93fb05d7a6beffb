// The dialogs service on real Qt message boxes, input box and file dialogs.
#pragma once

#include <QString>
#include <string>

#include "platform/Dialogs.h"

namespace cvx {

// Installs itself as the process's dialogs service for its lifetime. A box asked for on a worker thread
// is shown by the UI thread through the UI dispatcher.
class QtDialogs final : public Dialogs {
 public:
  QtDialogs();
  ~QtDialogs() override;

  DialogResult MessageBox(const std::string& text, const std::string& caption, DialogButtons buttons,
                          DialogIcon icon) override;
  bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;
  std::optional<std::string> OpenFile(const FileDialogRequest& request) override;
  std::optional<std::string> SaveFile(const FileDialogRequest& request) override;
};

// "MAP Files|*.map|All Files|*" as a Qt name filter list: "MAP Files (*.map);;All Files (*)"; patterns
// joined by ';' become one filter with blanks between them.
QString QtFileFilter(const std::string& filter);

// Text of the system's own 8-bit strings for display: UTF-8 where it is valid (paths), else Latin-1.
QString DisplayText(const std::string& text);

}  // namespace cvx
