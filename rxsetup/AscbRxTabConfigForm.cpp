#include "rxsetup/AscbRxTabConfigForm.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "engine/FolderTree.h"
#include "platform/qt/QtDialogs.h"
#include "platform/qt/WindowEdits.h"
#include "rxsetup/ConfigBusReader.h"
#include "rxsetup/Kest10SetSelectForm.h"
#include "rxsetup/WindowControls.h"

namespace cvx {

TAscbRxTabConfigForm1* AscbRxTabConfigForm1 = nullptr;

QWidget* CreateAscbRxTabConfigForm1() {
  if (!ConfigBusReader || !Kest10SetSelectForm1) return nullptr;
  AscbRxTabConfigForm1 = new TAscbRxTabConfigForm1(ConfigBusReader->Core(), *Kest10SetSelectForm1);
  return AscbRxTabConfigForm1;
}

void ConfigurationComboBox::showPopup() {
  if (dropDown) dropDown();
  QComboBox::showPopup();
}

namespace {

// A group of rows whose edits take the width.
QGroupBox* Panel(QWidget* parent, const char* name, const QString& caption, QGridLayout*& rows) {
  QGroupBox* panel = MakeGridGroup(parent, name, caption, rows);
  rows->setColumnStretch(1, 1);
  return panel;
}

const SetFileButton* FileButtonOf(SetField field) {
  for (const SetFileButton& button : kSetFileButtons) {
    if (button.field == field) return &button;
  }
  return nullptr;
}

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace

TAscbRxTabConfigForm1::TAscbRxTabConfigForm1(ConfigBusReaderCore& receive, SavedSetsPrompt& sets)
    : logic_(receive, sets, Paths.hardwareSetFile) {
  setObjectName(QStringLiteral("AscbRxTabConfigForm1"));
  setWindowTitle(QStringLiteral("ASCB Rx Tab Configuration Form"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(MakeDatabasePanel());
  layout->addWidget(MakeMauNicPanel());
  layout->addWidget(MakeAdapterPanel());
  layout->addLayout(MakeButtons());
  resize(860, sizeHint().height());
}

TAscbRxTabConfigForm1::~TAscbRxTabConfigForm1() {
  if (AscbRxTabConfigForm1 == this) AscbRxTabConfigForm1 = nullptr;
}

QPushButton* TAscbRxTabConfigForm1::Button(QWidget* parent, const char* name, const QString& caption,
                                           void (AscbRxTabConfigLogic::*handler)()) {
  QPushButton* button = MakeButton(parent, name, caption);
  button->setAutoDefault(false);
  connect(button, &QPushButton::clicked, this, [this, handler] { Run([this, handler] { (logic_.*handler)(); }); });
  return button;
}

void TAscbRxTabConfigForm1::AddFieldRow(QWidget& panel, QGridLayout& rows, SetField field, const char* label) {
  const int row = NextGridRow(rows);
  auto* edit = new QLineEdit(&panel);
  edit->setObjectName(QLatin1String(InfoOf(field).editName));
  edit->setMinimumWidth(420);
  rows.addWidget(CaptionFor(edit, QLatin1String(label)), row, 0);
  rows.addWidget(edit, row, 1);
  edits_[static_cast<std::size_t>(field)] = edit;
  if (const SetFileButton* change = FileButtonOf(field)) {
    QPushButton* button = MakeButton(&panel, change->button, QStringLiteral("Change"));
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [this, change] { Run([this, change] { logic_.FileButtonClick(*change); }); });
    rows.addWidget(button, row, 2);
  }
}

QWidget* TAscbRxTabConfigForm1::MakeDatabasePanel() {
  QGridLayout* rows = nullptr;
  QGroupBox* panel = Panel(this, "DatabasePanel", QStringLiteral("ESCAPE Database and MAP"), rows);
  AddFieldRow(*panel, *rows, SetField::Database, "Escape Database");
  EscDbButton = Button(panel, "EscDbButton", QStringLiteral("Change"), &AscbRxTabConfigLogic::EscDbButtonClick);
  rows->addWidget(EscDbButton, 0, 2);
  ConfigComboBox = new ConfigurationComboBox(panel);
  ConfigComboBox->setObjectName(QStringLiteral("ConfigComboBox"));
  // Shows a set's stored configuration even when its database is not listed; chosen, never typed.
  ConfigComboBox->setEditable(true);
  ConfigComboBox->lineEdit()->setReadOnly(true);
  NameEditableText(*ConfigComboBox, QStringLiteral("Configuration"));
  ConfigComboBox->dropDown = [this] { Run([this] { logic_.ConfigComboBoxDropDown(); }); };
  const int row = NextGridRow(*rows);
  rows->addWidget(CaptionFor(ConfigComboBox, QStringLiteral("Configuration")), row, 0);
  rows->addWidget(ConfigComboBox, row, 1);
  AddFieldRow(*panel, *rows, SetField::MapFile, "Mapping File");
  return panel;
}

QWidget* TAscbRxTabConfigForm1::MakeMauNicPanel() {
  QGridLayout* rows = nullptr;
  QGroupBox* panel = Panel(this, "MauNicPanel", QStringLiteral("MAU NIC"), rows);
  AddFieldRow(*panel, *rows, SetField::MauNicRegistry, "NIC Registry");
  AddFieldRow(*panel, *rows, SetField::MauEscapeRegistry, "ESCAPE Registry");
  AddFieldRow(*panel, *rows, SetField::MauNicAddress, "IP Address");
  return panel;
}

QWidget* TAscbRxTabConfigForm1::MakeAdapterPanel() {
  QGridLayout* rows = nullptr;
  QGroupBox* panel = Panel(this, "KestrelPanel", QStringLiteral("Kestrel-10"), rows);
  AddFieldRow(*panel, *rows, SetField::SystemConfiguration, "System Configuration File");
  AddFieldRow(*panel, *rows, SetField::NicRegistry, "NIC Registry File");
  AddFieldRow(*panel, *rows, SetField::ConsumeEscapeRegistry, "Consume ESCAPE Registry File");
  AddFieldRow(*panel, *rows, SetField::ConsumeZebConfiguration, "Consume ZEB Configuration File");
  AddFieldRow(*panel, *rows, SetField::Bus0ProduceEscape, "ASCB Bus 0 Produce ESCAPE Registry File");
  AddFieldRow(*panel, *rows, SetField::Bus0ProduceZeb, "ASCB Bus 0 Produce ZEB Configuration File");
  AddFieldRow(*panel, *rows, SetField::Bus1ProduceEscape, "ASCB Bus 1 Produce ESCAPE Registry File");
  AddFieldRow(*panel, *rows, SetField::Bus1ProduceZeb, "ASCB Bus 1 Produce ZEB Configuration File");
  AddFieldRow(*panel, *rows, SetField::AdapterAddress, "IP Address");
  return panel;
}

QLayout* TAscbRxTabConfigForm1::MakeButtons() {
  auto* row = new QHBoxLayout();
  LoadSetButton = Button(this, "LoadSetButton", QStringLiteral("Load Set"), &AscbRxTabConfigLogic::LoadSetButtonClick);
  SaveSetButton = Button(this, "SaveSetButton", QStringLiteral("Save New Set"), &AscbRxTabConfigLogic::SaveSetButtonClick);
  UpdateSetButton =
      Button(this, "UpdateSetButton", QStringLiteral("Update Set"), &AscbRxTabConfigLogic::UpdateSetButtonClick);
  DeleteSetButton =
      Button(this, "DeleteSetButton", QStringLiteral("Delete Set"), &AscbRxTabConfigLogic::DeleteSetButtonClick);
  ExitButton = MakeButton(this, "ExitButton", QStringLiteral("Exit"));
  ExitButton->setAutoDefault(false);
  connect(ExitButton, &QPushButton::clicked, this, &QDialog::accept);
  for (QPushButton* button : {LoadSetButton, SaveSetButton, UpdateSetButton, DeleteSetButton}) row->addWidget(button);
  row->addStretch(1);
  row->addWidget(ExitButton);
  return row;
}

void TAscbRxTabConfigForm1::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  logic_.FormShow();
}

void TAscbRxTabConfigForm1::done(int result) {
  logic_.FormClose();
  QDialog::done(result);
}

void TAscbRxTabConfigForm1::Run(const std::function<void()>& handler) {
  ReadControls();
  handler();
  ShowControls();
}

void TAscbRxTabConfigForm1::ReadControls() {
  AscbRxTabConfigControls& c = logic_.Controls();
  for (const SetFieldInfo& info : kSetFields) c.Edit(info.field) = Utf8(Edit(info.field)->text());
  c.configurationIndex = ConfigComboBox->currentIndex();
  c.configurationText = Utf8(ConfigComboBox->currentText());
}

void TAscbRxTabConfigForm1::ShowControls() {
  AscbRxTabConfigControls& c = logic_.Controls();
  for (const SetFieldInfo& info : kSetFields) {
    QLineEdit* edit = Edit(info.field);
    const QString text = DisplayText(c.Edit(info.field));
    if (edit->text() != text) edit->setText(text);
  }
  const QSignalBlocker filling(ConfigComboBox);
  ConfigComboBox->clear();
  for (const std::string& name : c.configurations) ConfigComboBox->addItem(DisplayText(name));
  ConfigComboBox->setCurrentIndex(c.configurationIndex);
  ConfigComboBox->setEditText(DisplayText(c.configurationText));
}

}  // namespace cvx
