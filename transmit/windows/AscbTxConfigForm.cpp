#include "transmit/windows/AscbTxConfigForm.h"

#include <QCheckBox>
#include <QEvent>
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

#include "platform/qt/ModelessWindow.h"
#include "platform/qt/QtDialogs.h"
#include "platform/qt/WindowEdits.h"
#include "rxsetup/WindowControls.h"
#include "ui/MainFormAccess.h"

namespace cvx {

FirstUseWindow<TAscbTxConfigForm1> AscbTxConfigForm1(CreateAscbTxConfigForm1);

QWidget* CreateAscbTxConfigForm1() {
  AscbTxConfigForm1 = new TAscbTxConfigForm1();
  return AscbTxConfigForm1;
}

void InstallAscbTxConfigCommands() {
  WindowCommands.openAscbTxConfig = ShowAscbTxConfigForm1;
  WindowCommands.stopAscbTransmission = StopAscbTransmission;
}

void ShowAscbTxConfigForm1() { ShowModeless(AscbTxConfigForm1); }

void StopAscbTransmission() {
  // A window not made yet has nothing to stop.
  if (TAscbTxConfigForm1* window = AscbTxConfigForm1.IfMade()) window->StopTransmission();
}

namespace {

constexpr int kPathEditWidth = 420;

QPushButton* Button(QWidget* parent, const char* name, const char* text) {
  return MakeButton(parent, name, QString::fromLatin1(text));
}

// A check box, radio button or edit with its name.
template <typename Control, typename... Caption>
Control* Make(QWidget* parent, const char* name, Caption... caption) {
  auto* control = new Control(QString::fromLatin1(caption)..., parent);
  control->setObjectName(QLatin1String(name));
  return control;
}

QLineEdit* Edit(QWidget* parent, const char* name) { return Make<QLineEdit>(parent, name); }

QLabel* Label(QWidget* parent, const char* text) { return new QLabel(QString::fromLatin1(text), parent); }

std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }

// A text the logic changed, into its edit without a change of the user's: no signal, and the cursor kept
// when the text is the same.
void ShowText(QLineEdit* edit, const std::string& text) {
  const QString shown = DisplayText(text);
  if (edit->text() == shown) return;
  const QSignalBlocker quiet(edit);
  edit->setText(shown);
}

void ShowChecked(QAbstractButton* button, bool checked) {
  const QSignalBlocker quiet(button);
  button->setChecked(checked);
}

}  // namespace

TAscbTxConfigForm1::TAscbTxConfigForm1() {
  setObjectName(QStringLiteral("AscbTxConfigForm1"));
  setWindowTitle(QStringLiteral("ASCB Corvexanth Transmission Configuration"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(BuildAdapterAndMode());
  layout->addWidget(BuildPlayback());
  layout->addWidget(BuildLive());
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  StartButton = Button(this, "StartButton", "Start");
  ExitButton = Button(this, "ExitButton", "Exit");
  buttons->addWidget(StartButton);
  buttons->addWidget(ExitButton);
  layout->addLayout(buttons);
  ConnectControls();
  logic_.SetChangeListener([this] { ShowControls(); });
  ShowControls();
  InstallAscbTxConfigCommands();
}

TAscbTxConfigForm1::~TAscbTxConfigForm1() {
  WindowCommands.openAscbTxConfig = nullptr;
  WindowCommands.stopAscbTransmission = nullptr;
  if (AscbTxConfigForm1 == this) AscbTxConfigForm1 = nullptr;
}

QWidget* TAscbTxConfigForm1::BuildAdapterAndMode() {
  auto* top = new QWidget(this);
  auto* row = new QHBoxLayout(top);
  row->setContentsMargins(0, 0, 0, 0);
  auto* adapters = new QVBoxLayout;
  adapters->addWidget(Label(top, "Active Kestrels"));
  ActiveKestrelListBox = Make<QListWidget>(top, "ActiveKestrelListBox");
  ActiveKestrelListBox->setMinimumWidth(ActiveKestrelListBox->fontMetrics().horizontalAdvance(
                                            QStringLiteral("KestrelID: 254   [255.255.255.255]")) + 30);
  ActiveKestrelListBox->setFixedHeight(5 * ActiveKestrelListBox->fontMetrics().height() + 12);
  adapters->addWidget(ActiveKestrelListBox);
  row->addLayout(adapters, 1);

  auto* mode = new QGroupBox(QStringLiteral("Transmit Mode"), top);
  auto* modeGrid = new QGridLayout(mode);
  LiveRadioButton = Make<QRadioButton>(mode, "LiveRadioButton", "Live");
  PlaybackRadioButton = Make<QRadioButton>(mode, "PlaybackRadioButton", "Playback");
  LiveHelpBitBtn = MakeHelpButton(mode, "LiveHelpBitBtn", QStringLiteral("About Live transmit mode"));
  PBHelpBitBtn = MakeHelpButton(mode, "PBHelpBitBtn", QStringLiteral("About Playback transmit mode"));
  modeGrid->addWidget(LiveRadioButton, 0, 0);
  modeGrid->addWidget(LiveHelpBitBtn, 0, 1);
  modeGrid->addWidget(PlaybackRadioButton, 1, 0);
  modeGrid->addWidget(PBHelpBitBtn, 1, 1);
  modeGrid->setRowStretch(2, 1);
  row->addWidget(mode);
  return top;
}

QWidget* TAscbTxConfigForm1::BuildPlayback() {
  auto* group = new QGroupBox(QStringLiteral("Playback Transmit Configuration"), this);
  auto* grid = new QGridLayout(group);
  PBFileEdit = Edit(group, "PBFileEdit");
  grid->addWidget(CaptionFor(PBFileEdit, QStringLiteral("Playback File")), 0, 0);
  PBFileEdit->setMinimumWidth(kPathEditWidth);
  grid->addWidget(PBFileEdit, 0, 1, 1, 4);
  PBFileChangeButton = Button(group, "PBFileChangeButton", "Change");
  grid->addWidget(PBFileChangeButton, 0, 5);
  IrigStartEdit = Edit(group, "IrigStartEdit");
  grid->addWidget(CaptionFor(IrigStartEdit, QStringLiteral("IRIG Start Time")), 1, 0);
  IrigStartEdit->setFixedWidth(IrigStartEdit->fontMetrics().horizontalAdvance(QStringLiteral("000:00:00:00")) + 24);
  grid->addWidget(IrigStartEdit, 1, 1);
  grid->addWidget(Label(group, "(DDD:HH:MM:SS)"), 1, 2);
  ExtractIrigButton = Button(group, "ExtractIrigButton", "Get First");
  grid->addWidget(ExtractIrigButton, 1, 3);
  GetFirstBitBtn = MakeHelpButton(group, "GetFirstBitBtn", QStringLiteral("About getting the first IRIG time"));
  grid->addWidget(GetFirstBitBtn, 1, 4, Qt::AlignLeft);
  grid->setColumnStretch(4, 1);
  return group;
}

QWidget* TAscbTxConfigForm1::BuildLive() {
  auto* group = new QGroupBox(QStringLiteral("Live Transmit Configuration"), this);
  auto* layout = new QVBoxLayout(group);
  auto* paths = new QGridLayout;
  const struct {
    const char* label;
    QLineEdit* TAscbTxConfigForm1::*edit;
    const char* editName;
    QPushButton* TAscbTxConfigForm1::*change;
    const char* changeName;
  } rows[] = {
      {"Bus 0 ESCAPE Registry", &TAscbTxConfigForm1::Bus0RegEdit, "Bus0RegEdit", &TAscbTxConfigForm1::Bus0RegChangeButton,
       "Bus0RegChangeButton"},
      {"Bus 0 ZEB Config File", &TAscbTxConfigForm1::Bus0CfgEdit, "Bus0CfgEdit", &TAscbTxConfigForm1::Bus0CfgChangeButton,
       "Bus0CfgChangeButton"},
      {"Bus 1 ESCAPE Registry", &TAscbTxConfigForm1::Bus1RegEdit, "Bus1RegEdit", &TAscbTxConfigForm1::Bus1RegChangeButton,
       "Bus1RegChangeButton"},
      {"Bus 1 ZEB Config File", &TAscbTxConfigForm1::Bus1CfgEdit, "Bus1CfgEdit", &TAscbTxConfigForm1::Bus1CfgChangeButton,
       "Bus1CfgChangeButton"},
  };
  int line = 0;
  for (const auto& row : rows) {
    this->*row.edit = Edit(group, row.editName);
    paths->addWidget(CaptionFor(this->*row.edit, QLatin1String(row.label)), line, 0);
    (this->*row.edit)->setMinimumWidth(kPathEditWidth);
    paths->addWidget(this->*row.edit, line, 1);
    this->*row.change = Button(group, row.changeName, "Change");
    paths->addWidget(this->*row.change, line, 2);
    ++line;
  }
  layout->addLayout(paths);

  auto* enables = new QHBoxLayout;
  Bus0TxEnable = Make<QCheckBox>(group, "Bus0TxEnable", "Bus 0 Transmit Enable");
  Bus1TxEnable = Make<QCheckBox>(group, "Bus1TxEnable", "Bus 1 Transmit Enable");
  enables->addWidget(Bus0TxEnable);
  enables->addWidget(Bus1TxEnable);
  enables->addStretch(1);
  layout->addLayout(enables);

  auto* nicIds = new QHBoxLayout;
  nicIds->addWidget(BuildBusNicIds(0));
  nicIds->addWidget(BuildBusNicIds(1));
  nicIds->addStretch(1);
  layout->addLayout(nicIds);
  WriteNicIdsCheckBox = Make<QCheckBox>(group, "WriteNicIdsCheckBox", "Write NIC IDs to KS10");
  layout->addWidget(WriteNicIdsCheckBox);
  return group;
}

QWidget* TAscbTxConfigForm1::BuildBusNicIds(int bus) {
  auto* group = new QGroupBox(bus == 0 ? QStringLiteral("Bus 0 NIC IDs") : QStringLiteral("Bus 1 NIC IDs"), this);
  group->setObjectName(bus == 0 ? QStringLiteral("Bus0NicIdsGroupBox") : QStringLiteral("Bus1NicIdsGroupBox"));
  auto* row = new QHBoxLayout(group);
  QLineEdit* edit = Edit(group, bus == 0 ? "Bus0NicIdsEdit" : "Bus1NicIdsEdit");
  edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0x00000000")) + 24);
  QPushButton* extract = Button(group, bus == 0 ? "Bus0ExtractButton" : "Bus1ExtractButton", "Extract From Reg");
  row->addWidget(edit);
  row->addWidget(extract);
  (bus == 0 ? Bus0NicIdsGroupBox : Bus1NicIdsGroupBox) = group;
  (bus == 0 ? Bus0NicIdsEdit : Bus1NicIdsEdit) = edit;
  (bus == 0 ? Bus0ExtractButton : Bus1ExtractButton) = extract;
  return group;
}

TAscbTxConfigForm1::BusControls TAscbTxConfigForm1::Bus(int bus) const {
  if (bus == 0) {
    return {Bus0RegEdit, Bus0RegChangeButton, Bus0CfgEdit, Bus0CfgChangeButton,
            Bus0TxEnable, Bus0NicIdsGroupBox, Bus0NicIdsEdit, Bus0ExtractButton};
  }
  return {Bus1RegEdit, Bus1RegChangeButton, Bus1CfgEdit, Bus1CfgChangeButton,
          Bus1TxEnable, Bus1NicIdsGroupBox, Bus1NicIdsEdit, Bus1ExtractButton};
}

void TAscbTxConfigForm1::ConnectControls() {
  AscbTxControls& controls = logic_.Controls();
  connect(StartButton, &QPushButton::clicked, this, &TAscbTxConfigForm1::StartButtonClick);
  connect(ExitButton, &QPushButton::clicked, this, &TAscbTxConfigForm1::ExitButtonClick);
  for (QRadioButton* mode : {LiveRadioButton, PlaybackRadioButton}) {
    connect(mode, &QRadioButton::clicked, this, [this, &controls] {
      Run([&] {
        controls.live = LiveRadioButton->isChecked();
        logic_.ModeButtonClick();
      });
    });
  }
  connect(LiveHelpBitBtn, &QPushButton::clicked, this, [this] { logic_.LiveHelpBitBtnClick(); });
  connect(PBHelpBitBtn, &QPushButton::clicked, this, [this] { logic_.PBHelpBitBtnClick(); });
  connect(GetFirstBitBtn, &QPushButton::clicked, this, [this] { logic_.GetFirstBitBtnClick(); });
  connect(PBFileEdit, &QLineEdit::textEdited, this, [this, &controls] {
    controls.playbackFile = Text(PBFileEdit);
    logic_.PBFileEditChange();
  });
  PBFileEdit->installEventFilter(this);
  connect(PBFileChangeButton, &QPushButton::clicked, this, [this] { Run([this] { logic_.PBFileChangeButtonClick(); }); });
  connect(IrigStartEdit, &QLineEdit::textEdited, this, [this, &controls] {
    controls.irigStart = Text(IrigStartEdit);
    logic_.IrigStartEditChange();
  });
  connect(ExtractIrigButton, &QPushButton::clicked, this, [this] { Run([this] { logic_.ExtractIrigButtonClick(); }); });
  connect(WriteNicIdsCheckBox, &QCheckBox::clicked, this, [this, &controls](bool checked) {
    Run([&] { controls.writeNicIds = checked; });
  });
  ConnectBus(0);
  ConnectBus(1);
}

void TAscbTxConfigForm1::ConnectBus(int bus) {
  AscbTxControls& controls = logic_.Controls();
  const BusControls c = Bus(bus);
  const auto index = static_cast<std::size_t>(bus);
  connect(c.registry, &QLineEdit::textEdited, this, [this, &controls, c, bus, index] {
    controls.registryPath[index] = Text(c.registry);
    logic_.RegistryEditChange(bus);
  });
  connect(c.config, &QLineEdit::textEdited, this, [this, &controls, c, bus, index] {
    controls.configPath[index] = Text(c.config);
    logic_.ConfigEditChange(bus);
  });
  connect(c.registryChange, &QPushButton::clicked, this,
          [this, bus] { Run([this, bus] { logic_.RegistryChangeButtonClick(bus); }); });
  connect(c.configChange, &QPushButton::clicked, this,
          [this, bus] { Run([this, bus] { logic_.ConfigChangeButtonClick(bus); }); });
  connect(c.txEnable, &QCheckBox::clicked, this, [&controls, index](bool checked) { controls.txEnable[index] = checked; });
  connect(c.nicIds, &QLineEdit::textEdited, this, [&controls, c, index] { controls.nicIds[index] = Text(c.nicIds); });
  connect(c.extract, &QPushButton::clicked, this, [this, bus] { Run([this, bus] { logic_.ExtractButtonClick(bus); }); });
}

void TAscbTxConfigForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FormShow();
}

bool TAscbTxConfigForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == PBFileEdit && event->type() == QEvent::FocusIn) logic_.PBFileEditEnter();
  if (watched == PBFileEdit && event->type() == QEvent::FocusOut) Run([this] { logic_.PBFileEditExit(); });
  return QWidget::eventFilter(watched, event);
}

void TAscbTxConfigForm1::FormShow() {
  ShowControls();
  ActiveKestrelListBox->clear();
  for (const AscbTxAdapterItem& item : logic_.FillAdapterList()) {
    ActiveKestrelListBox->addItem(QString::fromStdString(item.text));
  }
  if (ActiveKestrelListBox->count() > 0) ActiveKestrelListBox->setCurrentRow(0);
}

void TAscbTxConfigForm1::StartButtonClick() {
  Run([this] { logic_.StartButtonClick(ActiveKestrelListBox->currentRow()); });
}

void TAscbTxConfigForm1::StopTransmission() {
  Run([this] { logic_.StopTransmission(); });
}

void TAscbTxConfigForm1::ShowControls() {
  const AscbTxControls& controls = logic_.Controls();
  ShowChecked(LiveRadioButton, controls.live);
  ShowChecked(PlaybackRadioButton, !controls.live);
  ShowText(PBFileEdit, controls.playbackFile);
  ShowText(IrigStartEdit, controls.irigStart);
  ShowChecked(WriteNicIdsCheckBox, controls.writeNicIds);
  const AscbTxControlStates states = logic_.UpdateControlStates();
  for (QWidget* mode : {static_cast<QWidget*>(LiveRadioButton), static_cast<QWidget*>(PlaybackRadioButton)}) {
    mode->setEnabled(states.modeButtons);
  }
  PBFileEdit->setEnabled(states.playbackFile);
  PBFileChangeButton->setEnabled(states.playbackFile);
  IrigStartEdit->setEnabled(states.irigStart);
  WriteNicIdsCheckBox->setEnabled(states.liveSetup);
  for (int bus = 0; bus < 2; ++bus) {
    const BusControls c = Bus(bus);
    const auto index = static_cast<std::size_t>(bus);
    ShowText(c.registry, controls.registryPath[index]);
    ShowText(c.config, controls.configPath[index]);
    ShowText(c.nicIds, controls.nicIds[index]);
    ShowChecked(c.txEnable, controls.txEnable[index]);
    for (QWidget* live : {static_cast<QWidget*>(c.registry), static_cast<QWidget*>(c.registryChange),
                          static_cast<QWidget*>(c.config), static_cast<QWidget*>(c.configChange),
                          static_cast<QWidget*>(c.txEnable)}) {
      live->setEnabled(states.liveSetup);
    }
    c.nicIdsGroup->setEnabled(states.nicIds);
    c.nicIds->setEnabled(states.nicIds);
    c.extract->setEnabled(states.nicIds);
  }
  StartButton->setText(QString::fromStdString(logic_.StartCaption()));
}

}  // namespace cvx
