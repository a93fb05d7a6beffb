// The "ZEB Configuration Verifier" window: made at its first use, shown modeless from the Tools menu, one
// check per showing. ConfigVerificationLogic does the work; this class binds it to the controls.
#pragma once

#include <QDialog>

#include "dbtools/ConfigVerification.h"
#include "ui/StartupWindows.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace cvx {

class TConfigVerificationForm final : public QDialog {
 public:
  TConfigVerificationForm();
  ~TConfigVerificationForm() override;

  ConfigVerificationLogic& Logic() { return logic_; }

  void FormShow() { logic_.FormShow(); }
  void ExitButtonClick();
  void OpenReportButtonClick() { logic_.OpenReportButtonClick(); }

  QLineEdit* DBFileNameDisplay = nullptr;
  QLineEdit* ConfigurationNameDisplay = nullptr;
  QLineEdit* CFGFileNameDisplay = nullptr;
  QLineEdit* ReportFileNameDisplay = nullptr;
  QLineEdit* CSVReportFileNameDisplay = nullptr;
  QLineEdit* CFGFileRecordsDisplay = nullptr;
  QProgressBar* CFGLoadProgressBar = nullptr;
  QLineEdit* DBParametersDisplay = nullptr;
  QProgressBar* ProgressBarLoadDB = nullptr;
  QProgressBar* ProgressBarChecking = nullptr;
  QLineEdit* DiscCountEdit = nullptr;
  QLabel* DoneMessage = nullptr;
  QPushButton* ExitButton = nullptr;
  QPushButton* OpenReportButton = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void ShowView();

  ConfigVerificationLogic logic_;
};

// The one verifier window, made at its first use.
extern FirstUseWindow<TConfigVerificationForm> ConfigVerificationForm;
// Tools, "Open ZEB Configuration Verifier", put in at start: its first use makes the window.
void InstallConfigVerificationCommands();
QWidget* CreateConfigVerificationForm();

// Tools, "Open ZEB Configuration Verifier" (F8): shows the window, which starts a check; raises it when
// it is already up.
void OpenCFGChecker1Click();

}  // namespace cvx
