/*
 * Asks in a modal dialog which kind of card is to be reformatted. The answer is the id of the
 * checked radio button, read once the dialog has closed, so Cancel reports no choice by clearing
 * the check. The form remembers the choice only through its buttons, which nothing resets before
 * the next showing.
 */
#include "rxsetup/MediaSelectForm.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "rxsetup/WindowControls.h"

namespace cvx {

TMediaSelectForm1* MediaSelectForm1 = nullptr;

QWidget* CreateMediaSelectForm1() {
  MediaSelectForm1 = new TMediaSelectForm1();
  return MediaSelectForm1;
}

TMediaSelectForm1::TMediaSelectForm1() {
  setObjectName(QStringLiteral("MediaSelectForm1"));
  setWindowTitle(QStringLiteral("Media Select Form"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(MakeRadioGroup(this, "MediaSelectRadioGroup", QStringLiteral("Select Media Type to Reformat"),
                                   {QStringLiteral("microSD"), QStringLiteral("compactFlash")}, MediaSelectRadioGroup));
  CheckRadio(MediaSelectRadioGroup, 0);
  layout->addLayout(MakeOkCancelRow(this, OkButton, CancelButton));
  OkButton->setDefault(true);
  connect(OkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
}

TMediaSelectForm1::~TMediaSelectForm1() {
  // Only the form the global points to clears it, so destroying another instance leaves the
  // pointer intact.
  if (MediaSelectForm1 == this) MediaSelectForm1 = nullptr;
}

int TMediaSelectForm1::ChooseMediaType(const QWidget& owner) {
  CentreOn(*this, owner);
  exec();
  return ItemIndex();
}

// checkedId gives -1 when no button is checked, which is the caller's "no choice".
int TMediaSelectForm1::ItemIndex() const { return MediaSelectRadioGroup->checkedId(); }

void TMediaSelectForm1::CancelButtonClick() {
  // No choice: a group of radio buttons lets none be checked only while it is not exclusive.
  MediaSelectRadioGroup->setExclusive(false);
  // Null when an earlier Cancel has already left no button checked.
  if (QAbstractButton* checked = MediaSelectRadioGroup->checkedButton()) checked->setChecked(false);
  MediaSelectRadioGroup->setExclusive(true);
  reject();
}

}  // namespace cvx
