#include "arinc/ARINC429InteractiveForm.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

#include "arinc/A429EquipmentIds.h"
#include "arinc/A429WindowSupport.h"
#include "platform/qt/WindowEdits.h"
#include "engine/Arinc429Word.h"
#include "platform/qt/TypingLimit.h"
#include "ui/inspector/InspectorLayout.h"
#include "ui/inspector/InspectorPeers.h"

namespace cvx {

FirstUseWindow<TARINC429InteractiveForm> ARINC429InteractiveForm(CreateARINC429InteractiveForm);

QWidget* CreateARINC429InteractiveForm() {
  ARINC429InteractiveForm = new TARINC429InteractiveForm();
  return ARINC429InteractiveForm;
}

void InstallARINC429InteractiveCommands() {
  InspectorPeers.showArinc429Interactive = TARINC429InteractiveForm::Inspect;
}

namespace {

constexpr int kRefreshMs = 50;

QPushButton* BitButton(QWidget* parent, const char* name) {
  auto* button = new QPushButton(QStringLiteral("0"), parent);
  button->setObjectName(QLatin1String(name));
  button->setAutoDefault(false);
  button->setFixedWidth(button->fontMetrics().horizontalAdvance(QStringLiteral(" 0 ")) + 16);
  return button;
}

QLabel* Centred(QLabel* label) {
  label->setAlignment(Qt::AlignCenter);
  return label;
}

QLabel* Caption(QWidget* parent, const char* text) { return Centred(new QLabel(QLatin1String(text), parent)); }

}  // namespace

TARINC429InteractiveForm::TARINC429InteractiveForm() : QDialog(MainFormWidget()) {
  setObjectName(QStringLiteral("ARINC429InteractiveForm"));
  setWindowTitle(Latin1Text(kA429InteractiveCaption));
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(BuildWordPanel());
  layout->addWidget(BuildInformationPanel());
  layout->setSizeConstraint(QLayout::SetFixedSize);

  Arinc429.setObjectName(QStringLiteral("Arinc429"));
  Arinc429.setInterval(kRefreshMs);
  connect(&Arinc429, &QTimer::timeout, this, &TARINC429InteractiveForm::UpdateInteractiveForm);
  InstallARINC429InteractiveCommands();
}

TARINC429InteractiveForm::~TARINC429InteractiveForm() {
  Arinc429.stop();
  InspectorPeers.showArinc429Interactive = nullptr;
  if (ARINC429InteractiveForm == this) ARINC429InteractiveForm = nullptr;
}

QWidget* TARINC429InteractiveForm::BuildWordPanel() {
  auto* panel = new QGroupBox(this);
  auto* grid = new QGridLayout(panel);
  A429LABEL = ReadOnlyEdit(panel, "A429LABEL", 8);
  A429LABEL->setFixedWidth(A429LABEL->minimumWidth());
  SDIMS = BitButton(panel, "SDIMS");
  SDILS = BitButton(panel, "SDILS");
  A429DataEdit = new QLineEdit(panel);
  A429DataEdit->setObjectName(QStringLiteral("A429DataEdit"));
  A429DataEdit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  A429DataEdit->setMinimumWidth(A429DataEdit->fontMetrics().horizontalAdvance(QString(36, QLatin1Char('0'))) + 12);
  A429DataEdit->installEventFilter(this);
  SSMMS = BitButton(panel, "SSMMS");
  SSMLS = BitButton(panel, "SSMLS");
  Parity = BitButton(panel, "Parity");
  RateEdit = new QLineEdit(panel);
  RateEdit->setObjectName(QStringLiteral("RateEdit"));
  RateEdit->setValidator(new DecimalTypingLimit(kA429RateTyping, RateEdit));
  RateEdit->setFixedWidth(RateEdit->fontMetrics().horizontalAdvance(QString(kA429RateTyping, QLatin1Char('0'))) + 12);
  SetTXButton = new QPushButton(QStringLiteral("SET TX ->"), panel);
  SetTXButton->setObjectName(QStringLiteral("SetTXButton"));
  SetTXButton->setAutoDefault(false);

  grid->addWidget(Centred(CaptionFor(A429LABEL, QStringLiteral("LABEL (Octal)"))), 0, 0);
  grid->addWidget(Caption(panel, "SDI"), 0, 1, 1, 2);
  grid->addWidget(Centred(CaptionFor(A429DataEdit, QStringLiteral("Data"))), 0, 3);
  grid->addWidget(Caption(panel, "SSM"), 0, 4, 1, 2);
  grid->addWidget(Caption(panel, "PARITY"), 0, 6);
  grid->addWidget(Centred(CaptionFor(RateEdit, QStringLiteral("RATE MS"))), 0, 7);
  int column = 0;
  for (QWidget* control : std::initializer_list<QWidget*>{A429LABEL, SDIMS, SDILS, A429DataEdit, SSMMS, SSMLS, Parity,
                                                          RateEdit, SetTXButton}) {
    grid->addWidget(control, 1, column++);
  }

  ParityGroup = new QGroupBox(QStringLiteral("TX Parity"), panel);
  ParityGroup->setObjectName(QStringLiteral("ParityGroup"));
  auto* parityLayout = new QHBoxLayout(ParityGroup);
  parityChoice_ = new QButtonGroup(ParityGroup);
  parityChoice_->setObjectName(QStringLiteral("ParityGroupButtons"));
  int id = 0;
  for (const char* text : {"ODD", "EVEN"}) {
    auto* button = new QRadioButton(QLatin1String(text), ParityGroup);
    parityChoice_->addButton(button, id++);
    parityLayout->addWidget(button);
  }
  grid->addWidget(ParityGroup, 0, column, 2, 1);
  // Receive and transmit entries show the window at one size: what only a transmit entry shows keeps
  // its place while hidden.
  for (QWidget* transmitOnly : {static_cast<QWidget*>(SetTXButton), static_cast<QWidget*>(ParityGroup)}) {
    QSizePolicy policy = transmitOnly->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    transmitOnly->setSizePolicy(policy);
  }

  connect(SDIMS, &QPushButton::clicked, this, [this] { ToggleCaption(SDIMS); });
  connect(SDILS, &QPushButton::clicked, this, [this] { ToggleCaption(SDILS); });
  connect(SSMMS, &QPushButton::clicked, this, [this] { ToggleCaption(SSMMS); });
  connect(SSMLS, &QPushButton::clicked, this, [this] { ToggleCaption(SSMLS); });
  connect(SetTXButton, &QPushButton::clicked, this, &TARINC429InteractiveForm::SetNewArinc429Value);
  return panel;
}

QWidget* TARINC429InteractiveForm::BuildInformationPanel() {
  auto* panel = new QGroupBox(QStringLiteral("ARINC-429 Parameter Information"), this);
  auto* layout = new QGridLayout(panel);

  auto* fields = new QGridLayout();
  RXPANEL = new QLabel(panel);
  RXPANEL->setObjectName(QStringLiteral("RXPANEL"));
  RXPANEL->setAlignment(Qt::AlignCenter);
  RXPANEL->setAutoFillBackground(true);
  RXPANEL->setFrameShape(QFrame::Panel);
  RXPANEL->setFrameShadow(QFrame::Raised);
  QFont bold = RXPANEL->font();
  bold.setBold(true);
  bold.setPointSize(bold.pointSize() + 4);
  RXPANEL->setFont(bold);
  RXPANEL->setMinimumSize(RXPANEL->fontMetrics().horizontalAdvance(QStringLiteral(" TX ")) + 24,
                          RXPANEL->fontMetrics().height() + 12);
  PacketCountEdit = ReadOnlyEdit(panel, "PacketCountEdit", 18);
  fields->addWidget(RXPANEL, 0, 0);
  fields->addWidget(PacketCountEdit, 0, 1);
  for (std::size_t i = 0; i < kA429InfoFields; ++i) {
    const A429InfoRow& row = kA429InfoRows[i];
    const bool wide = i <= static_cast<std::size_t>(A429InfoField::TreePath);
    info_[i] = ReadOnlyEdit(panel, row.editName, wide ? 44 : 22);
    QLabel* label = CaptionFor(info_[i], Latin1Text(row.label));
    if (row.label.empty()) {
      SelectedParameterBusRateLabel = label;
      label->setObjectName(QStringLiteral("SelectedParameterBusRateLabel"));
    }
    fields->addWidget(label, static_cast<int>(i) + 1, 0);
    fields->addWidget(info_[i], static_cast<int>(i) + 1, 1);
  }
  layout->addLayout(fields, 0, 0);
  layout->addWidget(BuildUnitsGroup(panel), 0, 1, Qt::AlignTop);
  layout->addWidget(BuildEquipmentList(panel), 0, 2);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  DeleteButton1 = new QPushButton(QStringLiteral("Delete This Parameter"), panel);
  DeleteButton1->setObjectName(QStringLiteral("DeleteButton1"));
  DeleteButton1->setAutoDefault(false);
  OKButton1 = new QPushButton(QStringLiteral("OK"), panel);
  OKButton1->setObjectName(QStringLiteral("OKButton1"));
  OKButton1->setAutoDefault(false);
  buttons->addWidget(DeleteButton1);
  buttons->addWidget(OKButton1);
  layout->addLayout(buttons, 1, 0, 1, 3);
  connect(DeleteButton1, &QPushButton::clicked, this, &TARINC429InteractiveForm::DeleteButton1Click);
  connect(OKButton1, &QPushButton::clicked, this, &TARINC429InteractiveForm::OKButton1Click);
  return panel;
}

QWidget* TARINC429InteractiveForm::BuildUnitsGroup(QWidget* parent) {
  auto* box = new QGroupBox(QStringLiteral("Display Units"), parent);
  box->setObjectName(QStringLiteral("UnitsGroup"));
  auto* layout = new QVBoxLayout(box);
  UnitsGroup = new QButtonGroup(box);
  UnitsGroup->setObjectName(QStringLiteral("UnitsGroupButtons"));
  for (int choice = 0; choice < kA429UnitsChoices; ++choice) {
    auto* button = new QRadioButton(Latin1Text(Arinc429KindName(kA429Hex19Ls + choice)), box);
    UnitsGroup->addButton(button, choice);
    layout->addWidget(button);
  }
  connect(UnitsGroup, &QButtonGroup::idClicked, this, &TARINC429InteractiveForm::UpdateDataIfTX);
  return box;
}

QWidget* TARINC429InteractiveForm::BuildEquipmentList(QWidget* parent) {
  auto* box = new QGroupBox(QStringLiteral("Equipment ID List"), parent);
  auto* layout = new QVBoxLayout(box);
  EquipmentIDListBox = new QListWidget(box);
  EquipmentIDListBox->setObjectName(QStringLiteral("EquipmentIDListBox"));
  for (const std::string_view line : kA429EquipmentIdLines) EquipmentIDListBox->addItem(Latin1Text(line));
  int widest = 0;
  for (int i = 0; i < EquipmentIDListBox->count(); ++i) {
    widest = std::max(widest, EquipmentIDListBox->fontMetrics().horizontalAdvance(EquipmentIDListBox->item(i)->text()));
  }
  EquipmentIDListBox->setMinimumWidth(widest + 40);
  layout->addWidget(EquipmentIDListBox);
  return box;
}

void TARINC429InteractiveForm::Inspect(std::int32_t entry) {
  TARINC429InteractiveForm* window = ARINC429InteractiveForm;
  if (window == nullptr) return;
  window->entry_ = entry;
  if (window->isVisible()) {
    window->FormShow();
  } else {
    window->show();
  }
  window->raise();
  window->activateWindow();
}

void TARINC429InteractiveForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TARINC429InteractiveForm::FormShow() {
  Arinc429.stop();
  deleteOnClose_ = false;
  const A429InteractiveShown shown = logic_.FormShow(entry_);
  ShowPanel(shown.transmit);
  parityChoice_->button(shown.parityChoice)->setChecked(true);
  UnitsGroup->button(shown.unitsChoice)->setChecked(true);
  for (std::size_t i = 0; i < kA429InfoFields; ++i) ShowChangedText(*info_[i], Latin1Text(shown.info[i]));
  SelectedParameterBusRateLabel->setText(Latin1Text(shown.busRateLabel));
  ShowWord(shown.word);
  ShowChangedText(*PacketCountEdit, Latin1Text(shown.packetCount));
  OKButton1->setFocus();
  if (!shown.transmit) Arinc429.start();
}

void TARINC429InteractiveForm::ShowPanel(bool transmit) {
  RXPANEL->setText(transmit ? QStringLiteral("TX") : QStringLiteral("RX"));
  QPalette palette = RXPANEL->palette();
  palette.setColor(QPalette::Window, transmit ? QColor(Qt::yellow) : QColor(Qt::green));
  palette.setColor(QPalette::WindowText, Qt::black);
  RXPANEL->setPalette(palette);
  SetTXButton->setVisible(transmit);
  ParityGroup->setVisible(transmit);
  PacketCountEdit->setVisible(!transmit);
}

void TARINC429InteractiveForm::ShowWord(const A429WordTexts& word) {
  SDIMS->setText(Latin1Text(word.sdiMs));
  SDILS->setText(Latin1Text(word.sdiLs));
  SSMMS->setText(Latin1Text(word.ssmMs));
  SSMLS->setText(Latin1Text(word.ssmLs));
  ShowChangedText(*A429LABEL, Latin1Text(word.label));
  Parity->setText(Latin1Text(word.parity));
  ShowChangedText(*RateEdit, Latin1Text(word.rate));
  ShowChangedText(*A429DataEdit, Latin1Text(word.data));
}

int TARINC429InteractiveForm::UnitsChoice() const { return UnitsGroup->checkedId(); }

void TARINC429InteractiveForm::UpdateInteractiveForm() {
  A429LiveTexts live = logic_.UpdateInteractiveForm(UnitsChoice());
  // A rate being typed stays as typed: the refresh would write the live rate over it every 50 ms.
  if (RateEdit->hasFocus()) live.word.rate = RateEdit->text().toLatin1().toStdString();
  ShowWord(live.word);
  ShowChangedText(*PacketCountEdit, Latin1Text(live.packetCount));
}

void TARINC429InteractiveForm::UpdateDataIfTX() {
  if (const std::optional<std::string> data = logic_.UpdateDataIfTX(UnitsChoice())) {
    ShowChangedText(*A429DataEdit, Latin1Text(*data));
  }
}

void TARINC429InteractiveForm::ToggleCaption(QPushButton* button) {
  if (!logic_.Transmit()) return;
  button->setText(Latin1Text(ARINC429InteractiveLogic::ToggledCaption(button->text().toStdString())));
}

A429TypedWord TARINC429InteractiveForm::TypedWord() const {
  A429TypedWord typed;
  typed.sdiMs = SDIMS->text().toStdString();
  typed.sdiLs = SDILS->text().toStdString();
  typed.ssmMs = SSMMS->text().toStdString();
  typed.ssmLs = SSMLS->text().toStdString();
  typed.data = A429DataEdit->text().toLatin1().toStdString();
  typed.rate = RateEdit->text().toLatin1().toStdString();
  typed.parityChoice = parityChoice_->checkedId();
  typed.unitsChoice = UnitsChoice();
  return typed;
}

void TARINC429InteractiveForm::SetNewArinc429Value() {
  if (!logic_.Transmit()) return;
  const A429SendOutcome outcome = logic_.SetNewArinc429Value(TypedWord());
  if (outcome.rateEdit) RateEdit->setText(Latin1Text(*outcome.rateEdit));
  if (!outcome.sent) return;
  ShowChangedText(*InfoEdit(A429InfoField::BusRate), Latin1Text(outcome.busRate));
  ShowWord(*outcome.sent);
  PacketCountEdit->hide();
  RepaintMainGrid();
}

bool TARINC429InteractiveForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == A429DataEdit && event->type() == QEvent::MouseButtonDblClick) {
    SetNewArinc429Value();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TARINC429InteractiveForm::reject() { close(); }

void TARINC429InteractiveForm::DeleteButton1Click() {
  KeepInspectedParameter = 0;
  close();
}

void TARINC429InteractiveForm::OKButton1Click() {
  KeepInspectedParameter = 1;
  close();
}

bool TARINC429InteractiveForm::FormCloseQuery() { return InspectorMayClose(deleteOnClose_); }

void TARINC429InteractiveForm::closeEvent(QCloseEvent* event) {
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  CloseDownInspector();
  event->accept();
  if (deleteOnClose_ && logic_.DeleteBoundEntry()) RepaintMainGrid();
  deleteOnClose_ = false;
}

void TARINC429InteractiveForm::CloseDownInspector() {
  Arinc429.stop();
  KeepInspectedParameter = 1;
}

}  // namespace cvx
