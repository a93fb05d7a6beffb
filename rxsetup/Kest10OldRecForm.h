// The "Kestrel-10 Removable Media Recording Control" window: one stream recorded at a time, for adapters
// without multi-stream recording; its logic is in RecordingControlLogic.
#pragma once

#include "rxsetup/RecordingButtons.h"
#include "rxsetup/RecordingControlLogic.h"
#include "rxsetup/WindowParams.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace cvx {

class TKest10OldRecForm1 final : public AdapterWindowBase {
 public:
  TKest10OldRecForm1();
  ~TKest10OldRecForm1() override;

  void StartButtonClick();
  void StopButtonClick();
  void RecSelectGroupClick();
  void AllLabelsCheckBoxClick() { ShowControlStates(); }
  // The refresh's choice of the stream the adapter records.
  void ShowRecordedStream(int item);

  SingleStreamChoices Choices() const;
  bool Running() const { return buttons_->Running(); }

  QGroupBox* RecSelectGroup = nullptr;
  QButtonGroup* RecSelectButtons = nullptr;
  QGroupBox* A429ChanGroup = nullptr;
  QButtonGroup* A429ChanButtons = nullptr;
  QGroupBox* A429SpeedGroup = nullptr;
  QButtonGroup* A429SpeedButtons = nullptr;
  QLineEdit* A429LabelEdit = nullptr;
  QLabel* OctalLabel = nullptr;
  QCheckBox* AllLabelsCheckBox = nullptr;
  QPushButton* StartButton = nullptr;
  QPushButton* StopButton = nullptr;

 private:
  QWidget* MakeA429Controls();
  void ShowControlStates();

  RecordingButtons* buttons_ = nullptr;
};

extern TKest10OldRecForm1* Kest10OldRecForm1;
QWidget* CreateKest10OldRecForm1();

}  // namespace cvx
