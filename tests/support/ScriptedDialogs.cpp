#include "tests/support/ScriptedDialogs.h"

namespace cvx::testing {

DialogResult ScriptedDialogs::MessageBox(const std::string& text, const std::string& caption,
                                         DialogButtons buttons, DialogIcon icon) {
  std::lock_guard lock(mutex_);
  messages_.push_back({text, caption, buttons, icon});
  if (!answers_.empty()) {
    const DialogResult answer = answers_.front();
    answers_.pop_front();
    return answer;
  }
  switch (buttons) {
    case DialogButtons::YesNo:
    case DialogButtons::YesNoCancel: return DialogResult::Yes;
    case DialogButtons::RetryCancel: return DialogResult::Retry;
    default: return DialogResult::Ok;
  }
}

bool ScriptedDialogs::InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  std::lock_guard lock(mutex_);
  prompts_.push_back(caption + ": " + prompt);
  if (inputs_.empty()) return false;
  auto typed = inputs_.front();
  inputs_.pop_front();
  if (!typed) return false;
  value = *typed;
  return true;
}

std::optional<std::string> ScriptedDialogs::NextFile(const FileDialogRequest& request) {
  std::lock_guard lock(mutex_);
  fileRequests_.push_back(request);
  if (files_.empty()) return std::nullopt;
  auto path = files_.front();
  files_.pop_front();
  return path;
}

std::optional<std::string> ScriptedDialogs::OpenFile(const FileDialogRequest& request) { return NextFile(request); }
std::optional<std::string> ScriptedDialogs::SaveFile(const FileDialogRequest& request) { return NextFile(request); }

std::vector<ShownMessage> ScriptedDialogs::Messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

std::vector<FileDialogRequest> ScriptedDialogs::FileRequests() const {
  std::lock_guard lock(mutex_);
  return fileRequests_;
}

std::vector<std::string> ScriptedDialogs::Prompts() const {
  std::lock_guard lock(mutex_);
  return prompts_;
}

}  // namespace cvx::testing
