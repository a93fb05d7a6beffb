// The "ASCB Corvexanth Transmission Configuration" window: the adapter to transmit through, Live or Playback,
// the recording and its start time, each bus's registry, configuration and NIC IDs, Start/Stop. Its logic is
// AscbTxConfigLogic; this class binds it to the controls. Made at its first use and hidden; Setup "ASCB-D Tx"
// and the tool bar's button show it (WindowCommands.openAscbTxConfig).
#pragma once

#include <QWidget>

#include "transmit/windows/AscbTxConfigLogic.h"
#include "ui/StartupWindows.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace cvx {

class TAscbTxConfigForm1 final : public QWidget {
 public:
  TAscbTxConfigForm1();
  // Ends the transmissions that still run.
  ~TAscbTxConfigForm1() override;

  AscbTxConfigLogic& Logic() { return logic_; }

  void FormShow();
  void StartButtonClick();
  // Closes the window; what runs goes on.
  void ExitButtonClick() { close(); }
  // The main window's close: the playback and both buses ended.
  void StopTransmission();

  QListWidget* ActiveKestrelListBox = nullptr;
  QRadioButton* LiveRadioButton = nullptr;
  QRadioButton* PlaybackRadioButton = nullptr;
  QPushButton* LiveHelpBitBtn = nullptr;
  QPushButton* PBHelpBitBtn = nullptr;
  QLineEdit* PBFileEdit = nullptr;
  QPushButton* PBFileChangeButton = nullptr;
  QLineEdit* IrigStartEdit = nullptr;
  QPushButton* ExtractIrigButton = nullptr;
  QPushButton* GetFirstBitBtn = nullptr;
  QLineEdit* Bus0RegEdit = nullptr;
  QPushButton* Bus0RegChangeButton = nullptr;
  QLineEdit* Bus0CfgEdit = nullptr;
  QPushButton* Bus0CfgChangeButton = nullptr;
  QLineEdit* Bus1RegEdit = nullptr;
  QPushButton* Bus1RegChangeButton = nullptr;
  QLineEdit* Bus1CfgEdit = nullptr;
  QPushButton* Bus1CfgChangeButton = nullptr;
  QCheckBox* Bus0TxEnable = nullptr;
  QCheckBox* Bus1TxEnable = nullptr;
  QGroupBox* Bus0NicIdsGroupBox = nullptr;
  QLineEdit* Bus0NicIdsEdit = nullptr;
  QPushButton* Bus0ExtractButton = nullptr;
  QGroupBox* Bus1NicIdsGroupBox = nullptr;
  QLineEdit* Bus1NicIdsEdit = nullptr;
  QPushButton* Bus1ExtractButton = nullptr;
  QCheckBox* WriteNicIdsCheckBox = nullptr;
  QPushButton* StartButton = nullptr;
  QPushButton* ExitButton = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* BuildAdapterAndMode();
  QWidget* BuildPlayback();
  QWidget* BuildLive();
  // One bus's controls, which the window handles alike.
  struct BusControls {
    QLineEdit* registry;
    QPushButton* registryChange;
    QLineEdit* config;
    QPushButton* configChange;
    QCheckBox* txEnable;
    QGroupBox* nicIdsGroup;
    QLineEdit* nicIds;
    QPushButton* extract;
  };
  BusControls Bus(int bus) const;
  QWidget* BuildBusNicIds(int bus);
  void ConnectControls();
  void ConnectBus(int bus);
  // What the logic holds into the controls, their enabled states and Start's caption.
  void ShowControls();
  // A handler of the logic, then the controls as it leaves them.
  template <typename Handler>
  void Run(Handler handler) {
    handler();
    ShowControls();
  }

  AscbTxConfigLogic logic_;
};

extern FirstUseWindow<TAscbTxConfigForm1> AscbTxConfigForm1;
// Setup, "ASCB-D Tx" and the close's stop of the transmission, put in at start: the first makes the
// window; the stop leaves a window not made alone.
void InstallAscbTxConfigCommands();
QWidget* CreateAscbTxConfigForm1();
// Modeless, or brought to the front when it already shows.
void ShowAscbTxConfigForm1();
// The main window's close, after the parameter transmit windows are freed.
void StopAscbTransmission();

}  // namespace cvx
