// A Dialogs service for tests: answers from a script and records every box and dialog shown.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Dialogs.h"

namespace cvx::testing {

struct ShownMessage {
  std::string text;
  std::string caption;
  DialogButtons buttons;
  DialogIcon icon;
};

class ScriptedDialogs final : public Dialogs {
 public:
  ScriptedDialogs() { SetAppDialogs(this); }
  ~ScriptedDialogs() override { SetAppDialogs(nullptr); }

  // Answers for the next boxes, in order; without one a box gets its first button.
  void AnswerNext(DialogResult result) { answers_.push_back(result); }
  // Answers for the next file dialogs (nothing = cancelled) and input queries.
  void ChooseFileNext(std::optional<std::string> path) { files_.push_back(std::move(path)); }
  void TypeNext(std::optional<std::string> text) { inputs_.push_back(std::move(text)); }

  DialogResult MessageBox(const std::string& text, const std::string& caption, DialogButtons buttons,
                          DialogIcon icon) override;
  bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;
  std::optional<std::string> OpenFile(const FileDialogRequest& request) override;
  std::optional<std::string> SaveFile(const FileDialogRequest& request) override;

  std::vector<ShownMessage> Messages() const;
  std::vector<FileDialogRequest> FileRequests() const;
  std::vector<std::string> Prompts() const;

 private:
  std::optional<std::string> NextFile(const FileDialogRequest& request);

  mutable std::mutex mutex_;
  std::deque<DialogResult> answers_;
  std::deque<std::optional<std::string>> files_;
  std::deque<std::optional<std::string>> inputs_;
  std::vector<ShownMessage> messages_;
  std::vector<FileDialogRequest> fileRequests_;
  std::vector<std::string> prompts_;
};

}  // namespace cvx::testing
