// "Saved Sets": the modal list from which a saved set is chosen, for the hardware-set tool and the
// adapter's file update. OK or a double click takes the selected line; Cancel, the close box and Escape
// take none.
#pragma once

#include <QDialog>

#include "rxsetup/SavedSetsPrompt.h"

class QListWidget;
class QPushButton;

namespace cvx {

class TKest10SetSelectForm1 final : public QDialog, public SavedSetsPrompt {
 public:
  TKest10SetSelectForm1();
  ~TKest10SetSelectForm1() override;

  int ChooseSet(const std::string& caption, const std::vector<std::string>& names) override;

  // What the list's item index is once the dialog closed: -1 when nothing was chosen.
  int ItemIndex() const { return itemIndex_; }

  void FormShow();
  void SetListBox1Click();
  void OkButtonClick();
  void CancelButtonClick();
  // The close box and Escape.
  void reject() override;

  QListWidget* SetListBox1 = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  int itemIndex_ = -1;
};

extern TKest10SetSelectForm1* Kest10SetSelectForm1;
QWidget* CreateKest10SetSelectForm1();

}  // namespace cvx
