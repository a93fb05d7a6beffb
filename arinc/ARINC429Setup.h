// The "ARINC-429 SETUP" window: the selected adapter's receive and transmit channel settings, edited and
// applied; its logic is ARINC429SetupLogic, this class only binds it to the controls.
#pragma once

#include <QDialog>
#include <array>

#include "arinc/ARINC429SetupLogic.h"
#include "ui/StartupWindows.h"

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace cvx {

class TARINC429Setup final : public QDialog {
 public:
  TARINC429Setup();
  ~TARINC429Setup() override;

  void OnFormShow();
  void UseKestrel10DblClick();
  void ApplyRxButtonClick();
  void ApplyTxButtonClick();
  void EXITClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  struct RxControls {
    QCheckBox* active;
    QButtonGroup* speed;
    QLineEdit* rate;
  };
  struct TxControls {
    QCheckBox* active;
    QButtonGroup* speed;
    QButtonGroup* parity;
    QLineEdit* rate;
    QLineEdit* wordGap;
  };

  QWidget* MakeRxChannel(int n);
  QWidget* MakeTxChannel(int t);
  QWidget* MakeAdapterList();
  QWidget* MakeButtons();
  void ShowControls();
  A429SetupControls TypedControls() const;

  ARINC429SetupLogic logic_;
  std::array<RxControls, kA429RxChannels> rx_{};
  std::array<TxControls, kA429TxChannels> tx_{};
  QListWidget* adapters_ = nullptr;
};

// The one set-up window, made at its first use and shown modally from the Setup menu.
extern FirstUseWindow<TARINC429Setup> ARINC429Setup;
// Setup, "ARINC-429", put in at start: its first use makes the window.
void InstallARINC429SetupCommands();
QWidget* CreateARINC429Setup();

}  // namespace cvx
