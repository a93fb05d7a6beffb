// The scripted dialogs service with a probe run as each box comes, for tests that look at what holds
// while a box shows; installed in the script's place while it lives.
#pragma once

#include <functional>
#include <utility>

#include "tests/support/ScriptedDialogs.h"

namespace cvx::testing {

class BoxProbeDialogs final : public Dialogs {
 public:
  BoxProbeDialogs(ScriptedDialogs& script, std::function<void()> probe)
      : script_(script), probe_(std::move(probe)) {
    SetAppDialogs(this);
  }
  ~BoxProbeDialogs() override { SetAppDialogs(&script_); }

  DialogResult MessageBox(const std::string& text, const std::string& caption, DialogButtons buttons,
                          DialogIcon icon) override {
    probe_();
    return script_.MessageBox(text, caption, buttons, icon);
  }
  bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override {
    return script_.InputQuery(caption, prompt, value);
  }
  std::optional<std::string> OpenFile(const FileDialogRequest& request) override { return script_.OpenFile(request); }
  std::optional<std::string> SaveFile(const FileDialogRequest& request) override { return script_.SaveFile(request); }

 private:
  ScriptedDialogs& script_;
  std::function<void()> probe_;
};

}  // namespace cvx::testing
