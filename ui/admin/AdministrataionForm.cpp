#include "ui/admin/AdministrataionForm.h"

#include <QButtonGroup>
#include <QEvent>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <algorithm>

#include "engine/LastSettings.h"
#include "platform/qt/WindowEdits.h"
#include "ui/MainFormAccess.h"
#include "ui/main/BackgroundThreads.h"
#include "ui/main/Main.h"

namespace cvx {

FirstUseWindow<TAdministrataionForm> AdministrataionForm(CreateAdministrataionForm);

QWidget* CreateAdministrataionForm() {
  AdministrataionForm = new TAdministrataionForm();
  return AdministrataionForm;
}

void InstallAdministrataionCommands() {
  WindowCommands.openAdministration = ShowAdministrataionForm;
}

void ShowAdministrataionForm() {
  if (AdministrataionForm != nullptr) AdministrataionForm->AdminMenuClick();
}

void MainFormAdminLink::ShowChannelGrid() {
  if (MainForm != nullptr) MainForm->ShowChannelGrid();
}

void MainFormAdminLink::SetChannelGridColumnWidths() {
  if (MainForm != nullptr) MainForm->SetChannelGridColumnWidths();
}

void MainFormAdminLink::RestartCommandPortThread() { RestartBackgroundThread(BackgroundThreadRole::CommandPort); }

void MainFormAdminLink::RestartStatusSendThread() { RestartBackgroundThread(BackgroundThreadRole::StatusSender); }

bool MainFormAdminLink::SaveWindowSizeEnabled() const { return MainForm != nullptr && MainForm->SaveWindowSizeEnabled; }

void MainFormAdminLink::SetSaveWindowSizeEnabled(bool enabled) {
  if (MainForm != nullptr) MainForm->SaveWindowSizeEnabled = enabled;
}

void MainFormAdminLink::ResetWindowSize() {
  if (MainForm == nullptr) return;
  MainForm->setWindowState(MainForm->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
  MainForm->resize(1280, 600);
}

namespace {

// The least width of the misc boxes' labels; their long texts wrap inside the panel's width.
constexpr int kMiscLabelWidth = 440;

QPushButton* Button(QWidget* parent, const char* name, const char* caption) {
  auto* button = new QPushButton(QLatin1String(caption), parent);
  button->setObjectName(QLatin1String(name));
  return button;
}

QCheckBox* CheckBox(QWidget* parent, const char* name, const char* caption) {
  auto* box = new QCheckBox(QLatin1String(caption), parent);
  box->setObjectName(QLatin1String(name));
  return box;
}

// A titled group at the panel's top whose rows are captioned edits.
QFormLayout* EditGroup(QWidget* panel, const char* title) {
  auto* layout = new QVBoxLayout(panel);
  auto* group = new QGroupBox(QLatin1String(title), panel);
  layout->addWidget(group);
  layout->addStretch();
  auto* form = new QFormLayout(group);
  form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
  return form;
}

QLineEdit* AddEdit(QFormLayout& form, const char* name, const char* caption) {
  QLineEdit* edit = SizedEdit(form.parentWidget(), name, 16);
  form.addRow(QLatin1String(caption), edit);
  return edit;
}

// A group box of check boxes, one under the other, each bound to its bit.
QGroupBox* CheckBoxGroup(QWidget* parent, const char* title, std::span<const AdminCheckBox> boxes,
                         std::vector<std::pair<const AdminCheckBox*, QCheckBox*>>& bound) {
  auto* group = new QGroupBox(QLatin1String(title), parent);
  auto* layout = new QVBoxLayout(group);
  for (const AdminCheckBox& box : boxes) {
    QCheckBox* control = CheckBox(group, box.name, box.caption);
    layout->addWidget(control);
    bound.emplace_back(&box, control);
  }
  layout->addStretch();
  return group;
}

// A titled radio group whose buttons' ids are their item indexes.
QGroupBox* RadioGroup(QWidget* parent, const AdminRadioGroup& radio, QButtonGroup*& buttons) {
  auto* group = new QGroupBox(QLatin1String(radio.title), parent);
  group->setObjectName(QLatin1String(radio.name));
  auto* layout = new QVBoxLayout(group);
  buttons = new QButtonGroup(group);
  buttons->setObjectName(QLatin1String(radio.name));
  for (std::size_t i = 0; i < radio.items.size(); ++i) {
    auto* button = new QRadioButton(QLatin1String(radio.items[i]), group);
    layout->addWidget(button);
    buttons->addButton(button, static_cast<int>(i));
  }
  return group;
}

// Wide enough for the longest node text at its depth, with room for the frame and the scroll bar.
void FitTreeWidth(QTreeWidget& tree) {
  int widest = 0;
  for (QTreeWidgetItemIterator it(&tree); *it != nullptr; ++it) {
    int depth = 0;
    for (const QTreeWidgetItem* up = (*it)->parent(); up != nullptr; up = up->parent()) ++depth;
    widest = std::max(widest, tree.fontMetrics().horizontalAdvance((*it)->text(0)) + depth * tree.indentation());
  }
  tree.setFixedWidth(widest + 2 * tree.frameWidth() + tree.fontMetrics().averageCharWidth() * 4);
}

// A click on the label of a check box clicks the box, as a click on a box's own caption does.
class LabelClicksBox final : public QObject {
 public:
  LabelClicksBox(QLabel* label, QCheckBox* box) : QObject(label), box_(box) { label->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease) box_->click();
    return QObject::eventFilter(watched, event);
  }

 private:
  QCheckBox* box_;
};

std::uint32_t BitsOf(const std::vector<std::pair<const AdminCheckBox*, QCheckBox*>>& boxes) {
  std::uint32_t bits = 0;
  for (const auto& [box, control] : boxes) {
    if (control->isChecked()) bits |= box->bit;
  }
  return bits;
}

void ShowBits(const std::vector<std::pair<const AdminCheckBox*, QCheckBox*>>& boxes, std::uint32_t bits) {
  for (const auto& [box, control] : boxes) control->setChecked((bits & box->bit) != 0);
}

// Checks the button of the item; none for a value that names no item.
void ShowItem(QButtonGroup& group, int item) {
  if (QAbstractButton* button = group.button(item)) {
    button->setChecked(true);
    return;
  }
  group.setExclusive(false);
  for (QAbstractButton* button : group.buttons()) button->setChecked(false);
  group.setExclusive(true);
}

}  // namespace

TAdministrataionForm::TAdministrataionForm()
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("AdministrataionForm"));
  setWindowTitle(QStringLiteral("[ASCB-D Diz Adazez]  Admin Tool"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* body = new QHBoxLayout();
  AdminTreeView = new QTreeWidget(this);
  AdminTreeView->setObjectName(QStringLiteral("AdminTreeView"));
  AdminTreeView->setHeaderHidden(true);
  AdminTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  AdminTreeView->setItemsExpandable(false);
  AdminTreeView->setRootIsDecorated(false);
  AddTreeNodes();
  body->addWidget(AdminTreeView);

  panels_ = new QStackedWidget(this);
  noPanel_ = new QWidget(panels_);
  panels_->addWidget(noPanel_);
  BlankPanel = Panel("BlankPanel");
  FileSettingsPanel = BuildFilePanel();
  CSVFieldsPanel = BuildCsvFieldsPanel();
  CSVOptionsPanel = BuildCsvOptionsPanel();
  ViewSettingPanel = BuildViewPanel();
  StatusPanel = BuildStatusPanel();
  CommandPanel = BuildCommandPanel();
  MiscSettingsPanel = BuildMiscPanel();
  body->addWidget(panels_, 1);
  layout->addLayout(body, 1);

  auto* buttons = new QHBoxLayout();
  AdminViewApplyBtn = Button(this, "AdminViewApplyBtn", "Apply");
  AdminToolCloseBtn = Button(this, "AdminToolCloseBtn", "Exit");
  buttons->addStretch();
  buttons->addWidget(AdminViewApplyBtn);
  buttons->addWidget(AdminToolCloseBtn);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  FitTreeWidth(*AdminTreeView);
  connect(AdminTreeView, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node) { AdminTreeViewClick(node); });
  connect(AdminViewApplyBtn, &QPushButton::clicked, this, &TAdministrataionForm::AdminViewApplyBtnClick);
  connect(AdminToolCloseBtn, &QPushButton::clicked, this, &TAdministrataionForm::AdminToolCloseBtnClick);
  HideAllPanels();
  InstallAdministrataionCommands();
}

TAdministrataionForm::~TAdministrataionForm() {
  WindowCommands.openAdministration = nullptr;
  if (AdministrataionForm == this) AdministrataionForm = nullptr;
}

QWidget* TAdministrataionForm::Panel(const char* name) {
  auto* panel = new QWidget(panels_);
  panel->setObjectName(QLatin1String(name));
  panels_->addWidget(panel);
  return panel;
}

void TAdministrataionForm::AddTreeNodes() {
  std::vector<std::pair<const char*, QTreeWidgetItem*>> made;
  for (const AdminNode& node : kAdminNodes) {
    QTreeWidgetItem* parent = nullptr;
    for (const auto& [text, item] : made) {
      if (node.parent != nullptr && std::string_view(text) == node.parent) parent = item;
    }
    auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(AdminTreeView);
    item->setText(0, QLatin1String(node.text));
    made.emplace_back(node.text, item);
  }
  AdminTreeView->expandAll();
}

QWidget* TAdministrataionForm::BuildFilePanel() {
  QWidget* panel = Panel("FileSettingsPanel");
  auto* layout = new QVBoxLayout(panel);
  FileListBox = new QListWidget(panel);
  FileListBox->setObjectName(QStringLiteral("FileListBox"));
  layout->addWidget(FileListBox, 1);
  DeleteFileBtn = Button(panel, "DeleteFileBtn", "Delete File");
  auto* row = new QHBoxLayout();
  row->addWidget(DeleteFileBtn);
  row->addStretch();
  layout->addLayout(row);
  connect(DeleteFileBtn, &QPushButton::clicked, this, &TAdministrataionForm::DeleteFileBtnClick);
  return panel;
}

QWidget* TAdministrataionForm::BuildCsvFieldsPanel() {
  QWidget* panel = Panel("CSVFieldsPanel");
  auto* layout = new QVBoxLayout(panel);
  auto* groups = new QHBoxLayout();
  groups->addWidget(CheckBoxGroup(panel, "CSV File Fields", kCsvFieldBoxes, csvFieldBoxes_));
  groups->addWidget(CheckBoxGroup(panel, "CSV MapFile Fields", kMapCsvFieldBoxes, mapCsvFieldBoxes_));
  layout->addLayout(groups, 1);
  csvFieldsApplyBtn = Button(panel, "csvFieldsApplyBtn", "Apply");
  auto* row = new QHBoxLayout();
  row->addStretch();
  row->addWidget(csvFieldsApplyBtn);
  layout->addLayout(row);
  connect(csvFieldsApplyBtn, &QPushButton::clicked, this, &TAdministrataionForm::csvFieldsApplyBtnClick);
  return panel;
}

QWidget* TAdministrataionForm::BuildCsvOptionsPanel() {
  QWidget* panel = Panel("CSVOptionsPanel");
  auto* layout = new QVBoxLayout(panel);
  CSVOutputRateAscbCheckBox =
      CheckBox(panel, "CSVOutputRateAscbCheckBox", "Set CSV output rate to exactly once per ASCB frame");
  layout->addWidget(CSVOutputRateAscbCheckBox);
  layout->addStretch();
  return panel;
}

QWidget* TAdministrataionForm::BuildViewPanel() {
  QWidget* panel = Panel("ViewSettingPanel");
  auto* layout = new QGridLayout(panel);
  layout->addWidget(CheckBoxGroup(panel, "Select Display Columns", kDisplayColumnBoxes, displayColumnBoxes_), 0, 0, 2, 1);
  // Always shown; the box keeps the stored bit.
  displayColumnBoxes_.front().second->setEnabled(false);
  layout->addWidget(RadioGroup(panel, kNameFormatRadio, AdminParamNameRadio), 0, 1);
  auto* formats = new QHBoxLayout();
  formats->addWidget(RadioGroup(panel, kStatusFormatRadio, AdminStatusRadio));
  formats->addWidget(RadioGroup(panel, kIntegerFormatRadio, AdminIntFormatRadio));
  layout->addLayout(formats, 1, 1);
  MapChannelToRowNumCheckBox =
      CheckBox(panel, "MapChannelToRowNumCheckBox", "Insert Blank Rows for Unoccupied Channels");
  layout->addWidget(MapChannelToRowNumCheckBox, 2, 0, 1, 2);
  SaveWindowSizeCheckBox = CheckBox(panel, "SaveWindowSizeCheckBox", "Save and Restore Window Size");
  ResetSizeToDefButton = Button(panel, "ResetSizeToDefButton", "Reset to Default");
  auto* size = new QHBoxLayout();
  size->addWidget(SaveWindowSizeCheckBox);
  size->addWidget(ResetSizeToDefButton);
  size->addStretch();
  layout->addLayout(size, 3, 0, 1, 2);
  layout->setRowStretch(4, 1);
  connect(MapChannelToRowNumCheckBox, &QCheckBox::clicked, this, &TAdministrataionForm::MapChannelToRowNumCheckBoxClick);
  connect(SaveWindowSizeCheckBox, &QCheckBox::clicked, this, &TAdministrataionForm::SaveWindowSizeCheckBoxClick);
  connect(ResetSizeToDefButton, &QPushButton::clicked, this, &TAdministrataionForm::ResetSizeToDefButtonClick);
  return panel;
}

QWidget* TAdministrataionForm::BuildStatusPanel() {
  QWidget* panel = Panel("StatusPanel");
  QFormLayout* form = EditGroup(panel, "Status Message Settings");
  StsIpAddrEdit = AddEdit(*form, "StsIpAddrEdit", kStatusAddressCaption);
  StsUdpPortEdit = AddEdit(*form, "StsUdpPortEdit", kStatusPortCaption);
  StsOutputRateEdit = AddEdit(*form, "StsOutputRateEdit", kStatusPeriodCaption);
  return panel;
}

QWidget* TAdministrataionForm::BuildCommandPanel() {
  QWidget* panel = Panel("CommandPanel");
  CmdUdpPortEdit = AddEdit(*EditGroup(panel, "Command Message Settings"), "CmdUdpPortEdit", kCommandPortCaption);
  return panel;
}

QWidget* TAdministrataionForm::BuildMiscPanel() {
  QWidget* panel = Panel("MiscSettingsPanel");
  auto* layout = new QGridLayout(panel);
  int row = 0;
  for (const AdminCheckBox& box : kMiscBoxes) {
    // The texts are too long for one line; a label beside the box wraps them.
    QCheckBox* control = CheckBox(panel, box.name, "");
    QLabel* label = CaptionFor(control, QLatin1String(box.caption));
    label->setObjectName(QLatin1String(box.name) + QStringLiteral("Label"));
    label->setWordWrap(true);
    label->setMinimumWidth(kMiscLabelWidth);
    new LabelClicksBox(label, control);
    layout->addWidget(control, row, 0, Qt::AlignTop);
    // No alignment: an aligned label gets the height of one line, not of its wrapped lines.
    layout->addWidget(label, row, 1);
    miscBoxes_.emplace_back(&box, control);
    const std::uint32_t bit = box.bit;
    connect(control, &QCheckBox::clicked, this, [this, bit](bool checked) { core_.MiscBoxClick(bit, checked); });
    ++row;
  }
  layout->setRowStretch(row, 1);
  layout->setColumnStretch(1, 1);
  return panel;
}

QWidget* TAdministrataionForm::PanelOf(AdminPanel panel) const {
  switch (panel) {
    case AdminPanel::Blank: return BlankPanel;
    case AdminPanel::FileSettings: return FileSettingsPanel;
    case AdminPanel::CsvFields: return CSVFieldsPanel;
    case AdminPanel::CsvOptions: return CSVOptionsPanel;
    case AdminPanel::ViewSetting: return ViewSettingPanel;
    case AdminPanel::Status: return StatusPanel;
    case AdminPanel::Command: return CommandPanel;
    case AdminPanel::MiscSettings: return MiscSettingsPanel;
  }
  return nullptr;
}

QWidget* TAdministrataionForm::ShownPanel() const {
  return panels_->currentWidget() == noPanel_ ? nullptr : panels_->currentWidget();
}

AdminControls TAdministrataionForm::ReadControls() const {
  AdminControls controls;
  controls.csvFields = BitsOf(csvFieldBoxes_);
  controls.mapCsvFields = BitsOf(mapCsvFieldBoxes_);
  controls.csvAtAscbRate = CSVOutputRateAscbCheckBox->isChecked();
  controls.displayColumns = BitsOf(displayColumnBoxes_);
  controls.nameDisplayFormat = AdminParamNameRadio->checkedId();
  controls.statusDisplayFormat = AdminStatusRadio->checkedId();
  controls.integerDisplayFormat = AdminIntFormatRadio->checkedId();
  controls.miscFlags = BitsOf(miscBoxes_) | (MapChannelToRowNumCheckBox->isChecked() ? kMiscInsertBlankRows : 0);
  controls.saveWindowSize = SaveWindowSizeCheckBox->isChecked();
  // Latin-1 keeps every typed character a character; a text that is not ASCII is refused by the checks.
  controls.commandPort = CmdUdpPortEdit->text().toLatin1().toStdString();
  controls.statusAddress = StsIpAddrEdit->text().toLatin1().toStdString();
  controls.statusPort = StsUdpPortEdit->text().toLatin1().toStdString();
  controls.statusPeriod = StsOutputRateEdit->text().toLatin1().toStdString();
  return controls;
}

void TAdministrataionForm::ShowControls(const AdminControls& controls) {
  ShowBits(csvFieldBoxes_, controls.csvFields);
  ShowBits(mapCsvFieldBoxes_, controls.mapCsvFields);
  CSVOutputRateAscbCheckBox->setChecked(controls.csvAtAscbRate);
  ShowBits(displayColumnBoxes_, controls.displayColumns);
  ShowItem(*AdminParamNameRadio, controls.nameDisplayFormat);
  ShowItem(*AdminStatusRadio, controls.statusDisplayFormat);
  ShowItem(*AdminIntFormatRadio, controls.integerDisplayFormat);
  ShowBits(miscBoxes_, controls.miscFlags);
  MapChannelToRowNumCheckBox->setChecked((controls.miscFlags & kMiscInsertBlankRows) != 0);
  SaveWindowSizeCheckBox->setChecked(controls.saveWindowSize);
  CmdUdpPortEdit->setText(Latin1Text(controls.commandPort));
  StsIpAddrEdit->setText(Latin1Text(controls.statusAddress));
  StsUdpPortEdit->setText(Latin1Text(controls.statusPort));
  StsOutputRateEdit->setText(Latin1Text(controls.statusPeriod));
}

void TAdministrataionForm::AdminMenuClick() {
  LoadSettingsToControls();
  HideAllPanels();
  // No node is taken for clicked while the right-hand side is empty.
  AdminTreeView->setCurrentItem(nullptr);
  exec();
}

void TAdministrataionForm::LoadSettingsToControls() {
  AdminControls controls = ReadControls();
  core_.LoadSettingsToControls(controls);
  ShowControls(controls);
}

void TAdministrataionForm::HideAllPanels() { panels_->setCurrentWidget(noPanel_); }

void TAdministrataionForm::ListFolderFiles(const std::string& folder, const std::string& pattern) {
  core_.Files().ListFolderFiles(folder, pattern);
  ShowFileList();
}

void TAdministrataionForm::ShowFileList() {
  FileListBox->clear();
  for (const std::string& name : core_.Files().Names()) FileListBox->addItem(QString::fromStdString(name));
}

void TAdministrataionForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  if (const QScreen* shown = screen()) move(shown->availableGeometry().center() - rect().center());
  FormShow();
}

void TAdministrataionForm::FormShow() {
  AdminControls controls = ReadControls();
  core_.FormShow(controls);
  ShowControls(controls);
}

void TAdministrataionForm::AdminTreeViewClick(QTreeWidgetItem* node) {
  if (node == nullptr) return;
  AdminControls controls = ReadControls();
  const std::optional<AdminPanel> panel = core_.AdminTreeViewClick(node->text(0).toStdString(), controls);
  ShowFileList();
  if (!panel) return;
  ShowControls(controls);
  HideAllPanels();
  panels_->setCurrentWidget(PanelOf(*panel));
}

void TAdministrataionForm::DeleteFileBtnClick() {
  if (core_.Files().DeleteFileBtnClick(FileListBox->currentRow())) ShowFileList();
}

void TAdministrataionForm::csvFieldsApplyBtnClick() { core_.csvFieldsApplyBtnClick(ReadControls()); }

void TAdministrataionForm::AdminViewApplyBtnClick() { core_.AdminViewApplyBtnClick(ReadControls()); }

void TAdministrataionForm::AdminToolCloseBtnClick() {
  if (core_.AdminToolCloseBtnClick(ReadControls())) accept();
}

void TAdministrataionForm::SaveWindowSizeCheckBoxClick(bool checked) { core_.SaveWindowSizeCheckBoxClick(checked); }

void TAdministrataionForm::ResetSizeToDefButtonClick() { core_.ResetSizeToDefButtonClick(); }

void TAdministrataionForm::MapChannelToRowNumCheckBoxClick(bool checked) {
  if (!core_.MapChannelToRowNumCheckBoxClick(checked)) MapChannelToRowNumCheckBox->setChecked(!checked);
}

}  // namespace cvx
