#include "rxsetup/AscbHwUpdate.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/ByteRecord.h"
#include "platform/qt/QtDialogs.h"
#include "platform/qt/WindowEdits.h"
#include "rxsetup/ConfigBusReader.h"
#include "rxsetup/WindowControls.h"

namespace cvx {

namespace {

constexpr int kTitlePoints = 14;

// A group of rows whose edits take the width.
QGroupBox* Panel(QWidget* parent, const char* name, const QString& caption, QGridLayout*& rows) {
  QGroupBox* panel = MakeGridGroup(parent, name, caption, rows);
  rows->setColumnStretch(1, 1);
  return panel;
}

}  // namespace

AscbHwUpdateClass::AscbHwUpdateClass(QTabWidget& pageControl, const HardwareSetRecord& record, TConfigBusReader& dialog)
    : QWidget(&pageControl), update_(record), dialog_(dialog) {
  setObjectName(QStringLiteral("AscbHwUpdateTab"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(MakeDatabasePanel());
  auto* modules = new QHBoxLayout();
  modules->addWidget(MakeMauNicPanel(), 2);
  modules->addWidget(MakeAdapterPanel(), 3);
  layout->addLayout(modules, 1);
  UpdateHardwareButton = MakeButton(this, "UpdateHardwareButton", QStringLiteral("Update Hardware"));
  UpdateHardwareButton->setAutoDefault(false);
  connect(UpdateHardwareButton, &QPushButton::clicked, this, &AscbHwUpdateClass::UpdateHardwareClick);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  buttons->addWidget(UpdateHardwareButton);
  layout->addLayout(buttons);
  pageControl.addTab(this, DisplayText(std::string(FixedText(record.SetName))));
}

QLineEdit* AscbHwUpdateClass::AddRow(QWidget& panel, QGridLayout& rows, const char* label, const std::string& text) {
  const int row = NextGridRow(rows);
  auto* edit = new QLineEdit(DisplayText(text), &panel);
  edit->setReadOnly(true);
  edit->setMinimumWidth(220);
  edit->setCursorPosition(0);
  rows.addWidget(CaptionFor(edit, QLatin1String(label)), row, 0);
  rows.addWidget(edit, row, 1);
  return edit;
}

void AscbHwUpdateClass::AddField(QWidget& panel, QGridLayout& rows, SetField field, const char* label) {
  QLineEdit* edit = AddRow(panel, rows, label, SetText(update_.Record(), field));
  edit->setObjectName(QLatin1String(InfoOf(field).editName));
  edits_[static_cast<std::size_t>(field)] = edit;
}

QWidget* AscbHwUpdateClass::MakeDatabasePanel() {
  QGridLayout* rows = nullptr;
  QGroupBox* panel = Panel(this, "SetPanel", QString(), rows);
  auto* title = new QLabel(QStringLiteral("Corvexanth"), panel);
  title->setObjectName(QStringLiteral("SetTitle"));
  QFont font = title->font();
  font.setPointSize(kTitlePoints);
  title->setFont(font);
  rows->addWidget(title, 0, 0, 1, 2);
  const HardwareSetRecord& record = update_.Record();
  AddField(*panel, *rows, SetField::Database, "Escape Database");
  ConfigurationEdit = AddRow(*panel, *rows, "Configuration", std::string(FixedText(record.ConfigurationName)));
  ConfigurationEdit->setObjectName(QStringLiteral("ConfigurationEdit"));
  AddField(*panel, *rows, SetField::MapFile, "Mapping File");
  return panel;
}

QWidget* AscbHwUpdateClass::MakeMauNicPanel() {
  QGridLayout* rows = nullptr;
  QGroupBox* panel = Panel(this, "MauNicPanel", QStringLiteral("MAU NIC"), rows);
  const std::pair<SetField, const char*> fields[] = {{SetField::MauNicRegistry, "NIC Registry"},
                                                     {SetField::MauEscapeRegistry, "ESCAPE Registry"},
                                                     {SetField::MauNicAddress, "IP Address"}};
  for (const auto& [field, label] : fields) AddField(*panel, *rows, field, label);
  rows->setRowStretch(NextGridRow(*rows), 1);
  return panel;
}

QWidget* AscbHwUpdateClass::MakeAdapterPanel() {
  QGridLayout* rows = nullptr;
  QGroupBox* panel = Panel(this, "KestrelPanel", QStringLiteral("Kestrel-10"), rows);
  const std::pair<SetField, const char*> fields[] = {
      {SetField::SystemConfiguration, "System Configuration File"},
      {SetField::NicRegistry, "NIC Registry File"},
      {SetField::ConsumeEscapeRegistry, "Consume ESCAPE Registry File"},
      {SetField::ConsumeZebConfiguration, "Consume ZEB Configuration File"},
      {SetField::Bus0ProduceEscape, "ASCB Bus 0 Produce ESCAPE Registry File"},
      {SetField::Bus0ProduceZeb, "ASCB Bus 0 Produce ZEB Configuration File"},
      {SetField::Bus1ProduceEscape, "ASCB Bus 1 Produce ESCAPE Registry File"},
      {SetField::Bus1ProduceZeb, "ASCB Bus 1 Produce ZEB Configuration File"},
      {SetField::AdapterAddress, "IP Address"}};
  for (const auto& [field, label] : fields) AddField(*panel, *rows, field, label);
  rows->setRowStretch(NextGridRow(*rows), 1);
  return panel;
}

void AscbHwUpdateClass::UpdateHardwareClick() { update_.UpdateHardwareClick(dialog_.Core(), *this); }

void AscbHwUpdateClass::ShowFileColours() {
  for (const SetFieldInfo& info : kSetFields) {
    if (QLineEdit* edit = Edit(info.field)) PaintStatusColour(*edit, QPalette::Base, update_.Colour(info.field));
  }
  repaint();
}

void AscbHwUpdateClass::ShowReceiveSetup() {
  dialog_.ShowControls();
  dialog_.repaint();
}

}  // namespace cvx
