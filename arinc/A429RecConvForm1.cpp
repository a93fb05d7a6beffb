#include "arinc/A429RecConvForm1.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/Dialogs.h"
#include "platform/RegistryStore.h"
#include "platform/qt/WindowEdits.h"
#include "ui/MainFormAccess.h"

namespace cvx {

FirstUseWindow<TA429RecConvForm1> A429RecConvForm1(CreateA429RecConvForm1);

QWidget* CreateA429RecConvForm1() {
  A429RecConvForm1 = new TA429RecConvForm1();
  return A429RecConvForm1;
}

void InstallA429RecConvCommands() {
  WindowCommands.openArinc429RecordingConversion = [] { if (A429RecConvForm1) A429RecConvForm1->exec(); };
}

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }
std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }

}  // namespace

TA429RecConvForm1::TA429RecConvForm1() {
  setWindowTitle(QStringLiteral("ARINC-429 Recording Conversion Form"));
  setModal(true);
  BuildControls();
  stepTimer_.setSingleShot(true);
  stepTimer_.setInterval(0);
  connect(&stepTimer_, &QTimer::timeout, this, &TA429RecConvForm1::RunStep);
  LoadSettings();
  InstallA429RecConvCommands();
}

TA429RecConvForm1::~TA429RecConvForm1() {
  WindowCommands.openArinc429RecordingConversion = nullptr;
  if (A429RecConvForm1 == this) A429RecConvForm1 = nullptr;
}

void TA429RecConvForm1::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout();
  top->addWidget(BuildChannelGroup());
  top->addWidget(BuildEquipIdGroup());
  auto* right = new QVBoxLayout();
  right->addWidget(BuildSegmentSizeGroup());
  PromptCheckBox = new QCheckBox(QStringLiteral("Prompt for Unresolved Labels"), this);
  PromptCheckBox->setObjectName(QStringLiteral("PromptCheckBox"));
  connect(PromptCheckBox, &QCheckBox::toggled, this, &TA429RecConvForm1::PromptCheckBoxClick);
  AddCheckBox = new QCheckBox(QStringLiteral("Add All Unresolved Labels to Output"), this);
  AddCheckBox->setObjectName(QStringLiteral("AddCheckBox"));
  connect(AddCheckBox, &QCheckBox::toggled, this, &TA429RecConvForm1::AddCheckBoxClick);
  right->addWidget(PromptCheckBox);
  right->addWidget(AddCheckBox);
  right->addStretch();
  top->addLayout(right);
  layout->addLayout(top);

  auto* files = new QGridLayout();
  ConfigFileEdit = AddFileRow(files, 0, QStringLiteral("Definitions File (Optional)"), "ConfigFileEdit",
                              "ConfigBrowseButton", &TA429RecConvForm1::ConfigBrowseButtonClick);
  InputFileEdit = AddFileRow(files, 1, QStringLiteral("Input File"), "InputFileEdit", "InputBrowseButton",
                             &TA429RecConvForm1::InputBrowseButtonClick);
  OutputFileEdit = AddFileRow(files, 2, QStringLiteral("Output File"), "OutputFileEdit", "OutputBrowseButton",
                              &TA429RecConvForm1::OutputBrowseButtonClick);
  layout->addLayout(files);

  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setRange(0, 100);
  // Hidden bars give up their room; keeping it stops the window jumping when a conversion starts.
  QSizePolicy keepRoom = ProgressBar1->sizePolicy();
  keepRoom.setRetainSizeWhenHidden(true);
  ProgressBar1->setSizePolicy(keepRoom);
  ProgressBar1->hide();
  layout->addWidget(ProgressBar1);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  StartButton = new QPushButton(QStringLiteral("Start"), this);
  StartButton->setObjectName(QStringLiteral("StartButton"));
  connect(StartButton, &QPushButton::clicked, this, &TA429RecConvForm1::StartButtonClick);
  ExitButton = new QPushButton(QStringLiteral("Exit"), this);
  ExitButton->setObjectName(QStringLiteral("ExitButton"));
  connect(ExitButton, &QPushButton::clicked, this, &TA429RecConvForm1::ExitButtonClick);
  for (QPushButton* button : {StartButton, ExitButton}) {
    QSizePolicy policy = button->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    button->setSizePolicy(policy);
    buttons->addWidget(button);
  }
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

QWidget* TA429RecConvForm1::BuildChannelGroup() {
  auto* group = new QGroupBox(QStringLiteral("A429 Channel"), this);
  group->setObjectName(QStringLiteral("A429ChanRadioGroup"));
  auto* column = new QVBoxLayout(group);
  A429ChanRadioGroup = new QButtonGroup(group);
  const QString captions[] = {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                              QStringLiteral("All")};
  for (int index = 0; index <= kA429AllChannels; ++index) {
    auto* radio = new QRadioButton(captions[index], group);
    A429ChanRadioGroup->addButton(radio, index);
    column->addWidget(radio);
  }
  connect(A429ChanRadioGroup, &QButtonGroup::idClicked, this, &TA429RecConvForm1::A429ChanRadioGroupClick);
  return group;
}

QWidget* TA429RecConvForm1::BuildEquipIdGroup() {
  auto* group = new QGroupBox(QStringLiteral("Equipment IDs (Hex)"), this);
  auto* grid = new QGridLayout(group);
  for (int channel = 0; channel < 4; ++channel) {
    auto* edit = new QLineEdit(group);
    edit->setObjectName(QStringLiteral("EquipIdCh%1Edit").arg(channel));
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0xFFFF")) + 16);
    grid->addWidget(CaptionFor(edit, QStringLiteral("Channel %1").arg(channel)), channel, 0);
    grid->addWidget(edit, channel, 1);
    EquipIdEdits[static_cast<std::size_t>(channel)] = edit;
  }
  grid->setRowStretch(4, 1);
  return group;
}

QWidget* TA429RecConvForm1::BuildSegmentSizeGroup() {
  auto* group = new QGroupBox(QStringLiteral("Output File Segment Size"), this);
  group->setObjectName(QStringLiteral("MaxSegSizeRadioGroup"));
  auto* grid = new QGridLayout(group);
  MaxSegSizeRadioGroup = new QButtonGroup(group);
  auto* noLimit = new QRadioButton(QStringLiteral("No Limit"), group);
  auto* megabytes = new QRadioButton(QStringLiteral("MB"), group);
  MaxSegSizeRadioGroup->addButton(noLimit, kA429NoSizeLimit);
  MaxSegSizeRadioGroup->addButton(megabytes, kA429SizeInMb);
  MaxSegSizeEdit = new QLineEdit(group);
  MaxSegSizeEdit->setObjectName(QStringLiteral("MaxSegSizeEdit"));
  MaxSegSizeEdit->setFixedWidth(MaxSegSizeEdit->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 16);
  grid->addWidget(noLimit, 0, 0);
  grid->addWidget(megabytes, 1, 0);
  grid->addWidget(MaxSegSizeEdit, 1, 1);
  grid->setColumnStretch(2, 1);
  return group;
}

QLineEdit* TA429RecConvForm1::AddFileRow(QGridLayout* grid, int row, const QString& caption, const char* editName,
                                         const char* buttonName, void (TA429RecConvForm1::*browse)()) {
  auto* edit = new QLineEdit(this);
  edit->setObjectName(QLatin1String(editName));
  edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 60);
  grid->addWidget(CaptionFor(edit, caption), row, 0);
  grid->addWidget(edit, row, 1);
  auto* button = new QPushButton(QStringLiteral("Browse..."), this);
  button->setObjectName(QLatin1String(buttonName));
  connect(button, &QPushButton::clicked, this, browse);
  grid->addWidget(button, row, 2);
  return edit;
}

A429RecConvControls TA429RecConvForm1::Controls() const {
  A429RecConvControls controls;
  controls.channel = A429ChanRadioGroup->checkedId();
  for (std::size_t channel = 0; channel < 4; ++channel) controls.equipIds[channel] = Text(EquipIdEdits[channel]);
  controls.prompt = PromptCheckBox->isChecked();
  controls.addAll = AddCheckBox->isChecked();
  controls.maxSizeSelect = MaxSegSizeRadioGroup->checkedId();
  controls.maxSegSize = Text(MaxSegSizeEdit);
  controls.configFile = Text(ConfigFileEdit);
  controls.inputFile = Text(InputFileEdit);
  controls.outputFile = Text(OutputFileEdit);
  return controls;
}

void TA429RecConvForm1::ShowControls(const A429RecConvControls& controls) {
  A429ChanRadioGroup->button(controls.channel)->setChecked(true);
  for (std::size_t channel = 0; channel < 4; ++channel) EquipIdEdits[channel]->setText(Text(controls.equipIds[channel]));
  PromptCheckBox->setChecked(controls.prompt);
  AddCheckBox->setChecked(controls.addAll);
  MaxSegSizeRadioGroup->button(controls.maxSizeSelect)->setChecked(true);
  MaxSegSizeEdit->setText(Text(controls.maxSegSize));
  ConfigFileEdit->setText(Text(controls.configFile));
  InputFileEdit->setText(Text(controls.inputFile));
  OutputFileEdit->setText(Text(controls.outputFile));
}

void TA429RecConvForm1::A429ChanRadioGroupClick() {
  const std::array<bool, 4> enabled = EquipIdEditsEnabled(A429ChanRadioGroup->checkedId());
  for (std::size_t channel = 0; channel < 4; ++channel) EquipIdEdits[channel]->setEnabled(enabled[channel]);
}

void TA429RecConvForm1::PromptCheckBoxClick() {
  A429RecConvControls controls = Controls();
  cvx::PromptCheckBoxClick(controls);
  AddCheckBox->setChecked(controls.addAll);
}

void TA429RecConvForm1::AddCheckBoxClick() {
  A429RecConvControls controls = Controls();
  cvx::AddCheckBoxClick(controls);
  PromptCheckBox->setChecked(controls.prompt);
}

void TA429RecConvForm1::LoadSettings() {
  A429RecConvControls controls;
  LoadA429RecConvSettings(AppRegistry(), controls);
  ShowControls(controls);
  A429ChanRadioGroupClick();
}

void TA429RecConvForm1::SaveSettings() { SaveA429RecConvSettings(AppRegistry(), Controls()); }

void TA429RecConvForm1::ConfigBrowseButtonClick() { Browse(ConfigFileEdit, ConfigBrowseRequest(), false); }
void TA429RecConvForm1::InputBrowseButtonClick() { Browse(InputFileEdit, InputBrowseRequest(), false); }
void TA429RecConvForm1::OutputBrowseButtonClick() { Browse(OutputFileEdit, OutputBrowseRequest(), true); }

void TA429RecConvForm1::Browse(QLineEdit* edit, const FileDialogRequest& request, bool save) {
  const auto path = save ? AppDialogs().SaveFile(request) : AppDialogs().OpenFile(request);
  if (!path) return;
  edit->setText(Text(*path));
  SaveSettings();
}

void TA429RecConvForm1::StartButtonClick() {
  run_ = StartA429Conversion(Controls(), AppRegistry(), AppDialogs());
  if (!run_) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ProgressBar1->setValue(0);
  ShowRunning(true);
  stepTimer_.start();
}

void TA429RecConvForm1::ShowRunning(bool running) {
  ProgressBar1->setVisible(running);
  StartButton->setVisible(!running);
  ExitButton->setVisible(!running);
}

// The timer is armed again only after a step, so a question's box, which runs the event loop, never
// sees a second step start under it.
void TA429RecConvForm1::RunStep() {
  const bool more = run_->Step();
  ProgressBar1->setValue(run_->Progress());
  if (more) {
    stepTimer_.start();
  } else {
    EndRun();
  }
}

void TA429RecConvForm1::EndRun() {
  stepTimer_.stop();
  QApplication::restoreOverrideCursor();
  ShowRunning(false);
  const std::unique_ptr<A429ConversionRun> run = std::move(run_);
  run->Report();
}

void TA429RecConvForm1::ExitButtonClick() { close(); }

void TA429RecConvForm1::done(int result) {
  if (run_) {
    run_->Cancel();
    EndRun();
  }
  SaveSettings();
  QDialog::done(result);
}

}  // namespace cvx
