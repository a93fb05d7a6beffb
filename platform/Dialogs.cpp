#include "platform/Dialogs.h"

#include <atomic>
#include <cstdio>

namespace cvx {

namespace {
ConsoleDialogs consoleDialogs;
std::atomic<Dialogs*> appDialogs{nullptr};

DialogResult FirstButton(DialogButtons buttons) {
  switch (buttons) {
    case DialogButtons::Ok:
    case DialogButtons::OkCancel: return DialogResult::Ok;
    case DialogButtons::YesNo:
    case DialogButtons::YesNoCancel: return DialogResult::Yes;
    case DialogButtons::RetryCancel: return DialogResult::Retry;
  }
  return DialogResult::Ok;
}
}  // namespace

DialogResult ConsoleDialogs::MessageBox(const std::string& text, const std::string& caption,
                                        DialogButtons buttons, DialogIcon) {
  std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
  return FirstButton(buttons);
}

bool ConsoleDialogs::InputQuery(const std::string&, const std::string&, std::string&) { return false; }
std::optional<std::string> ConsoleDialogs::OpenFile(const FileDialogRequest&) { return std::nullopt; }
std::optional<std::string> ConsoleDialogs::SaveFile(const FileDialogRequest&) { return std::nullopt; }

Dialogs& AppDialogs() {
  Dialogs* dialogs = appDialogs.load();
  return dialogs ? *dialogs : consoleDialogs;
}

void SetAppDialogs(Dialogs* dialogs) { appDialogs.store(dialogs); }

void ShowError(const std::string& text, const std::string& caption) {
  AppDialogs().MessageBox(text, caption, DialogButtons::Ok, DialogIcon::Error);
}

}  // namespace cvx
