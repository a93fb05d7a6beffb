// The about box: the product picture, name, version and build stamp; shown modally from the About menu.
#pragma once

#include <QDialog>

namespace cvx {

class TAboutBox final : public QDialog {
 public:
  TAboutBox();
  ~TAboutBox() override;

  void AboutBoxOkBtnClick();
};

// The one about box, made at start and kept hidden until asked for.
extern TAboutBox* AboutBox;
QWidget* CreateAboutBox();

}  // namespace cvx
