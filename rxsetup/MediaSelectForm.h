// "Media Select Form": which card an adapter whose software does not report it has, asked before the
// media format. The choice stays for the next showing; Cancel leaves none.
#pragma once

#include <QDialog>

class QButtonGroup;
class QPushButton;

namespace cvx {

class TMediaSelectForm1 final : public QDialog {
 public:
  TMediaSelectForm1();
  ~TMediaSelectForm1() override;

  // Shown modally, centred on owner: 0 microSD, 1 CompactFlash, -1 no choice.
  int ChooseMediaType(const QWidget& owner);
  int ItemIndex() const;

  void OkButtonClick() { accept(); }
  void CancelButtonClick();

  QButtonGroup* MediaSelectRadioGroup = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;
};

extern TMediaSelectForm1* MediaSelectForm1;
QWidget* CreateMediaSelectForm1();

}  // namespace cvx
