// The "Kestrel-10 Status and Control " window: the live adapters, the selected one's status as the
// refresh writes it, and the entry to the other adapter windows; its logic is Kestrel10Logic.
#pragma once

#include <memory>

#include "engine/adapter/AdapterStatusRefresh.h"
#include "rxsetup/Kestrel10Logic.h"
#include "rxsetup/StatusControls.h"
#include "rxsetup/WindowParams.h"

class QLineEdit;
class QListWidget;
class QPushButton;

namespace cvx {

class TKestrel10 final : public AdapterWindowBase {
 public:
  TKestrel10();
  ~TKestrel10() override;

  void KestrelFormCreate();
  void OnDoubleListBoxClick();
  void ASCB0_switchChange() { logic_.ASCB0_switchChange(); }
  void ASCB1_switchChange() { logic_.ASCB1_switchChange(); }
  void ProgramButtonClick();
  void RecCtlButtonClick();
  void PlaybackButtonClick();
  void GetSysCfgButtonClick();
  void ReformatButtonClick();
  void OpenRecInfoButtonClick();
  void SetFromPCButtonClick() { logic_.SetFromPCButtonClick(); }

  void ApplyStatusView(const AdapterStatusView& view) { statusControls_->Apply(view); }

  QListWidget* ActiveKestrelListBox = nullptr;
  QLineEdit* ASCB0_switch = nullptr;
  QLineEdit* ASCB1_switch = nullptr;
  QPushButton* ProgramButton = nullptr;
  QPushButton* OpenRecInfoButton = nullptr;
  QPushButton* RecCtlButton = nullptr;
  QPushButton* PlaybackButton = nullptr;
  QPushButton* GetSysCfgButton = nullptr;
  QPushButton* ReformatButton = nullptr;
  QPushButton* SetFromPCButton = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* MakeBusGroup(const QString& caption, int bus);
  QWidget* MakeTimeAndVersions();
  QWidget* MakeAdapterList();
  QWidget* MakeCounters();
  QWidget* MakeRecordingIndicator();
  QWidget* MakeRegistries();
  QWidget* MakeDiscreteInputs();
  QWidget* MakeTransmission();
  QWidget* MakeRecordingMedia();
  QLayout* MakeButtons();

  Kestrel10Logic logic_;
  std::unique_ptr<StatusControlMap> statusControls_;
};

// The one status and control window, made at start and shown by the main window's "Kestrel" button.
extern TKestrel10* Kestrel10;
QWidget* CreateKestrel10();
// What the main window's Kestrel_Control button does.
void ShowKestrel10();

}  // namespace cvx
