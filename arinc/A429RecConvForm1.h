// The ARINC-429 recording conversion window: binds its controls to the conversion logic and drives a
// conversion from the event loop, so the progress bar repaints and the window can be closed to cancel.
#pragma once

#include <QDialog>
#include <QTimer>
#include <array>
#include <memory>

#include "arinc/A429RecConvLogic.h"
#include "ui/StartupWindows.h"

class QButtonGroup;
class QCheckBox;
class QGridLayout;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace cvx {

class TA429RecConvForm1 final : public QDialog {
 public:
  TA429RecConvForm1();
  ~TA429RecConvForm1() override;

  void StartButtonClick();
  void ExitButtonClick();
  void A429ChanRadioGroupClick();
  void PromptCheckBoxClick();
  void AddCheckBoxClick();
  void LoadSettings();
  void SaveSettings();
  bool Running() const { return run_ != nullptr; }

  // Every way of closing ends here (close box, Escape, Exit): a running conversion is cancelled first.
  void done(int result) override;

 private:
  void BuildControls();
  QWidget* BuildChannelGroup();
  QWidget* BuildEquipIdGroup();
  QWidget* BuildSegmentSizeGroup();
  QLineEdit* AddFileRow(QGridLayout* grid, int row, const QString& caption, const char* editName,
                        const char* buttonName, void (TA429RecConvForm1::*browse)());
  void ConfigBrowseButtonClick();
  void InputBrowseButtonClick();
  void OutputBrowseButtonClick();
  void Browse(QLineEdit* edit, const FileDialogRequest& request, bool save);
  A429RecConvControls Controls() const;
  void ShowControls(const A429RecConvControls& controls);
  void ShowRunning(bool running);
  void RunStep();
  void EndRun();

  QButtonGroup* A429ChanRadioGroup = nullptr;
  std::array<QLineEdit*, 4> EquipIdEdits{};
  QCheckBox* PromptCheckBox = nullptr;
  QCheckBox* AddCheckBox = nullptr;
  QButtonGroup* MaxSegSizeRadioGroup = nullptr;
  QLineEdit* MaxSegSizeEdit = nullptr;
  QLineEdit* ConfigFileEdit = nullptr;
  QLineEdit* InputFileEdit = nullptr;
  QLineEdit* OutputFileEdit = nullptr;
  QPushButton* StartButton = nullptr;
  QPushButton* ExitButton = nullptr;
  QProgressBar* ProgressBar1 = nullptr;

  std::unique_ptr<A429ConversionRun> run_;
  QTimer stepTimer_;
};

// The one conversion window, made at its first use and shown modally from the Tools menu.
extern FirstUseWindow<TA429RecConvForm1> A429RecConvForm1;
// Tools, "Open ARINC-429 Recording Conversion Tool", put in at start: its first use makes the window.
void InstallA429RecConvCommands();
QWidget* CreateA429RecConvForm1();

}  // namespace cvx
