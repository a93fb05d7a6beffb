#include "arinc/AddAnalogChannel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "arinc/A429WindowSupport.h"
#include "platform/qt/WindowEdits.h"
#include "platform/qt/TypingLimit.h"
#include "ui/MainFormAccess.h"

namespace cvx {

FirstUseWindow<TAddAnalogForm> AddAnalogForm(CreateAddAnalogForm);

QWidget* CreateAddAnalogForm() {
  AddAnalogForm = new TAddAnalogForm();
  return AddAnalogForm;
}

void InstallAddAnalogCommands() {
  WindowCommands.showAddAnalogForm = TAddAnalogForm::ShowAddAnalogForm;
}

namespace {

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }

QLineEdit* TextEdit(QWidget* parent, const char* name, int characters) {
  QLineEdit* edit = SizedEdit(parent, name, characters);
  edit->setValidator(new TypingLimit(kAnalogTextLength, false, edit));
  return edit;
}

void AddRow(QGridLayout& grid, int row, int column, const char* caption, QWidget* control) {
  grid.addWidget(CaptionFor(control, QLatin1String(caption)), row, column);
  grid.addWidget(control, row, column + 1);
}

}  // namespace

TAddAnalogForm::TAddAnalogForm() {
  setObjectName(QStringLiteral("AddAnalogForm"));
  setWindowTitle(Text(kAddAnalogCaption));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout();
  top->addWidget(BuildAdapterGroup());
  top->addWidget(BuildChannelGroup());
  layout->addLayout(top);
  layout->addWidget(BuildTextGroup());
  layout->addWidget(BuildScalingGroup());
  layout->addWidget(BuildLiveGroup());
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  OKButton = new QPushButton(QStringLiteral("ADD"), this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setDefault(true);
  buttons->addWidget(OKButton);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  connect(OKButton, &QPushButton::clicked, this, &TAddAnalogForm::OKButtonClick);
  InstallAddAnalogCommands();
}

TAddAnalogForm::~TAddAnalogForm() {
  refresher_.reset();
  if (WindowCommands.showAddAnalogForm == ShowAddAnalogForm) WindowCommands.showAddAnalogForm = nullptr;
  if (AddAnalogForm == this) AddAnalogForm = nullptr;
}

QWidget* TAddAnalogForm::BuildAdapterGroup() {
  auto* group = new QGroupBox(QStringLiteral("Kestrel-10 Adapters"), this);
  auto* grid = new QGridLayout(group);
  ActiveKestrelListBox = new QListWidget(group);
  ActiveKestrelListBox->setObjectName(QStringLiteral("ActiveKestrelListBox"));
  ActiveKestrelListBox->setMinimumWidth(ActiveKestrelListBox->fontMetrics().horizontalAdvance(
                                            QStringLiteral("KestrelID: 000")) + 40);
  ActiveKestrelListBox->setFixedHeight(ActiveKestrelListBox->fontMetrics().height() * 5 + 8);
  connect(ActiveKestrelListBox, &QListWidget::currentRowChanged, this, &TAddAnalogForm::ActiveKestrelListBoxClick);
  grid->addWidget(ActiveKestrelListBox, 0, 0, 1, 3);
  IDManualEdit = SizedEdit(group, "IDManualEdit", 6);
  IDManualEdit->setMaximumWidth(IDManualEdit->minimumWidth());
  AddRow(*grid, 1, 0, "Kestrel ID", IDManualEdit);
  grid->setColumnStretch(2, 1);
  return group;
}

QWidget* TAddAnalogForm::BuildChannelGroup() {
  auto* group = new QGroupBox(QStringLiteral("Analog Input"), this);
  group->setObjectName(QStringLiteral("AnalogChannelGroup"));
  auto* column = new QVBoxLayout(group);
  AnalogChannelGroup = new QButtonGroup(group);
  for (std::size_t channel = 0; channel < kAnalogChannelItems.size(); ++channel) {
    auto* radio = new QRadioButton(Text(kAnalogChannelItems[channel]), group);
    AnalogChannelGroup->addButton(radio, static_cast<int>(channel));
    column->addWidget(radio);
  }
  column->addStretch();
  return group;
}

QWidget* TAddAnalogForm::BuildTextGroup() {
  auto* group = new QGroupBox(QStringLiteral("Parameter"), this);
  auto* grid = new QGridLayout(group);
  NameEdit = TextEdit(group, "NameEdit", 24);
  DescriptionEdit = TextEdit(group, "DescriptionEdit", 24);
  DataTypeEdit = TextEdit(group, "DataTypeEdit", 24);
  UnitsEdit = TextEdit(group, "UnitsEdit", 12);
  UnitsEdit->setText(QStringLiteral("VDC"));
  AddRow(*grid, 0, 0, "Name", NameEdit);
  AddRow(*grid, 0, 2, "Description", DescriptionEdit);
  AddRow(*grid, 1, 0, "Data Type", DataTypeEdit);
  AddRow(*grid, 1, 2, "Units", UnitsEdit);
  return group;
}

QWidget* TAddAnalogForm::BuildScalingGroup() {
  auto* group = new QGroupBox(QStringLiteral("Scaling"), this);
  auto* grid = new QGridLayout(group);
  ScalingCheckBox = new QCheckBox(QStringLiteral("Apply Scaling"), group);
  ScalingCheckBox->setObjectName(QStringLiteral("ScalingCheckBox"));
  grid->addWidget(ScalingCheckBox, 0, 0, 1, 2);
  ScaleEdit = SizedEdit(group, "ScaleEdit", 10);
  OffsetEdit = SizedEdit(group, "OffsetEdit", 10);
  MinimumEdit = SizedEdit(group, "MinimumEdit", 10);
  MaximumEdit = SizedEdit(group, "MaximumEdit", 10);
  AnalogInResolution = ReadOnlyEdit(group, "AnalogInResolution", 10);
  AddRow(*grid, 1, 0, "Scale", ScaleEdit);
  AddRow(*grid, 1, 2, "Offset", OffsetEdit);
  AddRow(*grid, 1, 4, "Resolution", AnalogInResolution);
  AddRow(*grid, 2, 0, "Minimum", MinimumEdit);
  AddRow(*grid, 2, 2, "Maximum", MaximumEdit);
  return group;
}

QWidget* TAddAnalogForm::BuildLiveGroup() {
  auto* group = new QGroupBox(QStringLiteral("Current Input"), this);
  auto* grid = new QGridLayout(group);
  IRIGTimeEdit = ReadOnlyEdit(group, "IRIGTimeEdit", 28);
  AddRow(*grid, 0, 0, "IRIG Time", IRIGTimeEdit);
  AnalogValuePanel = new QLabel(group);
  AnalogValuePanel->setObjectName(QStringLiteral("AnalogValuePanel"));
  AnalogValuePanel->setFrameShape(QFrame::Panel);
  AnalogValuePanel->setFrameShadow(QFrame::Sunken);
  AnalogValuePanel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QFont large = AnalogValuePanel->font();
  large.setPointSize(large.pointSize() * 2);
  large.setBold(true);
  AnalogValuePanel->setFont(large);
  AnalogValuePanel->setMinimumWidth(AnalogValuePanel->fontMetrics().horizontalAdvance(QStringLiteral("-00.000 ")) + 16);
  AddRow(*grid, 0, 2, "Value", AnalogValuePanel);
  return group;
}

void TAddAnalogForm::ShowAddAnalogForm() {
  if (AddAnalogForm != nullptr) AddAnalogForm->exec();
}

void TAddAnalogForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  OnFormShow();
}

void TAddAnalogForm::OnFormShow() {
  AddAnalogControls controls = Controls();
  logic_.OnFormShow(controls);
  ActiveKestrelListBox->clear();
  for (const std::string& line : logic_.AdapterLines()) ActiveKestrelListBox->addItem(Text(line));
  if (ActiveKestrelListBox->count() > 0) ActiveKestrelListBox->setCurrentRow(0);
  ShowControls(controls);
  AnalogInResolution->setText(Text(AnalogResolutionText(kAnalogResolution)));
  OKButton->setFocus();
  refresher_ = std::make_unique<ANALOG_Inspector_Thread>(*this);
  refresher_->UpdateAddAnalogForm();
}

AddAnalogControls TAddAnalogForm::Controls() const {
  AddAnalogControls controls;
  controls.idText = Text(IDManualEdit);
  controls.channel = AnalogChannelGroup->checkedId();
  controls.name = Text(NameEdit);
  controls.description = Text(DescriptionEdit);
  controls.dataType = Text(DataTypeEdit);
  controls.units = Text(UnitsEdit);
  controls.scaling = {Text(ScaleEdit), Text(MinimumEdit), Text(MaximumEdit), Text(OffsetEdit)};
  controls.applyScaling = ScalingCheckBox->isChecked();
  return controls;
}

void TAddAnalogForm::ShowControls(const AddAnalogControls& controls) {
  IDManualEdit->setText(Text(controls.idText));
  if (QAbstractButton* channel = AnalogChannelGroup->button(controls.channel)) channel->setChecked(true);
  NameEdit->setText(Text(controls.name));
  DescriptionEdit->setText(Text(controls.description));
  DataTypeEdit->setText(Text(controls.dataType));
  UnitsEdit->setText(Text(controls.units));
  ScaleEdit->setText(Text(controls.scaling.scale));
  MinimumEdit->setText(Text(controls.scaling.minimum));
  MaximumEdit->setText(Text(controls.scaling.maximum));
  OffsetEdit->setText(Text(controls.scaling.offset));
  ScalingCheckBox->setChecked(controls.applyScaling);
}

void TAddAnalogForm::ShowPreview(const AddAnalogPreview& preview) {
  ShowChangedText(*IRIGTimeEdit, Text(preview.irigTime));
  if (preview.value) ShowChangedText(*AnalogValuePanel, Text(*preview.value));
}

void TAddAnalogForm::ActiveKestrelListBoxClick(int line) {
  AddAnalogControls controls = Controls();
  logic_.ActiveKestrelListBoxClick(line, controls);
  IDManualEdit->setText(Text(controls.idText));
}

void TAddAnalogForm::OKButtonClick() {
  if (!logic_.OKButtonClick(Controls())) return;
  RepaintMainGrid();
  accept();
}

void TAddAnalogForm::AnalogAddFormClose() { refresher_.reset(); }

void TAddAnalogForm::done(int result) {
  AnalogAddFormClose();
  QDialog::done(result);
}

}  // namespace cvx
