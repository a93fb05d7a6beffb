// The "Kestrel-10 Update Form": the ten file slots of an adapter update in their three panels, the
// progress bar of a transfer, and the "Set" and "Options" menus; shown modally by "KS10 Update". Its
// logic is Kest10UpdateLogic.
#pragma once

#include <QDialog>
#include <array>

#include "rxsetup/Kest10UpdateLogic.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace cvx {

class TKest10UpdateForm1 final : public QDialog, private UpdateFormView {
 public:
  TKest10UpdateForm1();
  ~TKest10UpdateForm1() override;

  void FormShow();
  void ClearButtonClick();
  void OkButtonClick();
  void SlotButtonClick(UpdateSlot slot);
  // A "Set" menu command on the slots as the controls show them.
  void RunSetCommand(void (Kest10UpdateLogic::*command)());
  int GetSystemConfigFile(std::uint32_t address) { return logic_.GetSystemConfigFile(address); }

  QLineEdit* Edit(UpdateSlot slot) const { return edits_[static_cast<std::size_t>(slot)]; }
  QPushButton* ChangeButton(UpdateSlot slot) const { return buttons_[static_cast<std::size_t>(slot)]; }
  QCheckBox* CheckBox(UpdateSlot slot) const { return boxes_[static_cast<std::size_t>(slot)]; }

  QProgressBar* ProgressBar1 = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;
  QPushButton* ClearButton = nullptr;
  QAction* SaveSet1 = nullptr;
  QAction* UpdateSet1 = nullptr;
  QAction* LoadSet1 = nullptr;
  QAction* LoadLastSet1 = nullptr;
  QAction* DeleteSet1 = nullptr;
  QAction* ClearAllSets1 = nullptr;
  QAction* SkipKS10ResetafterUpdate1 = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QGroupBox* MakePanel(const QString& caption, std::initializer_list<UpdateSlot> members);
  void MakeMenus();
  void TakeControls();
  void ShowSlots();

  void BeginTransfer(int count, int position) override;
  void ShowProgress(int position) override;
  void EndTransfer() override;
  void CloseForm() override;

  // The "Saved Sets" dialog, made at start after this window.
  class SavedSetsDialog final : public SavedSetsPrompt {
   public:
    int ChooseSet(const std::string& caption, const std::vector<std::string>& names) override;
  };

  SavedSetsDialog savedSets_;
  Kest10UpdateLogic logic_{savedSets_};
  std::array<QLineEdit*, kUpdateSlotCount> edits_{};
  std::array<QPushButton*, kUpdateSlotCount> buttons_{};
  std::array<QCheckBox*, kUpdateSlotCount> boxes_{};
};

extern TKest10UpdateForm1* Kest10UpdateForm1;
QWidget* CreateKest10UpdateForm1();

}  // namespace cvx
