// The message boxes, input query and file dialogs that the system shows, behind one service.
#pragma once

#include <optional>
#include <string>

namespace cvx {

enum class DialogButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class DialogIcon { None, Error, Warning, Information, Question };
enum class DialogResult { Ok, Cancel, Yes, No, Retry };

struct FileDialogRequest {
  std::string title;
  std::string initialFolder;
  std::string fileName;
  // "Caption|pattern|Caption|pattern", as the windows write it.
  std::string filter;
  int filterIndex = 1;
  std::string defaultExtension;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual DialogResult MessageBox(const std::string& text, const std::string& caption, DialogButtons buttons,
                                  DialogIcon icon) = 0;
  // True when confirmed; value holds the initial text and receives the typed one.
  virtual bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) = 0;
  // The chosen path, or nothing when cancelled.
  virtual std::optional<std::string> OpenFile(const FileDialogRequest& request) = 0;
  virtual std::optional<std::string> SaveFile(const FileDialogRequest& request) = 0;
};

// Used where no window system is up (before the application object, headless tools): each box is
// written to standard error and answered with its first button; input and file dialogs are cancelled.
class ConsoleDialogs final : public Dialogs {
 public:
  DialogResult MessageBox(const std::string& text, const std::string& caption, DialogButtons buttons,
                          DialogIcon icon) override;
  bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;
  std::optional<std::string> OpenFile(const FileDialogRequest& request) override;
  std::optional<std::string> SaveFile(const FileDialogRequest& request) override;
};

// The service every window and module shows its boxes through; ConsoleDialogs until another is installed.
Dialogs& AppDialogs();
// Installs a service (nullptr restores the console one); the caller keeps it alive while installed.
void SetAppDialogs(Dialogs* dialogs);

// Shorthand for the common error box with an OK button.
void ShowError(const std::string& text, const std::string& caption);

}  // namespace cvx
