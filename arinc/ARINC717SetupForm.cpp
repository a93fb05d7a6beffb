#include "arinc/ARINC717SetupForm.h"

#include <QButtonGroup>
#include <QComboBox>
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

#include "arinc/A717DisplayForm1.h"
#include "platform/qt/WindowEdits.h"
#include "ui/MainFormAccess.h"

namespace cvx {

TARINC717SetupForm* ARINC717SetupForm = nullptr;

QWidget* CreateARINC717SetupForm() {
  ARINC717SetupForm = new TARINC717SetupForm();
  return ARINC717SetupForm;
}

namespace {

// Modality is set while the window is hidden; a window already showing is only brought forward.
void ShowARINC717Setup(Qt::WindowModality modality) {
  TARINC717SetupForm* window = ARINC717SetupForm;
  if (window == nullptr) return;
  if (!window->isVisible()) {
    window->setWindowModality(modality);
    window->show();
  }
  window->raise();
  window->activateWindow();
}

void RepaintARINC717FrameCount() {
  if (ARINC717SetupForm != nullptr) ARINC717SetupForm->ShowFrameCount();
}

QString Text(const std::string& text) { return QString::fromStdString(text); }

QLabel* Panel(QWidget* parent, const char* name, const QString& widest) {
  auto* panel = new QLabel(parent);
  panel->setObjectName(QLatin1String(name));
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Sunken);
  panel->setAlignment(Qt::AlignCenter);
  panel->setMinimumWidth(panel->fontMetrics().horizontalAdvance(widest) + 16);
  return panel;
}

QStringList Texts(const std::vector<std::string>& texts) {
  QStringList list;
  for (const std::string& text : texts) list.push_back(Text(text));
  return list;
}

void SetTextIfOther(QLineEdit* edit, const std::string& text) {
  const QString shown = Text(text);
  if (edit->text() != shown) edit->setText(shown);
}

}  // namespace

void ShowARINC717SetupModal() { ShowARINC717Setup(Qt::WindowModal); }
void ShowARINC717SetupModeless() { ShowARINC717Setup(Qt::NonModal); }

const ARINC717Class* ARINC717SetupReceiver() {
  return ARINC717SetupForm != nullptr ? ARINC717SetupForm->Logic().Receiver() : nullptr;
}

TARINC717SetupForm::TARINC717SetupForm() : QDialog(MainFormWidget()) {
  setObjectName(QStringLiteral("ARINC717SetupForm"));
  setWindowTitle(QStringLiteral("ARINC 717 Flight Data Recorder Configuration"));
  auto* layout = new QGridLayout(this);
  layout->addWidget(MakeAdapterList(), 0, 0);
  layout->addWidget(MakeSettings(), 0, 1);
  layout->addLayout(MakeStatusAndButtons(), 1, 0, 1, 2);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  logic_.LoadSettings();
  SetArinc717SetupSheet(&logic_);
  WindowCommands.openArinc717SetupModal = ShowARINC717SetupModal;
  WindowCommands.openArinc717SetupModeless = ShowARINC717SetupModeless;
  WindowCommands.showArinc717FrameCount = RepaintARINC717FrameCount;
}

TARINC717SetupForm::~TARINC717SetupForm() {
  WindowCommands.openArinc717SetupModal = nullptr;
  WindowCommands.openArinc717SetupModeless = nullptr;
  WindowCommands.showArinc717FrameCount = nullptr;
  SetArinc717SetupSheet(nullptr);
  if (ARINC717SetupForm == this) ARINC717SetupForm = nullptr;
}

QWidget* TARINC717SetupForm::MakeAdapterList() {
  auto* group = new QGroupBox(QStringLiteral("Active Kestrel-10 IDs"), this);
  auto* column = new QVBoxLayout(group);
  ActiveKestrelListBox = new QListWidget(group);
  ActiveKestrelListBox->setObjectName(QStringLiteral("ActiveKestrelListBox"));
  ActiveKestrelListBox->setFixedWidth(ActiveKestrelListBox->fontMetrics().horizontalAdvance(
                                          QStringLiteral("000  [000.000.000.000]")) + 32);
  connect(ActiveKestrelListBox, &QListWidget::currentRowChanged, this,
          [this](int row) { logic_.SelectAdapterLine(row); });
  column->addWidget(ActiveKestrelListBox);
  return group;
}

QWidget* TARINC717SetupForm::MakeSettings() {
  auto* settings = new QWidget(this);
  auto* grid = new QGridLayout(settings);
  grid->setContentsMargins(0, 0, 0, 0);

  UdpPortEdit = new QLineEdit(settings);
  UdpPortEdit->setObjectName(QStringLiteral("UdpPortEdit"));
  UdpPortEdit->setFixedWidth(UdpPortEdit->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 16);
  connect(UdpPortEdit, &QLineEdit::textEdited, this, [this](const QString& text) { logic_.SetUdpPort(text.toStdString()); });
  grid->addWidget(CaptionFor(UdpPortEdit, QStringLiteral("UDP Receive Port")), 0, 0);
  grid->addWidget(UdpPortEdit, 0, 1, Qt::AlignLeft);

  grid->addWidget(MakeWordRates(settings), 1, 0, 1, 3);

  ConfigEdit = new QLineEdit(settings);
  ConfigEdit->setObjectName(QStringLiteral("ConfigEdit"));
  ConfigEdit->setMinimumWidth(ConfigEdit->fontMetrics().averageCharWidth() * 48);
  connect(ConfigEdit, &QLineEdit::textEdited, this, &TARINC717SetupForm::ConfigEditChange);
  connect(ConfigEdit, &QLineEdit::editingFinished, this, &TARINC717SetupForm::ConfigEditExit);
  BrowseButton = MakeButton("BrowseButton", QStringLiteral("Browse"), &TARINC717SetupForm::BrowseButtonClick);
  grid->addWidget(CaptionFor(ConfigEdit, QStringLiteral("FDR Spreadsheet")), 2, 0);
  grid->addWidget(ConfigEdit, 2, 1);
  grid->addWidget(BrowseButton, 2, 2);

  SheetComboBox = new QComboBox(settings);
  SheetComboBox->setObjectName(QStringLiteral("SheetComboBox"));
  SheetComboBox->setMinimumWidth(SheetComboBox->fontMetrics().averageCharWidth() * 24);
  connect(SheetComboBox, &QComboBox::activated, this, &TARINC717SetupForm::SheetComboBoxChange);
  grid->addWidget(CaptionFor(SheetComboBox, QStringLiteral("Sheet Name")), 3, 0);
  grid->addWidget(SheetComboBox, 3, 1, Qt::AlignLeft);
  return settings;
}

QWidget* TARINC717SetupForm::MakeWordRates(QWidget* parent) {
  SpeedGroupRX0 = new QGroupBox(QStringLiteral("Words Per Frame"), parent);
  SpeedGroupRX0->setObjectName(QStringLiteral("SpeedGroupRX0"));
  auto* grid = new QGridLayout(SpeedGroupRX0);
  SpeedGroupRX0Buttons = new QButtonGroup(SpeedGroupRX0);
  SpeedGroupRX0Buttons->setObjectName(QStringLiteral("SpeedGroupRX0Buttons"));
  constexpr int kColumns = 4;
  for (int index = 0; index < kA717WordRates; ++index) {
    auto* radio = new QRadioButton(QString::number(64 << index), SpeedGroupRX0);
    SpeedGroupRX0Buttons->addButton(radio, index);
    grid->addWidget(radio, index / kColumns, index % kColumns);
  }
  connect(SpeedGroupRX0Buttons, &QButtonGroup::idClicked, this, [this](int index) { logic_.SetWordRate(index); });
  return SpeedGroupRX0;
}

QLayout* TARINC717SetupForm::MakeStatusAndButtons() {
  auto* row = new QHBoxLayout();
  StatusPanel = Panel(this, "StatusPanel", QStringLiteral("Off"));
  FrameCntPanel = Panel(this, "FrameCntPanel", QStringLiteral("0000000000"));
  row->addWidget(new QLabel(QStringLiteral("Status: "), this));
  row->addWidget(StatusPanel);
  row->addSpacing(12);
  row->addWidget(new QLabel(QStringLiteral("Sub-Frames Received:"), this));
  row->addWidget(FrameCntPanel);
  row->addStretch();
  StartStopButton = MakeButton("StartStopButton", QStringLiteral("Start"), &TARINC717SetupForm::StartStopButtonClick);
  OpenDisplayButton =
      MakeButton("OpenDisplayButton", QStringLiteral("Open Display"), &TARINC717SetupForm::OpenDisplayButtonClick);
  CancelButton = MakeButton("CancelButton", QStringLiteral("Exit"), &TARINC717SetupForm::CancelButtonClick);
  for (QPushButton* button : {StartStopButton, OpenDisplayButton, CancelButton}) row->addWidget(button);
  return row;
}

// No button is the dialog's default: Return in the file edit must not start reception.
QPushButton* TARINC717SetupForm::MakeButton(const char* name, const QString& caption,
                                            void (TARINC717SetupForm::*click)()) {
  auto* button = new QPushButton(caption, this);
  button->setObjectName(QLatin1String(name));
  button->setAutoDefault(false);
  connect(button, &QPushButton::clicked, this, click);
  return button;
}

void TARINC717SetupForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TARINC717SetupForm::FormShow() { logic_.FormShow(); }

void TARINC717SetupForm::BrowseButtonClick() { logic_.BrowseButtonClick(); }

void TARINC717SetupForm::ConfigEditChange() { logic_.ConfigEditChange(ConfigEdit->text().toStdString()); }

void TARINC717SetupForm::ConfigEditExit() { logic_.ConfigEditExit(); }

void TARINC717SetupForm::SheetComboBoxChange() { logic_.SheetComboBoxChange(SheetComboBox->currentIndex()); }

void TARINC717SetupForm::StartStopButtonClick() { logic_.StartStopButtonClick(); }

void TARINC717SetupForm::OpenDisplayButtonClick() { ShowA717DisplayForm1(); }

void TARINC717SetupForm::ShowFrameCount() {
  if (const std::optional<std::string> count = logic_.FrameCountText()) FrameCntPanel->setText(Text(*count));
}

void TARINC717SetupForm::ShowSetupState() {
  {
    const QSignalBlocker filling(ActiveKestrelListBox);
    const QStringList lines = Texts(logic_.AdapterLines());
    QStringList shown;
    for (int row = 0; row < ActiveKestrelListBox->count(); ++row) shown.push_back(ActiveKestrelListBox->item(row)->text());
    if (shown != lines) {
      ActiveKestrelListBox->clear();
      ActiveKestrelListBox->addItems(lines);
    }
    ActiveKestrelListBox->setCurrentRow(logic_.AdapterLine());
  }
  const A717SetupControls& controls = logic_.Controls();
  SetTextIfOther(UdpPortEdit, controls.udpPort);
  SetTextIfOther(ConfigEdit, controls.configFile);
  SpeedGroupRX0Buttons->button(controls.wordRate)->setChecked(true);
  {
    const QSignalBlocker filling(SheetComboBox);
    const QStringList sheets = Texts(logic_.Sheets());
    QStringList shown;
    for (int index = 0; index < SheetComboBox->count(); ++index) shown.push_back(SheetComboBox->itemText(index));
    if (shown != sheets) {
      SheetComboBox->clear();
      SheetComboBox->addItems(sheets);
    }
    SheetComboBox->setCurrentIndex(logic_.SheetIndex());
  }
  const bool enabled = logic_.SettingsEnabled();
  for (QWidget* control : {static_cast<QWidget*>(SpeedGroupRX0), static_cast<QWidget*>(BrowseButton),
                           static_cast<QWidget*>(ConfigEdit), static_cast<QWidget*>(SheetComboBox)}) {
    control->setEnabled(enabled);
  }
  StartStopButton->setText(Text(logic_.StartStopCaption()));
  PaintStatusPanel(*StatusPanel, logic_.StatusText(), logic_.Running());
  if (A717DisplayForm1 != nullptr) A717DisplayForm1->ShowReceptionStatus(logic_.StatusText(), logic_.Running());
}

void TARINC717SetupForm::DeleteA717TreeNodes() {
  if (MainFormAccess* main = MainFormLink()) main->DeleteA717TreeNodes();
}

}  // namespace cvx
