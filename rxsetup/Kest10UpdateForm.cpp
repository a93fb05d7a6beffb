#include "rxsetup/Kest10UpdateForm.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "platform/qt/QtDialogs.h"
#include "platform/qt/WindowEdits.h"
#include "rxsetup/Kest10SetSelectForm.h"
#include "rxsetup/WindowControls.h"

namespace cvx {

TKest10UpdateForm1* Kest10UpdateForm1 = nullptr;

QWidget* CreateKest10UpdateForm1() {
  Kest10UpdateForm1 = new TKest10UpdateForm1();
  return Kest10UpdateForm1;
}

namespace {
constexpr int kPathEditCharacters = 60;
}  // namespace

int TKest10UpdateForm1::SavedSetsDialog::ChooseSet(const std::string& caption, const std::vector<std::string>& names) {
  return Kest10SetSelectForm1 ? Kest10SetSelectForm1->ChooseSet(caption, names) : -1;
}

TKest10UpdateForm1::TKest10UpdateForm1() {
  setObjectName(QStringLiteral("Kest10UpdateForm1"));
  setWindowTitle(QStringLiteral("Kestrel-10 Update Form"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  MakeMenus();
  layout->addWidget(MakePanel(QStringLiteral("System Configuration File"), {UpdateSlot::SysCfg}));
  layout->addWidget(MakePanel(QStringLiteral("Software Update Files"), {UpdateSlot::Mb0, UpdateSlot::Mb1}));
  layout->addWidget(MakePanel(QStringLiteral("ASCB Files"),
                              {UpdateSlot::NicReg, UpdateSlot::ConsEsc, UpdateSlot::ConsZeb, UpdateSlot::Prod0Esc,
                               UpdateSlot::Prod0Zeb, UpdateSlot::Prod1Esc, UpdateSlot::Prod1Zeb}));
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setTextVisible(false);
  QSizePolicy keepPlace = ProgressBar1->sizePolicy();
  keepPlace.setRetainSizeWhenHidden(true);
  ProgressBar1->setSizePolicy(keepPlace);
  ProgressBar1->hide();
  auto* buttons = new QHBoxLayout();
  OkButton = MakeButton(this, "OkButton", QStringLiteral("OK"));
  CancelButton = MakeButton(this, "CancelButton", QStringLiteral("Cancel"));
  ClearButton = MakeButton(this, "ClearButton", QStringLiteral("Clear"));
  OkButton->setAutoDefault(false);
  buttons->addWidget(ProgressBar1, 1);
  for (QPushButton* button : {OkButton, CancelButton, ClearButton}) buttons->addWidget(button);
  layout->addLayout(buttons);
  connect(OkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(ClearButton, &QPushButton::clicked, this, [this] { ClearButtonClick(); });
}

TKest10UpdateForm1::~TKest10UpdateForm1() {
  if (Kest10UpdateForm1 == this) Kest10UpdateForm1 = nullptr;
}

QGroupBox* TKest10UpdateForm1::MakePanel(const QString& caption, std::initializer_list<UpdateSlot> members) {
  auto* panel = new QGroupBox(caption, this);
  auto* rows = new QGridLayout(panel);
  int row = 0;
  for (const UpdateSlot slot : members) {
    const UpdateFileSlot& info = SlotInfo(slot);
    const std::size_t i = static_cast<std::size_t>(slot);
    const QString name = QLatin1String(info.name);
    edits_[i] = new QLineEdit(panel);
    edits_[i]->setObjectName(name + QStringLiteral("Edit"));
    edits_[i]->setMinimumWidth(edits_[i]->fontMetrics().averageCharWidth() * kPathEditCharacters);
    rows->addWidget(CaptionFor(edits_[i], QLatin1String(info.panelLabel)), row, 0, 1, 3);
    buttons_[i] = MakeButton(panel, (info.name + std::string("Button")).c_str(), QStringLiteral("Change"));
    buttons_[i]->setAutoDefault(false);
    boxes_[i] = new QCheckBox(QStringLiteral("Update"), panel);
    boxes_[i]->setObjectName(name + QStringLiteral("CheckBox"));
    rows->addWidget(edits_[i], row + 1, 0);
    rows->addWidget(buttons_[i], row + 1, 1);
    rows->addWidget(boxes_[i], row + 1, 2);
    connect(buttons_[i], &QPushButton::clicked, this, [this, slot] { SlotButtonClick(slot); });
    row += 2;
  }
  return panel;
}

void TKest10UpdateForm1::MakeMenus() {
  auto* menus = new QMenuBar(this);
  layout()->setMenuBar(menus);
  QMenu* set = menus->addMenu(QStringLiteral("Set"));
  const auto add = [&](QMenu* menu, const char* name, const QString& caption) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    return action;
  };
  SaveSet1 = add(set, "SaveSet1", QStringLiteral("Save Set"));
  UpdateSet1 = add(set, "UpdateSet1", QStringLiteral("Update Set"));
  LoadSet1 = add(set, "LoadSet1", QStringLiteral("Load Saved Set"));
  LoadLastSet1 = add(set, "LoadLastSet1", QStringLiteral("Load Last Set"));
  DeleteSet1 = add(set, "DeleteSet1", QStringLiteral("Delete Saved Set"));
  ClearAllSets1 = add(set, "ClearAllSets1", QStringLiteral("Delete All Sets"));
  const std::pair<QAction*, void (Kest10UpdateLogic::*)()> commands[] = {
      {SaveSet1, &Kest10UpdateLogic::SaveSet1Click},       {UpdateSet1, &Kest10UpdateLogic::UpdateSet1Click},
      {LoadSet1, &Kest10UpdateLogic::LoadSet1Click},       {LoadLastSet1, &Kest10UpdateLogic::LoadLastSet1Click},
      {DeleteSet1, &Kest10UpdateLogic::DeleteSet1Click},   {ClearAllSets1, &Kest10UpdateLogic::ClearAllSets1Click}};
  for (const auto& [action, command] : commands) {
    connect(action, &QAction::triggered, this, [this, command = command] { RunSetCommand(command); });
  }
  QMenu* options = menus->addMenu(QStringLiteral("Options"));
  SkipKS10ResetafterUpdate1 = add(options, "SkipKS10ResetafterUpdate1", QStringLiteral("Skip KS10 Reset after Update"));
  SkipKS10ResetafterUpdate1->setCheckable(true);
}

void TKest10UpdateForm1::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void TKest10UpdateForm1::FormShow() {
  logic_.ClearSlots();
  ShowSlots();
}

void TKest10UpdateForm1::ClearButtonClick() {
  logic_.ClearSlots();
  ShowSlots();
}

void TKest10UpdateForm1::SlotButtonClick(UpdateSlot slot) {
  TakeControls();
  logic_.ChangeSlotFile(slot);
  ShowSlots();
}

void TKest10UpdateForm1::RunSetCommand(void (Kest10UpdateLogic::*command)()) {
  TakeControls();
  (logic_.*command)();
  ShowSlots();
}

void TKest10UpdateForm1::OkButtonClick() {
  TakeControls();
  logic_.OkButtonClick(*this);
  SkipKS10ResetafterUpdate1->setChecked(logic_.SkipReset);
}

void TKest10UpdateForm1::TakeControls() {
  for (std::size_t i = 0; i < kUpdateSlotCount; ++i) {
    logic_.Slots()[i] = {edits_[i]->text().toStdString(), boxes_[i]->isChecked()};
  }
  logic_.SkipReset = SkipKS10ResetafterUpdate1->isChecked();
}

void TKest10UpdateForm1::ShowSlots() {
  for (std::size_t i = 0; i < kUpdateSlotCount; ++i) {
    edits_[i]->setText(DisplayText(logic_.Slots()[i].path));
    boxes_[i]->setChecked(logic_.Slots()[i].update);
  }
}

void TKest10UpdateForm1::BeginTransfer(int count, int position) {
  for (QPushButton* button : {OkButton, CancelButton, ClearButton}) button->hide();
  ProgressBar1->setRange(0, count);
  ProgressBar1->setValue(position);
  ProgressBar1->show();
  ProgressBar1->repaint();
}

void TKest10UpdateForm1::ShowProgress(int position) {
  ProgressBar1->setValue(position);
  ProgressBar1->repaint();
}

void TKest10UpdateForm1::EndTransfer() {
  ProgressBar1->hide();
  for (QPushButton* button : {OkButton, CancelButton, ClearButton}) button->show();
}

void TKest10UpdateForm1::CloseForm() { accept(); }

}  // namespace cvx
