// The "Kestrel-10 Playback Control" window: a recording on the selected adapter's media card played back
// from an IRIG time, stopped, or the adapter switched back to live mode; its entries are kept for the next
// showing. Modeless, opened by "Playback Control"; its logic is PlaybackControlLogic.
#pragma once

#include <QComboBox>
#include <functional>

#include "rxsetup/PlaybackControlLogic.h"
#include "rxsetup/WindowParams.h"

class QButtonGroup;
class QLineEdit;
class QPushButton;

namespace cvx {

// The editable file box, which has its list filled each time it drops down.
class PlaybackFileComboBox final : public QComboBox {
 public:
  PlaybackFileComboBox(QWidget* parent, std::function<void()> dropDown);
  void showPopup() override;

 private:
  std::function<void()> dropDown_;
};

class TKest10PlaybackForm1 final : public AdapterWindowBase {
 public:
  TKest10PlaybackForm1();
  ~TKest10PlaybackForm1() override;

  void FormShow();
  void FormClose();
  void StartButtonClick();
  void StopButtonClick() { logic_.StopButtonClick(); }
  void LiveModeButtonClick() { logic_.LiveModeButtonClick(); }
  void PlaybackFileComboBox1DropDown();
  void PlaybackFileComboBox1Change();

  QLineEdit* IrigEdit = nullptr;
  QButtonGroup* FileTypeRadioGroup = nullptr;
  PlaybackFileComboBox* PlaybackFileComboBox1 = nullptr;
  QPushButton* LiveModeButton = nullptr;
  QPushButton* StartButton = nullptr;
  QPushButton* StopButton = nullptr;
  QPushButton* ExitButton = nullptr;
  QPushButton* TypeHelpBitBtn = nullptr;
  QPushButton* FileHelpButton = nullptr;
  QPushButton* LiveModeHelpButton = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  PlaybackEntries Entries() const;
  void ShowEntries(const PlaybackEntries& entries);

  PlaybackControlLogic logic_;
};

extern TKest10PlaybackForm1* Kest10PlaybackForm1;
QWidget* CreateKest10PlaybackForm1();

}  // namespace cvx
