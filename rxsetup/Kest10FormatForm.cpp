#include "rxsetup/Kest10FormatForm.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "rxsetup/WindowControls.h"

namespace cvx {

TKest10FormatForm1* Kest10FormatForm1 = nullptr;

QWidget* CreateKest10FormatForm1() {
  Kest10FormatForm1 = new TKest10FormatForm1();
  return Kest10FormatForm1;
}

namespace {
constexpr int kLabelWidth = 420;
}  // namespace

TKest10FormatForm1::TKest10FormatForm1() {
  setObjectName(QStringLiteral("Kest10FormatForm1"));
  setWindowTitle(QStringLiteral("Kestrel-10 Media Format"));
  setModal(true);
  setAutoFillBackground(true);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  Label1 = new QLabel(QStringLiteral(
                          "Formatting the microSD card with ERASE ALL DATA! Check the option below to have Corvexanth "
                          "first fetch all configuration files (.cfg) and then restore them after the formatting is "
                          "complete.\n\nNOTE: Because erase commands are issued to the entire card to increase write "
                          "performance and extend the life of the card, reformatting can take up to 60 seconds."),
                      this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setWordWrap(true);
  Label1->setFixedWidth(kLabelWidth);
  layout->addWidget(Label1);
  CfgSaveCheckBox = new QCheckBox(QStringLiteral("Retrieve and Restore all .cfg Files"), this);
  CfgSaveCheckBox->setObjectName(QStringLiteral("CfgSaveCheckBox"));
  CfgSaveCheckBox->setChecked(true);
  CheckBox2 = new QCheckBox(QStringLiteral("Perform Full Format (Required)"), this);
  CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
  CheckBox2->setChecked(true);
  CheckBox2->setEnabled(false);
  layout->addWidget(CfgSaveCheckBox);
  layout->addWidget(CheckBox2);
  layout->addLayout(MakeOkCancelRow(this, OkButton, CancelButton));
  CancelButton->setDefault(true);
  connect(OkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
}

TKest10FormatForm1::~TKest10FormatForm1() {
  if (Kest10FormatForm1 == this) Kest10FormatForm1 = nullptr;
}

std::optional<bool> TKest10FormatForm1::ConfirmMicroSdFormat(const QWidget& owner) {
  CentreOn(*this, owner);
  exec();
  if (cancelled != kAccepted) return std::nullopt;
  return CfgSaveCheckBox->isChecked();
}

void TKest10FormatForm1::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void TKest10FormatForm1::OkButtonClick() {
  cancelled = kAccepted;
  accept();
}

void TKest10FormatForm1::CancelButtonClick() {
  cancelled = kCancelled;
  reject();
}

}  // namespace cvx
