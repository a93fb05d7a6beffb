#include "rxsetup/Kest10RecForm.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "rxsetup/AdapterStatusDisplays.h"
#include "rxsetup/WindowControls.h"
#include "rxsetup/WindowParams.h"

namespace cvx {

TKest10RecForm1* Kest10RecForm1 = nullptr;

QWidget* CreateKest10RecForm1() {
  Kest10RecForm1 = new TKest10RecForm1();
  return Kest10RecForm1;
}

namespace {

// The group and, on its right, its help button.
QLayout* WithHelp(QWidget* group, QPushButton* help) {
  auto* row = new QHBoxLayout();
  row->addWidget(group, 1);
  row->addWidget(help, 0, Qt::AlignTop);
  return row;
}

}  // namespace

TKest10RecForm1::TKest10RecForm1() : AdapterWindowBase(0, false) {
  setObjectName(QStringLiteral("Kest10RecForm1"));
  setWindowTitle(QStringLiteral("Kestrel-10 Multi-Stream Recording Control Form"));
  HelpButton = MakeHelpButton(this, "HelpButton", QStringLiteral("About recording to the media card"));
  TypeHelpButton = MakeHelpButton(this, "TypeHelpButton", QStringLiteral("About raw and decoded ASCB recording"));
  connect(HelpButton, &QPushButton::clicked, this, [this] { HelpButtonClick(); });
  connect(TypeHelpButton, &QPushButton::clicked, this, [this] { TypeHelpButtonClick(); });
  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addLayout(WithHelp(MakeRecordSelect(), HelpButton));
  layout->addLayout(WithHelp(MakeRecordType(), TypeHelpButton));
  layout->addWidget(MakeRecordStatus());
  buttons_ = new RecordingButtons(*this);
  StartButton = buttons_->StartButton;
  StopButton = buttons_->StopButton;
  connect(StartButton, &QPushButton::clicked, this, [this] { StartButtonClick(); });
  connect(StopButton, &QPushButton::clicked, this, [this] { StopButtonClick(); });
  layout->addLayout(buttons_->Row);
  statusControls_ = std::make_unique<StatusControlMap>(*this, AdapterWindow::RecForm);
  JoinAdapterStatusDisplays();
}

TKest10RecForm1::~TKest10RecForm1() {
  LeaveAdapterStatusDisplays();
  if (Kest10RecForm1 == this) Kest10RecForm1 = nullptr;
}

QWidget* TKest10RecForm1::MakeRecordSelect() {
  auto* group = new QGroupBox(QStringLiteral("Record Select"), this);
  auto* layout = new QVBoxLayout(group);
  AscbCheckBox = new QCheckBox(QStringLiteral("Record ASCB"), group);
  A429CheckBox = new QCheckBox(QStringLiteral("Record ARINC-429"), group);
  A717CheckBox = new QCheckBox(QStringLiteral("Record ARINC-717"), group);
  AscbCheckBox->setObjectName(QStringLiteral("AscbCheckBox"));
  A429CheckBox->setObjectName(QStringLiteral("A429CheckBox"));
  A717CheckBox->setObjectName(QStringLiteral("A717CheckBox"));
  for (QCheckBox* box : {AscbCheckBox, A429CheckBox, A717CheckBox}) {
    box->setChecked(true);
    layout->addWidget(box);
  }
  return group;
}

QWidget* TKest10RecForm1::MakeRecordType() {
  auto* group = new QGroupBox(QStringLiteral("ASCB Record Type"), this);
  auto* layout = new QHBoxLayout(group);
  RawTypeRadioButton = new QRadioButton(QStringLiteral("Raw"), group);
  DecTypeRadioButton = new QRadioButton(QStringLiteral("Decoded"), group);
  RawTypeRadioButton->setObjectName(QStringLiteral("RawTypeRadioButton"));
  DecTypeRadioButton->setObjectName(QStringLiteral("DecTypeRadioButton"));
  RawTypeRadioButton->setChecked(true);
  layout->addWidget(RawTypeRadioButton);
  layout->addWidget(DecTypeRadioButton);
  return group;
}

QWidget* TKest10RecForm1::MakeRecordStatus() {
  auto* group = new QGroupBox(QStringLiteral("Record Status"), this);
  auto* layout = new QVBoxLayout(group);
  StatusPanel = MakeStatusPanel(group, "StatusPanel", QStringLiteral("Not Recording"), StatusColour::Red);
  StatusPanel->setMinimumHeight(StatusPanel->fontMetrics().height() * 2);
  StatusPanel->setMinimumWidth(StatusPanel->fontMetrics().horizontalAdvance(QStringLiteral("Recording Error")) + 40);
  layout->addWidget(StatusPanel);
  return group;
}

MultiStreamChoices TKest10RecForm1::Choices() const {
  MultiStreamChoices choices;
  choices.ascb = AscbCheckBox->isChecked();
  choices.a429 = A429CheckBox->isChecked();
  choices.a717 = A717CheckBox->isChecked();
  choices.decoded = DecTypeRadioButton->isChecked();
  return choices;
}

bool TKest10RecForm1::StartEnabled() const { return StartButton->isEnabled(); }

void TKest10RecForm1::StartButtonClick() {
  buttons_->Run([this] { return MultiStreamStart(Choices()); });
}

void TKest10RecForm1::StopButtonClick() {
  buttons_->Run([] { return MultiStreamStop(); });
}

}  // namespace cvx
