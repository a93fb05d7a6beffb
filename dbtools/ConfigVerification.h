// The ZEB Configuration Verifier window without Qt: what each display shows, what each showing, button
// and close does, and how a run's progress reaches the displays. Its window binds it to the controls.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "dbtools/ConfigVerifyThread.h"
#include "ui/WaitCursor.h"

namespace cvx {

enum class DisplayColour { Blue, Red };

struct ProgressBarState {
  int maximum = 100;
  int position = 0;
};

// The displays, by the window's control names.
struct ConfigVerificationView {
  std::string DBFileNameDisplay;
  std::string ConfigurationNameDisplay;
  std::string CFGFileNameDisplay;
  std::string ReportFileNameDisplay;
  std::string CSVReportFileNameDisplay;
  std::string CFGFileRecordsDisplay = "0";
  DisplayColour CFGFileRecordsColour = DisplayColour::Blue;
  ProgressBarState CFGLoadProgressBar;
  std::string DBParametersDisplay = "0";
  ProgressBarState ProgressBarLoadDB;
  ProgressBarState ProgressBarChecking;
  std::string DiscCountEdit;
  DisplayColour DiscCountColour = DisplayColour::Blue;
  bool DoneMessageShown = false;
  std::string ExitButtonCaption = "Exit";
  bool OpenReportButtonEnabled = false;
};

class ConfigVerificationLogic {
 public:
  ConfigVerificationLogic() = default;
  // A run still going is ended.
  ~ConfigVerificationLogic();
  ConfigVerificationLogic(const ConfigVerificationLogic&) = delete;
  ConfigVerificationLogic& operator=(const ConfigVerificationLogic&) = delete;

  const ConfigVerificationView& View() const { return view_; }
  // Called after every change of the view.
  std::function<void()> changed;
  // The time the report heads give.
  std::function<std::time_t()> clock = [] { return std::time(nullptr); };

  // Each showing: the main window's open database and configuration, the file asked for, one run started.
  void FormShow();
  // Ends a running check ("Abort"); the window closes in either case.
  void ExitButtonClick();
  void FormClose();
  void OpenReportButtonClick();

  bool Running() const { return running_; }
  // The run of the last showing, for what it read.
  const ConfigVerifyThread* Run() const { return thread_.get(); }

 private:
  void EndRun();
  // The displays of a run back to their start, the names of the files kept.
  void ResetRunDisplays();
  void Show(const VerifyProgress& progress);
  void Changed() {
    if (changed) changed();
  }

  ConfigVerificationView view_;
  std::unique_ptr<ConfigVerifyThread> thread_;
  std::shared_ptr<ConfigVerifyLink> link_;
  std::shared_ptr<const DbConnection> connection_;
  std::optional<WaitCursor> cursor_;
  bool running_ = false;
  bool done_ = false;
};

}  // namespace cvx
