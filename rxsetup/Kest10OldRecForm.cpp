#include "rxsetup/Kest10OldRecForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "rxsetup/WindowControls.h"
#include "rxsetup/WindowParams.h"

namespace cvx {

TKest10OldRecForm1* Kest10OldRecForm1 = nullptr;

QWidget* CreateKest10OldRecForm1() {
  Kest10OldRecForm1 = new TKest10OldRecForm1();
  return Kest10OldRecForm1;
}

TKest10OldRecForm1::TKest10OldRecForm1() : AdapterWindowBase(0, false) {
  setObjectName(QStringLiteral("Kest10OldRecForm1"));
  setWindowTitle(QStringLiteral("Kestrel-10 Removable Media Recording Control"));
  auto* layout = new QGridLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  RecSelectGroup = MakeRadioGroup(this, "RecSelectGroup", QStringLiteral("Record Select"),
                                  {QStringLiteral("ARINC-429 Data"), QStringLiteral("ASCB Raw Data"),
                                   QStringLiteral("ASCB Decoded Data"), QStringLiteral("ARINC-717 Data")},
                                  RecSelectButtons);
  CheckRadio(RecSelectButtons, static_cast<int>(SingleStreamItem::AscbRaw));
  connect(RecSelectButtons, &QButtonGroup::idClicked, this, [this] { RecSelectGroupClick(); });
  layout->addWidget(RecSelectGroup, 0, 0);
  layout->addWidget(MakeA429Controls(), 0, 1);
  buttons_ = new RecordingButtons(*this);
  StartButton = buttons_->StartButton;
  StopButton = buttons_->StopButton;
  connect(StartButton, &QPushButton::clicked, this, [this] { StartButtonClick(); });
  connect(StopButton, &QPushButton::clicked, this, [this] { StopButtonClick(); });
  layout->addLayout(buttons_->Row, 1, 0, 1, 2);
  ShowControlStates();
}

TKest10OldRecForm1::~TKest10OldRecForm1() {
  if (Kest10OldRecForm1 == this) Kest10OldRecForm1 = nullptr;
}

QWidget* TKest10OldRecForm1::MakeA429Controls() {
  auto* column = new QWidget(this);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  A429ChanGroup = MakeRadioGroup(column, "A429ChanGroup", QStringLiteral("A429 Channel"),
                                 {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")},
                                 A429ChanButtons, Qt::Horizontal);
  CheckRadio(A429ChanButtons, 0);
  A429SpeedGroup = MakeRadioGroup(column, "A429SpeedGroup", QStringLiteral("A429 Speed"),
                                  {QStringLiteral("Keep"), QStringLiteral("High"), QStringLiteral("Low")},
                                  A429SpeedButtons, Qt::Horizontal);
  A429SpeedGroup->setToolTip(QStringLiteral("Choose Keep when the channel is already configured: its speed stays as set."));
  CheckRadio(A429SpeedButtons, static_cast<int>(A429Speed::Keep));
  auto* labelGroup = new QGroupBox(QStringLiteral("A429 Label"), column);
  labelGroup->setObjectName(QStringLiteral("A429LabelGroup"));
  auto* labelLayout = new QHBoxLayout(labelGroup);
  A429LabelEdit = new QLineEdit(QStringLiteral("001"), labelGroup);
  A429LabelEdit->setObjectName(QStringLiteral("A429LabelEdit"));
  A429LabelEdit->setFixedWidth(A429LabelEdit->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
  OctalLabel = new QLabel(QStringLiteral("(Octal)"), labelGroup);
  OctalLabel->setObjectName(QStringLiteral("OctalLabel"));
  labelLayout->addWidget(A429LabelEdit);
  labelLayout->addWidget(OctalLabel);
  labelLayout->addStretch();
  AllLabelsCheckBox = new QCheckBox(QStringLiteral("Rec All Labels"), column);
  AllLabelsCheckBox->setObjectName(QStringLiteral("AllLabelsCheckBox"));
  connect(AllLabelsCheckBox, &QCheckBox::clicked, this, [this] { AllLabelsCheckBoxClick(); });
  for (QWidget* control : {static_cast<QWidget*>(A429ChanGroup), static_cast<QWidget*>(A429SpeedGroup),
                           static_cast<QWidget*>(labelGroup), static_cast<QWidget*>(AllLabelsCheckBox)}) {
    layout->addWidget(control);
  }
  return column;
}

SingleStreamChoices TKest10OldRecForm1::Choices() const {
  SingleStreamChoices choices;
  choices.item = static_cast<SingleStreamItem>(RecSelectButtons->checkedId());
  choices.channel = A429ChanButtons->checkedId();
  choices.speed = static_cast<A429Speed>(A429SpeedButtons->checkedId());
  choices.label = A429LabelEdit->text().toStdString();
  choices.allLabels = AllLabelsCheckBox->isChecked();
  return choices;
}

void TKest10OldRecForm1::RecSelectGroupClick() {
  RecSelectGroup->setEnabled(true);
  StartButton->setEnabled(!Running());
  ShowControlStates();
}

void TKest10OldRecForm1::ShowRecordedStream(int item) {
  if (RecSelectButtons->checkedId() == item) return;
  CheckRadio(RecSelectButtons, item);
  RecSelectGroupClick();
}

void TKest10OldRecForm1::ShowControlStates() {
  const SingleStreamControlStates states = SingleStreamStates(Choices());
  A429ChanGroup->setEnabled(states.a429Controls);
  A429SpeedGroup->setEnabled(states.a429Controls);
  AllLabelsCheckBox->setEnabled(states.a429Controls);
  A429LabelEdit->setEnabled(states.labelEdit);
  OctalLabel->setEnabled(states.labelEdit);
}

void TKest10OldRecForm1::StartButtonClick() {
  buttons_->Run([this] { return SingleStreamStart(Choices()); });
}

void TKest10OldRecForm1::StopButtonClick() {
  buttons_->Run([this] { return SingleStreamStop(Choices()); });
}

}  // namespace cvx
