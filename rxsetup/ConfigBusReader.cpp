#include "rxsetup/ConfigBusReader.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "dbtools/ConsumeAllGenerator.h"
#include "engine/FolderTree.h"
#include "platform/qt/TypingLimit.h"
#include "platform/qt/WindowEdits.h"
#include "rxsetup/AscbHwUpdate.h"
#include "rxsetup/AscbRxTabConfigForm.h"
#include "rxsetup/HardwareSets.h"
#include "rxsetup/SettingsSnapshots.h"
#include "rxsetup/WindowControls.h"
#include "ui/MainFormAccess.h"
#include "ui/main/SmallDialogs.h"

namespace cvx {

TConfigBusReader* ConfigBusReader = nullptr;

QWidget* CreateConfigBusReader() {
  ConfigBusReader = new TConfigBusReader(*MainFormLink());
  return ConfigBusReader;
}

namespace {

constexpr int kFormHeight = 825;
constexpr int kIrigStartLength = 25;
constexpr int kUdpAddressLength = 63;

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QLineEdit* edit) { return edit->text().toStdString(); }

// Radio buttons in a group of their own, the id of each its index; exclusive, so one stays checked.
QButtonGroup* Radios(QWidget* parent, QGridLayout* layout, int row,
                     std::initializer_list<std::pair<const char*, const char*>> buttons) {
  auto* group = new QButtonGroup(parent);
  int id = 0;
  for (const auto& [name, caption] : buttons) {
    auto* button = new QRadioButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QLatin1String(name));
    group->addButton(button, id);
    layout->addWidget(button, row, id++);
  }
  return group;
}

int SourceId(SourceChoice choice) { return choice == SourceChoice::Live ? 0 : choice == SourceChoice::Playback ? 1 : -1; }
int BusId(BusChoice choice) { return choice == BusChoice::AscbD ? 0 : choice == BusChoice::AscbAbc ? 1 : -1; }
SourceChoice SourceOf(int id) { return id == 0 ? SourceChoice::Live : id == 1 ? SourceChoice::Playback : SourceChoice::None; }
BusChoice BusOf(int id) { return id == 0 ? BusChoice::AscbD : id == 1 ? BusChoice::AscbAbc : BusChoice::None; }

}  // namespace

TConfigBusReader::TConfigBusReader(MainFormAccess& main) : core_(main) {
  setObjectName(QStringLiteral("ConfigBusReader"));
  setWindowTitle(QStringLiteral("Corvexanth ASCB Receive Configuration"));
  setModal(true);
  setSizeGripEnabled(true);
  auto* layout = new QVBoxLayout(this);
  MakeOptionsMenu();
  ASCB_Page_Control = new QTabWidget(this);
  ASCB_Page_Control->setObjectName(QStringLiteral("ASCB_Page_Control"));
  ASCBDE = new QWidget(ASCB_Page_Control);
  ASCBDE->setObjectName(QStringLiteral("ASCBDE"));
  auto* columns = new QHBoxLayout(ASCBDE);
  auto* left = new QVBoxLayout();
  auto* right = new QVBoxLayout();
  for (QWidget* box : {MakeSourceBox(), MakeDatabaseBox(), MakeRegistryBox(), MakeMapBox()}) left->addWidget(box);
  left->addStretch(1);
  for (QWidget* box : {MakeRecordingBox(), MakePlaybackBox(), MakeCsvBox(), MakeAbcBox(), MakeFontBox()}) {
    right->addWidget(box);
  }
  right->addStretch(1);
  columns->addLayout(left, 1);
  columns->addLayout(right, 1);
  ASCB_Page_Control->addTab(ASCBDE, QStringLiteral("ASCB RX Configuration"));
  MakeHardwareSetTabs();
  layout->addWidget(ASCB_Page_Control, 1);
  layout->addWidget(MakeButtons());
  resize(1000, kFormHeight);
  core_.ShowUploadBoxes = [this] { ShowUploadBoxes(); };
  core_.ShowConsumeAllRun = [this] { ShowConsumeAllRun(); };
  SetReceiveSetup(this);
}

TConfigBusReader::~TConfigBusReader() {
  if (ReceiveSetup() == this) SetReceiveSetup(nullptr);
  if (ConfigBusReader == this) ConfigBusReader = nullptr;
}

void TConfigBusReader::MakeOptionsMenu() {
  auto* bar = new QMenuBar(this);
  QMenu* options = bar->addMenu(QStringLiteral("Options"));
  QAction* save = options->addAction(QStringLiteral("Save Settings"), this, &TConfigBusReader::SaveSettingsClick);
  QAction* load =
      options->addAction(QStringLiteral("Load Saved Settings"), this, &TConfigBusReader::LoadSavedSettingsClick);
  QAction* tool = options->addAction(QStringLiteral("Open Tab Configuration Tool"), this,
                                     &TConfigBusReader::OpenTabConfigurationTool1Click);
  // Each item needs the window it shows, made at start after this dialog.
  const auto available = [save, load, tool] {
    save->setEnabled(SaveAsForm != nullptr);
    load->setEnabled(WindowCommands.selectFile != nullptr);
    tool->setEnabled(AscbRxTabConfigForm1 != nullptr);
  };
  available();
  connect(options, &QMenu::aboutToShow, this, available);
  layout()->setMenuBar(bar);
}

void TConfigBusReader::MakeHardwareSetTabs() {
  const HardwareSetTable sets = ReadHardwareSets(Paths.hardwareSetFile);
  for (int i = 0; i < sets.count; ++i) {
    HardwareSetTabs.push_back(new AscbHwUpdateClass(*ASCB_Page_Control, sets.records[static_cast<std::size_t>(i)], *this));
  }
}

void TConfigBusReader::SaveSettingsClick() {
  ReadControls();
  cvx::SaveSettingsClick(core_, [](const std::string& label, const std::string& proposal) -> std::optional<std::string> {
    if (!SaveAsForm) return std::nullopt;
    SaveAsForm->SaveAsFileEdit->setText(QString::fromStdString(proposal));
    return SaveAsForm->AskPath(label);
  });
  ShowControls();
}

void TConfigBusReader::LoadSavedSettingsClick() {
  MainFormAccess* main = MainFormLink();
  if (!main || !WindowCommands.selectFile) return;
  cvx::LoadSavedSettingsClick(core_, *main, *WindowCommands.selectFile);
  ShowControls();
}

void TConfigBusReader::OpenTabConfigurationTool1Click() {
  if (!AscbRxTabConfigForm1) return;
  AscbRxTabConfigForm1->exec();
  // The tool showed a set's database here while it was open.
  ShowControls();
}

QLineEdit* TConfigBusReader::FileEdit(QWidget* parent, const char* name, bool readOnly) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QLatin1String(name));
  edit->setReadOnly(readOnly);
  edit->setMinimumWidth(300);
  return edit;
}

QPushButton* TConfigBusReader::Button(QWidget* parent, const char* name, const QString& caption,
                                      void (ConfigBusReaderCore::*handler)()) {
  QPushButton* button = MakeButton(parent, name, caption);
  button->setAutoDefault(false);
  if (handler) connect(button, &QPushButton::clicked, this, [this, handler] { Run(handler); });
  return button;
}

QPushButton* TConfigBusReader::HelpButton(QWidget* parent, const char* name) {
  const auto help = std::find_if(kReceiveSetupHelp.begin(), kReceiveSetupHelp.end(),
                                 [name](const ReceiveSetupHelp& h) { return std::string_view(h.button) == name; });
  QPushButton* button =
      MakeHelpButton(parent, name, help != kReceiveSetupHelp.end() ? QLatin1String(help->tip) : QString());
  connect(button, &QPushButton::clicked, this, [this, name] { core_.HelpButtonClick(name); });
  return button;
}

QCheckBox* TConfigBusReader::CheckBox(QWidget* parent, const char* name, const QString& caption) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(QLatin1String(name));
  return box;
}

void TConfigBusReader::AddFileRow(QGridLayout* layout, int row, const QString& caption, QLineEdit* edit,
                                  QPushButton* change) {
  layout->addWidget(CaptionFor(edit, caption), row, 0);
  layout->addWidget(edit, row, 1);
  layout->addWidget(change, row, 2);
}

QWidget* TConfigBusReader::MakeSourceBox() {
  QGridLayout* layout = nullptr;
  QGroupBox* box = MakeGridGroup(this, "DataSourceGroup", QStringLiteral("Data Source"), layout);
  source_ = Radios(box, layout, 0, {{"ConfigLiveRadioBtn", "ASCB KESTREL-10 [Live]"}, {"ConfigSsdRadioBtn", "Playback [Recorded]"}});
  layout->addWidget(HelpButton(box, "DataSrcHelpButton"), 0, 2);
  connect(source_->button(0), &QAbstractButton::clicked, this, [this] { Run(&ConfigBusReaderCore::ConfigLiveRadioBtnClick); });
  connect(source_->button(1), &QAbstractButton::clicked, this, [this] { Run(&ConfigBusReaderCore::ConfigSsdRadioBtnClick); });
  bus_ = Radios(box, layout, 1, {{"ASCBDERadioButton", "ASCB-D, eASCB, eASCB-MAX"}, {"ASCBABCRadioButton", "ASCB-A,B,C"}});
  layout->addWidget(new QLabel(QStringLiteral("Kestrel-10 Adapters"), box), 2, 0, 1, 3);
  ActiveKestrelListBox = new QListWidget(box);
  ActiveKestrelListBox->setObjectName(QStringLiteral("ActiveKestrelListBox"));
  ActiveKestrelListBox->setMaximumHeight(ActiveKestrelListBox->fontMetrics().height() * 6);
  connect(ActiveKestrelListBox, &QListWidget::currentRowChanged, this, [this](int line) {
    core_.OnListBoxClick(line);
    ShowAdapterList();
  });
  layout->addWidget(ActiveKestrelListBox, 3, 0, 1, 3);
  return box;
}

QWidget* TConfigBusReader::MakeDatabaseBox() {
  QGridLayout* layout = nullptr;
  QGroupBox* box = MakeGridGroup(this, "DatabaseGroup", QStringLiteral("ESCAPE Configuration Database"), layout);
  ConfigDBFile = FileEdit(box, "ConfigDBFile", true);
  AddFileRow(layout, 0, QStringLiteral("Database"), ConfigDBFile,
             Button(box, "ConfigDBSelectBtn", QStringLiteral("Change"), &ConfigBusReaderCore::ConfigDBSelectBtnClick));
  ConfigDBConfigComboBox = new QComboBox(box);
  ConfigDBConfigComboBox->setObjectName(QStringLiteral("ConfigDBConfigComboBox"));
  connect(ConfigDBConfigComboBox, &QComboBox::currentIndexChanged, this, [this](int index) {
    ReadControls();
    core_.ConfigDBConfigComboBoxChange(index);
    ShowControls();
  });
  layout->addWidget(CaptionFor(ConfigDBConfigComboBox, QStringLiteral("Configuration")), 1, 0);
  layout->addWidget(ConfigDBConfigComboBox, 1, 1, 1, 2);
  auto* consumeAll = new QHBoxLayout();
  GenConsAllButton = Button(box, "GenConsAllButton", QStringLiteral("Gen Consume All"),
                            &ConfigBusReaderCore::GenConsAllButtonClick);
  eASCBMAXCheckBox = CheckBox(box, "eASCBMAXCheckBox", QStringLiteral("eASCB-MAX"));
  consumeAll->addWidget(GenConsAllButton);
  consumeAll->addWidget(eASCBMAXCheckBox);
  consumeAll->addWidget(HelpButton(box, "GenConsAllHelpButton"));
  consumeAll->addStretch(1);
  layout->addLayout(consumeAll, 2, 0, 1, 3);
  ProgressBar1 = new QProgressBar(box);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setRange(0, kConsumeAllSteps);
  ProgressBar1->setTextVisible(false);
  PaintStatusColour(*ProgressBar1, QPalette::Highlight, IndicatorColour::Lime);
  ProgressBar1->hide();
  layout->addWidget(ProgressBar1, 3, 0, 1, 3);
  return box;
}

QWidget* TConfigBusReader::MakeRegistryBox() {
  QGridLayout* layout = nullptr;
  QGroupBox* box = MakeGridGroup(this, "RegistryGroup", QStringLiteral("Registries"), layout);
  NicRegFile = FileEdit(box, "NicRegFile", true);
  AddFileRow(layout, 0, QStringLiteral("NIC Registry"), NicRegFile,
             Button(box, "NicRegSelectBtn", QStringLiteral("Change"), &ConfigBusReaderCore::NicRegSelectBtnClick));
  EscapeRegFile = FileEdit(box, "EscapeRegFile", true);
  AddFileRow(layout, 1, QStringLiteral("ESCAPE Registry"), EscapeRegFile,
             Button(box, "EscapeRegSelectBtn", QStringLiteral("Change"), &ConfigBusReaderCore::EscapeRegSelectBtnClick));
  auto* uploads = new QHBoxLayout();
  AutoFTPNICCheckBox1 = CheckBox(box, "AutoFTPNICCheckBox1", QStringLiteral("Auto FTP NIC REG"));
  AutoFTPESCCheckBox1 = CheckBox(box, "AutoFTPESCCheckBox1", QStringLiteral("Auto FTP ESC REG"));
  uploads->addWidget(AutoFTPNICCheckBox1);
  uploads->addWidget(HelpButton(box, "FtpNicHelpButton"));
  uploads->addWidget(AutoFTPESCCheckBox1);
  uploads->addWidget(HelpButton(box, "FtpEscHelpButton"));
  uploads->addStretch(1);
  layout->addLayout(uploads, 2, 0, 1, 3);
  return box;
}

QWidget* TConfigBusReader::MakeMapBox() {
  QGridLayout* layout = nullptr;
  QGroupBox* box = MakeGridGroup(this, "MapGroup", QStringLiteral("Channel MAP"), layout);
  ConfigMappingFile = FileEdit(box, "ConfigMappingFile", false);
  AddFileRow(layout, 0, QStringLiteral("MAP File"), ConfigMappingFile,
             Button(box, "ConfigMapFileSelectBtn", QStringLiteral("Change"),
                    &ConfigBusReaderCore::ConfigMapFileSelectBtnClick));
  auto* upload = new QHBoxLayout();
  AutoFTPZEBCheckBox1 = CheckBox(box, "AutoFTPZEBCheckBox1", QStringLiteral("Auto FTP ZEB.CFG "));
  upload->addWidget(AutoFTPZEBCheckBox1);
  upload->addWidget(HelpButton(box, "FtpZebHelpButton"));
  upload->addStretch(1);
  layout->addLayout(upload, 1, 0, 1, 3);
  return box;
}

QWidget* TConfigBusReader::MakeRecordingBox() {
  QGridLayout* layout = nullptr;
  QGroupBox* box = MakeGridGroup(this, "RecordingGroup", QStringLiteral("Recording"), layout);
  ConfigRecFile = FileEdit(box, "ConfigRecFile", false);
  ConfigRecFileBtn =
      Button(box, "ConfigRecFileBtn", QStringLiteral("Change"), &ConfigBusReaderCore::ConfigRecFileBtnClick);
  AddFileRow(layout, 0, QStringLiteral("Recording File"), ConfigRecFile, ConfigRecFileBtn);
  UserMinuteLimitEdit = new QLineEdit(box);
  UserMinuteLimitEdit->setObjectName(QStringLiteral("UserMinuteLimitEdit"));
  UserMinuteLimitEdit->setMaximumWidth(80);
  layout->addWidget(CaptionFor(UserMinuteLimitEdit, QStringLiteral("File Limit (minutes)")), 1, 0);
  layout->addWidget(UserMinuteLimitEdit, 1, 1, Qt::AlignLeft);
  LegacyZebFileExtCheckBox = CheckBox(box, "LegacyZebFileExtCheckBox", QStringLiteral("Legacy ZEB File Extension Mode"));
  CircRecModeCheckBox = CheckBox(box, "CircRecModeCheckBox", QStringLiteral("Circular Recording Mode"));
  // Only the operator's click acts, never the load's own setting of the box.
  connect(LegacyZebFileExtCheckBox, &QCheckBox::clicked, this,
          [this] { Run(&ConfigBusReaderCore::LegacyZebFileExtCheckBoxClick); });
  connect(CircRecModeCheckBox, &QCheckBox::clicked, this, [this] { Run(&ConfigBusReaderCore::CircRecModeCheckBoxClick); });
  layout->addWidget(LegacyZebFileExtCheckBox, 2, 0, 1, 2);
  layout->addWidget(HelpButton(box, "ZebExtHelpButton"), 2, 2);
  layout->addWidget(CircRecModeCheckBox, 3, 0, 1, 2);
  layout->addWidget(HelpButton(box, "CircRecHelpButton"), 3, 2);
  return box;
}

QWidget* TConfigBusReader::MakePlaybackBox() {
  QGridLayout* layout = nullptr;
  QGroupBox* box = MakeGridGroup(this, "PlaybackGroup", QStringLiteral("Playback"), layout);
  ConfigSsdFile = FileEdit(box, "ConfigSsdFile", false);
  ConfigSsdFileSelectBtn = Button(box, "ConfigSsdFileSelectBtn", QStringLiteral("Change"),
                                  &ConfigBusReaderCore::ConfigSsdFileSelectBtnClick);
  AddFileRow(layout, 0, QStringLiteral("Playback File"), ConfigSsdFile, ConfigSsdFileSelectBtn);
  IrigStartTimeEdit = new QLineEdit(box);
  IrigStartTimeEdit->setObjectName(QStringLiteral("IrigStartTimeEdit"));
  IrigStartTimeEdit->setValidator(new TypingLimit(kIrigStartLength, false, IrigStartTimeEdit));
  IrigStartTimeEdit->setMaximumWidth(IrigStartTimeEdit->fontMetrics().horizontalAdvance(QStringLiteral("0000:00:00:0000")));
  ExtractIrigButton =
      Button(box, "ExtractIrigButton", QStringLiteral("Extract"), &ConfigBusReaderCore::ExtractIrigButtonClick);
  layout->addWidget(CaptionFor(IrigStartTimeEdit, QStringLiteral("IRIG Start Time")), 1, 0);
  auto* start = new QHBoxLayout();
  start->addWidget(IrigStartTimeEdit);
  start->addWidget(ExtractIrigButton);
  start->addStretch(1);
  layout->addLayout(start, 1, 1, 1, 2);
  UseRecREGCheckBox = CheckBox(box, "UseRecREGCheckBox", QStringLiteral("Use Recorded Registry"));
  StrictParseCheckBox = CheckBox(box, "StrictParseCheckBox", QStringLiteral("Strict Parse"));
  ContinuousPlaybackCheckBox = CheckBox(box, "ContinuousPlaybackCheckBox", QStringLiteral("Continuous Playback"));
  FastPlaybackCheckBox = CheckBox(box, "FastPlaybackCheckBox", QStringLiteral("Fast Playback"));
  connect(FastPlaybackCheckBox, &QCheckBox::clicked, this, [this] { Run(&ConfigBusReaderCore::FastPlaybackCheckBoxClick); });
  const std::pair<QCheckBox*, const char*> options[] = {{UseRecREGCheckBox, "UseRecRegHelpButton"},
                                                        {StrictParseCheckBox, "StrictParseHelpButton"},
                                                        {ContinuousPlaybackCheckBox, "ContPbHelpButton"},
                                                        {FastPlaybackCheckBox, "FastPbHelpButton"}};
  int row = 2;
  for (const auto& [option, help] : options) {
    layout->addWidget(option, row, 0, 1, 2);
    layout->addWidget(HelpButton(box, help), row++, 2);
  }
  return box;
}

QWidget* TConfigBusReader::MakeCsvBox() {
  QGridLayout* layout = nullptr;
  QGroupBox* box = MakeGridGroup(this, "CsvGroup", QStringLiteral("CSV Capture and UDP Output"), layout);
  ConfigCsvFile = FileEdit(box, "ConfigCsvFile", false);
  AddFileRow(layout, 0, QStringLiteral("CSV File"), ConfigCsvFile,
             Button(box, "ConfigCsvFileBtn", QStringLiteral("Change"), &ConfigBusReaderCore::ConfigCsvFileBtnClick));
  AddTstampCheckBox = CheckBox(box, "AddTstampCheckBox", QStringLiteral("Add Timestamp"));
  layout->addWidget(AddTstampCheckBox, 1, 0, 1, 2);
  layout->addWidget(HelpButton(box, "CsvAddTsHelpButton"), 1, 2);
  UDPAddress = new QLineEdit(box);
  UDPAddress->setObjectName(QStringLiteral("UDPAddress"));
  UDPAddress->setValidator(new TypingLimit(kUdpAddressLength, false, UDPAddress));
  layout->addWidget(CaptionFor(UDPAddress, QStringLiteral("UDP Output Base Address")), 2, 0);
  layout->addWidget(UDPAddress, 2, 1);
  return box;
}

QWidget* TConfigBusReader::MakeAbcBox() {
  QGridLayout* layout = nullptr;
  QGroupBox* box = MakeGridGroup(this, "AbcGroup", QStringLiteral("ASCB-A,B,C Definition"), layout);
  ASCB_ABC_CSV_ConfigFileEdit = FileEdit(box, "ASCB_ABC_CSV_ConfigFileEdit", true);
  layout->addWidget(ASCB_ABC_CSV_ConfigFileEdit, 0, 0, 1, 3);
  layout->addWidget(Button(box, "ConfigCSVSelectButton", QStringLiteral("Load / Change"),
                           &ConfigBusReaderCore::ConfigCSVSelectButtonClick),
                    1, 1);
  layout->addWidget(
      Button(box, "ClearASCB_ABCButton", QStringLiteral("Clear"), &ConfigBusReaderCore::ClearASCB_ABCButtonClick), 1, 2);
  layout->setColumnStretch(0, 1);
  return box;
}

QWidget* TConfigBusReader::MakeFontBox() {
  return MakeRadioGroup(this, "FontSizeRadioGrp", QStringLiteral("Font Size"),
                        {QStringLiteral("Small"), QStringLiteral("Medium"), QStringLiteral("Large")}, fontSize_,
                        Qt::Horizontal);
}

QWidget* TConfigBusReader::MakeButtons() {
  auto* row = new QWidget(this);
  auto* layout = new QHBoxLayout(row);
  layout->addStretch(1);
  ConfigOkBtn = Button(row, "ConfigOkBtn", QStringLiteral("OK"), nullptr);
  ConfigCancelBtn = Button(row, "ConfigCancelBtn", QStringLiteral("Cancel"), nullptr);
  connect(ConfigOkBtn, &QPushButton::clicked, this, &TConfigBusReader::ConfigOkBtnClick);
  connect(ConfigCancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  layout->addWidget(ConfigOkBtn);
  layout->addWidget(ConfigCancelBtn);
  return row;
}

void TConfigBusReader::LoadFormFromSettings(bool reloadDatabase) {
  core_.LoadFormFromSettings(reloadDatabase);
  ShowControls();
}

ModalResult TConfigBusReader::ShowModal() { return exec() == QDialog::Accepted ? ModalResult::Ok : ModalResult::Cancel; }

void TConfigBusReader::reject() {
  if (core_.Controls().consumeAllRunning) return;
  QDialog::reject();
}

bool TConfigBusReader::ConfigOkLive() {
  ReadControls();
  const bool accepted = core_.ConfigOkLive();
  ShowControls();
  return accepted;
}

void TConfigBusReader::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
  ConfigASCBDFormCreate();
}

void TConfigBusReader::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) ConfigASCBDFormCreate();
}

void TConfigBusReader::FormShow() {
  resize(width(), kFormHeight);
  if (!HardwareSetTabs.empty()) ASCB_Page_Control->setCurrentWidget(HardwareSetTabs.front());
  ASCB_Page_Control->setCurrentWidget(ASCBDE);
}

// Only the list: an activation can come inside another handler (after its box or file dialog), whose
// controls it must leave alone.
void TConfigBusReader::ConfigASCBDFormCreate() {
  core_.ConfigASCBDFormCreate();
  ShowAdapterList();
}

void TConfigBusReader::ConfigOkBtnClick() {
  ReadControls();
  const bool accepted = core_.ConfigOkBtnClick();
  ShowControls();
  if (accepted) accept();
}

void TConfigBusReader::Run(void (ConfigBusReaderCore::*handler)()) {
  ReadControls();
  (core_.*handler)();
  ShowControls();
}

void TConfigBusReader::ReadControls() {
  ReceiveSetupControls& c = core_.Controls();
  c.NicRegFile = S(NicRegFile);
  c.EscapeRegFile = S(EscapeRegFile);
  c.ConfigMappingFile = S(ConfigMappingFile);
  c.ConfigRecFile = S(ConfigRecFile);
  c.ConfigSsdFile = S(ConfigSsdFile);
  c.ConfigCsvFile = S(ConfigCsvFile);
  c.UDPAddress = S(UDPAddress);
  c.UserMinuteLimitEdit = S(UserMinuteLimitEdit);
  c.IrigStartTimeEdit = S(IrigStartTimeEdit);
  c.source = SourceOf(source_->checkedId());
  c.bus = BusOf(bus_->checkedId());
  c.FontSizeRadioGrp = fontSize_->checkedId();
  c.ContinuousPlaybackCheckBox = ContinuousPlaybackCheckBox->isChecked();
  c.UseRecREGCheckBox = UseRecREGCheckBox->isChecked();
  c.FastPlaybackCheckBox = FastPlaybackCheckBox->isChecked();
  c.LegacyZebFileExtCheckBox = LegacyZebFileExtCheckBox->isChecked();
  c.CircRecModeCheckBox = CircRecModeCheckBox->isChecked();
  c.StrictParseCheckBox = StrictParseCheckBox->isChecked();
  c.AddTstampCheckBox = AddTstampCheckBox->isChecked();
  c.eASCBMAXCheckBox = eASCBMAXCheckBox->isChecked();
  c.AutoFTPNICCheckBox1 = AutoFTPNICCheckBox1->isChecked();
  c.AutoFTPESCCheckBox1 = AutoFTPESCCheckBox1->isChecked();
  c.AutoFTPZEBCheckBox1 = AutoFTPZEBCheckBox1->isChecked();
}

void TConfigBusReader::ShowControls() {
  const ReceiveSetupControls& c = core_.Controls();
  ConfigDBFile->setText(Q(c.ConfigDBFile));
  {
    const QSignalBlocker filling(ConfigDBConfigComboBox);
    ConfigDBConfigComboBox->clear();
    for (const std::string& name : c.ConfigDBConfigComboBox) ConfigDBConfigComboBox->addItem(Q(name));
    ConfigDBConfigComboBox->setCurrentIndex(c.ConfigDBConfigIndex);
  }
  const std::pair<QLineEdit*, const std::string*> edits[] = {
      {NicRegFile, &c.NicRegFile},         {EscapeRegFile, &c.EscapeRegFile},
      {ConfigMappingFile, &c.ConfigMappingFile}, {ConfigRecFile, &c.ConfigRecFile},
      {ConfigSsdFile, &c.ConfigSsdFile},   {ConfigCsvFile, &c.ConfigCsvFile},
      {UDPAddress, &c.UDPAddress},         {UserMinuteLimitEdit, &c.UserMinuteLimitEdit},
      {IrigStartTimeEdit, &c.IrigStartTimeEdit}, {ASCB_ABC_CSV_ConfigFileEdit, &c.ASCB_ABC_CSV_ConfigFileEdit}};
  for (const auto& [edit, text] : edits) {
    if (edit->text().toStdString() != *text) edit->setText(Q(*text));
  }
  CheckRadio(source_, SourceId(c.source));
  CheckRadio(bus_, BusId(c.bus));
  CheckRadio(fontSize_, c.FontSizeRadioGrp);
  ConfigRecFile->setEnabled(c.recordingEnabled);
  ConfigRecFileBtn->setEnabled(c.recordingEnabled);
  ConfigSsdFile->setEnabled(c.playbackEnabled);
  ConfigSsdFileSelectBtn->setEnabled(c.playbackEnabled);
  const std::pair<QCheckBox*, bool> boxes[] = {
      {ContinuousPlaybackCheckBox, c.ContinuousPlaybackCheckBox},
      {UseRecREGCheckBox, c.UseRecREGCheckBox},                   {FastPlaybackCheckBox, c.FastPlaybackCheckBox},
      {LegacyZebFileExtCheckBox, c.LegacyZebFileExtCheckBox},     {CircRecModeCheckBox, c.CircRecModeCheckBox},
      {StrictParseCheckBox, c.StrictParseCheckBox},               {AddTstampCheckBox, c.AddTstampCheckBox},
      {eASCBMAXCheckBox, c.eASCBMAXCheckBox}};
  for (const auto& [box, checked] : boxes) box->setChecked(checked);
  ShowUploadBoxes();
  ShowConsumeAllRun();
  ShowAdapterList();
}

void TConfigBusReader::ShowConsumeAllRun() {
  const ReceiveSetupControls& c = core_.Controls();
  setEnabled(!c.consumeAllRunning);
  GenConsAllButton->setEnabled(core_.GenConsAllButtonEnabled());
  // Hidden before its reset, so that the 0 is never painted after the last step; setValue paints each
  // step as it comes, however close the next one follows.
  ProgressBar1->setVisible(c.ProgressBar1Visible);
  ProgressBar1->setValue(c.ProgressBar1Position);
}

void TConfigBusReader::ShowUploadBoxes() {
  const ReceiveSetupControls& c = core_.Controls();
  const struct {
    QCheckBox* box;
    bool checked;
    IndicatorColour colour;
  } uploads[] = {{AutoFTPNICCheckBox1, c.AutoFTPNICCheckBox1, c.AutoFTPNICColour},
                 {AutoFTPESCCheckBox1, c.AutoFTPESCCheckBox1, c.AutoFTPESCColour},
                 {AutoFTPZEBCheckBox1, c.AutoFTPZEBCheckBox1, c.AutoFTPZEBColour}};
  for (const auto& upload : uploads) {
    upload.box->setChecked(upload.checked);
    PaintStatusColour(*upload.box, QPalette::Window, upload.colour);
    upload.box->repaint();
  }
}

void TConfigBusReader::ShowAdapterList() {
  const ReceiveSetupControls& c = core_.Controls();
  const QSignalBlocker filling(ActiveKestrelListBox);
  ActiveKestrelListBox->clear();
  for (const std::string& line : c.ActiveKestrelListBox) ActiveKestrelListBox->addItem(Q(line));
  ActiveKestrelListBox->setCurrentRow(c.ActiveKestrelIndex);
}

}  // namespace cvx
