// The ASCB-D parameter details box: the fields of a tree leaf in disabled, borderless edits and a Close
// button; made at start, filled and shown modally by the tree's right click.
#pragma once

#include <QDialog>
#include <array>

#include "ui/tree/AscbdParameterDetails.h"

class QLineEdit;

namespace cvx {

class TASCBParamForm final : public QDialog {
 public:
  TASCBParamForm();
  ~TASCBParamForm() override;

  void Fill(const AscbdParameterDetails& details);
  QString FieldText(AscbdDetailsField field) const;
  void ASCBParamCloseBtnClick();

 private:
  std::array<QLineEdit*, kAscbdDetailsFields> edits_{};
};

extern TASCBParamForm* ASCBParamForm;
QWidget* CreateASCBParamForm();

}  // namespace cvx
