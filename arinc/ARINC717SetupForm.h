// The "ARINC 717 Flight Data Recorder Configuration" window: adapter, port, words per sub-frame and FDR
// sheet, and Start/Stop of ARINC-717 reception; its logic is ARINC717SetupLogic, this class binds it.
#pragma once

#include <QDialog>

#include "arinc/ARINC717SetupLogic.h"

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace cvx {

class TARINC717SetupForm final : public QDialog, public A717SetupView {
 public:
  // Its parent is the main window when there is one, so that shown modally it holds only that window.
  TARINC717SetupForm();
  // FormDestroy: the receiver is withdrawn and destroyed with the window.
  ~TARINC717SetupForm() override;

  void FormShow();
  void BrowseButtonClick();
  void ConfigEditChange();
  void ConfigEditExit();
  void SheetComboBoxChange();
  void StartStopButtonClick();
  void CancelButtonClick() { close(); }
  void OpenDisplayButtonClick();
  // The display refresh's repaint step: the sub-frame count while a receiver exists.
  void ShowFrameCount();

  // A717SetupView.
  void ShowSetupState() override;
  void DeleteA717TreeNodes() override;

  ARINC717SetupLogic& Logic() { return logic_; }

  QListWidget* ActiveKestrelListBox = nullptr;
  QLineEdit* UdpPortEdit = nullptr;
  QGroupBox* SpeedGroupRX0 = nullptr;
  QButtonGroup* SpeedGroupRX0Buttons = nullptr;
  QLineEdit* ConfigEdit = nullptr;
  QPushButton* BrowseButton = nullptr;
  QComboBox* SheetComboBox = nullptr;
  QPushButton* StartStopButton = nullptr;
  QPushButton* CancelButton = nullptr;
  QPushButton* OpenDisplayButton = nullptr;
  QLabel* StatusPanel = nullptr;
  QLabel* FrameCntPanel = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* MakeAdapterList();
  QWidget* MakeSettings();
  QWidget* MakeWordRates(QWidget* parent);
  QLayout* MakeStatusAndButtons();
  QPushButton* MakeButton(const char* name, const QString& caption, void (TARINC717SetupForm::*click)());

  ARINC717SetupLogic logic_{*this};
};

// The one set-up window, made at start: modal from the Setup menu, modeless from the tool bar's button.
extern TARINC717SetupForm* ARINC717SetupForm;
QWidget* CreateARINC717SetupForm();
// ARINC717Click: modal; when the window already shows, it is raised instead.
void ShowARINC717SetupModal();
// ARINC717SetupButtonClick.
void ShowARINC717SetupModeless();
// The running receiver, or null when stopped or when there is no set-up window.
const ARINC717Class* ARINC717SetupReceiver();

}  // namespace cvx
