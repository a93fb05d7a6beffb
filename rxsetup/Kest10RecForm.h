// The "Kestrel-10 Multi-Stream Recording Control Form" window: any of ASCB, ARINC-429 and ARINC-717
// recorded with one command, and the recording state as the refresh writes it; logic in
// RecordingControlLogic.
#pragma once

#include <memory>

#include "engine/adapter/AdapterStatusRefresh.h"
#include "rxsetup/RecordingButtons.h"
#include "rxsetup/RecordingControlLogic.h"
#include "rxsetup/StatusControls.h"
#include "rxsetup/WindowParams.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace cvx {

class TKest10RecForm1 final : public AdapterWindowBase {
 public:
  TKest10RecForm1();
  ~TKest10RecForm1() override;

  void StartButtonClick();
  void StopButtonClick();
  void HelpButtonClick() { ShowRecordingHelp(); }
  void TypeHelpButtonClick() { ShowRecordTypeHelp(); }

  MultiStreamChoices Choices() const;
  bool StartEnabled() const;
  bool Running() const { return buttons_->Running(); }
  void ApplyStatusView(const AdapterStatusView& view) { statusControls_->Apply(view); }

  QCheckBox* AscbCheckBox = nullptr;
  QCheckBox* A429CheckBox = nullptr;
  QCheckBox* A717CheckBox = nullptr;
  QRadioButton* RawTypeRadioButton = nullptr;
  QRadioButton* DecTypeRadioButton = nullptr;
  QLabel* StatusPanel = nullptr;
  QPushButton* StartButton = nullptr;
  QPushButton* StopButton = nullptr;
  QPushButton* HelpButton = nullptr;
  QPushButton* TypeHelpButton = nullptr;

 private:
  QWidget* MakeRecordSelect();
  QWidget* MakeRecordType();
  QWidget* MakeRecordStatus();

  RecordingButtons* buttons_ = nullptr;
  std::unique_ptr<StatusControlMap> statusControls_;
};

extern TKest10RecForm1* Kest10RecForm1;
QWidget* CreateKest10RecForm1();

}  // namespace cvx
