#include "dbtools/ConfigVerificationForm.h"

#include <QCloseEvent>
#include <algorithm>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/qt/ModelessWindow.h"
#include "platform/qt/WindowEdits.h"
#include "ui/MainFormAccess.h"

namespace cvx {

FirstUseWindow<TConfigVerificationForm> ConfigVerificationForm(CreateConfigVerificationForm);

QWidget* CreateConfigVerificationForm() {
  ConfigVerificationForm = new TConfigVerificationForm();
  return ConfigVerificationForm;
}

void OpenCFGChecker1Click() { ShowModeless(ConfigVerificationForm); }

void InstallConfigVerificationCommands() { WindowCommands.openConfigVerifier = OpenCFGChecker1Click; }

namespace {

// Paths are the file system's bytes, names Windows-1252.
QString PathText(const std::string& path) { return QString::fromLocal8Bit(path.data(), static_cast<qsizetype>(path.size())); }
QLineEdit* Display(QWidget* parent, const char* name, int minimumWidth) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QLatin1String(name));
  edit->setReadOnly(true);
  edit->setMinimumWidth(minimumWidth);
  edit->setStyleSheet(QStringLiteral("color: blue"));
  return edit;
}

QProgressBar* Bar(QWidget* parent, const char* name) {
  auto* bar = new QProgressBar(parent);
  bar->setObjectName(QLatin1String(name));
  bar->setTextVisible(false);
  bar->setMinimumWidth(360);
  return bar;
}

// A caption over its control.
QVBoxLayout* Captioned(const char* caption, QWidget* control) {
  auto* column = new QVBoxLayout();
  column->setSpacing(2);
  column->addWidget(CaptionFor(control, QLatin1String(caption)));
  column->addWidget(control);
  return column;
}

void SetColour(QLineEdit* edit, DisplayColour colour) {
  edit->setStyleSheet(colour == DisplayColour::Red ? QStringLiteral("color: red") : QStringLiteral("color: blue"));
}

void SetBar(QProgressBar* bar, const ProgressBarState& state) {
  // A bar of no steps stays empty rather than turning into a busy indicator.
  bar->setRange(0, std::max(state.maximum, 1));
  bar->setValue(state.maximum > 0 ? std::clamp(state.position, 0, state.maximum) : 0);
}

}  // namespace

TConfigVerificationForm::TConfigVerificationForm() {
  setObjectName(QStringLiteral("ConfigVerificationForm"));
  setWindowTitle(QStringLiteral("ZEB Configuration Verifier"));
  setModal(false);
  DBFileNameDisplay = Display(this, "DBFileNameDisplay", 640);
  ConfigurationNameDisplay = Display(this, "ConfigurationNameDisplay", 640);
  CFGFileNameDisplay = Display(this, "CFGFileNameDisplay", 640);
  ReportFileNameDisplay = Display(this, "ReportFileNameDisplay", 640);
  CSVReportFileNameDisplay = Display(this, "CSVReportFileNameDisplay", 640);
  CFGFileRecordsDisplay = Display(this, "CFGFileRecordsDisplay", 160);
  CFGLoadProgressBar = Bar(this, "CFGLoadProgressBar");
  DBParametersDisplay = Display(this, "DBParametersDisplay", 160);
  ProgressBarLoadDB = Bar(this, "ProgressBarLoadDB");
  ProgressBarChecking = Bar(this, "ProgressBarChecking");
  DiscCountEdit = Display(this, "DiscCountEdit", 160);
  DoneMessage = new QLabel(QStringLiteral("Done ...Check Report File"), this);
  DoneMessage->setObjectName(QStringLiteral("DoneMessage"));
  QFont doneFont = DoneMessage->font();
  doneFont.setBold(true);
  DoneMessage->setFont(doneFont);
  ExitButton = new QPushButton(QStringLiteral("Exit"), this);
  ExitButton->setObjectName(QStringLiteral("ExitButton"));
  OpenReportButton = new QPushButton(QStringLiteral("Open Report"), this);
  OpenReportButton->setObjectName(QStringLiteral("OpenReportButton"));

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(Captioned("Selected ESCAPE Database File Name and Path", DBFileNameDisplay));
  layout->addLayout(Captioned("Selected Aircraft Configuration", ConfigurationNameDisplay));
  layout->addLayout(Captioned("Selected ZEB Configuration File Name and Path", CFGFileNameDisplay));
  layout->addLayout(Captioned("Text Report Output File Name and Path", ReportFileNameDisplay));
  layout->addLayout(Captioned("CSV Report Output File Name and Path", CSVReportFileNameDisplay));
  auto* progress = new QGridLayout();
  progress->setColumnStretch(1, 1);
  progress->addLayout(Captioned("ZEB Configuration Records Read", CFGFileRecordsDisplay), 0, 0);
  progress->addLayout(Captioned("ZEB Configuration Record Read Progress", CFGLoadProgressBar), 0, 1);
  progress->addLayout(Captioned("ESCAPE Parameters Read", DBParametersDisplay), 1, 0);
  progress->addLayout(Captioned("ESCAPE Database Unique Parameter Read Progress", ProgressBarLoadDB), 1, 1);
  progress->addLayout(Captioned("Discrepency Count", DiscCountEdit), 2, 0);
  progress->addLayout(Captioned("Config File vs. Database Verification Progress", ProgressBarChecking), 2, 1);
  layout->addLayout(progress);
  auto* buttons = new QHBoxLayout();
  buttons->addWidget(DoneMessage);
  buttons->addStretch();
  buttons->addWidget(OpenReportButton);
  buttons->addWidget(ExitButton);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(ExitButton, &QPushButton::clicked, this, &TConfigVerificationForm::ExitButtonClick);
  connect(OpenReportButton, &QPushButton::clicked, this, &TConfigVerificationForm::OpenReportButtonClick);
  logic_.changed = [this] { ShowView(); };
  ShowView();
  InstallConfigVerificationCommands();
}

TConfigVerificationForm::~TConfigVerificationForm() {
  WindowCommands.openConfigVerifier = nullptr;
  logic_.changed = nullptr;
  if (ConfigVerificationForm == this) ConfigVerificationForm = nullptr;
}

void TConfigVerificationForm::ExitButtonClick() {
  logic_.ExitButtonClick();
  close();
}

void TConfigVerificationForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  // The file dialog opens once the window is up.
  QTimer::singleShot(0, this, [this] { FormShow(); });
}

void TConfigVerificationForm::closeEvent(QCloseEvent* event) {
  logic_.FormClose();
  QDialog::closeEvent(event);
}

void TConfigVerificationForm::ShowView() {
  const ConfigVerificationView& v = logic_.View();
  DBFileNameDisplay->setText(PathText(v.DBFileNameDisplay));
  ConfigurationNameDisplay->setText(Latin1Text(v.ConfigurationNameDisplay));
  CFGFileNameDisplay->setText(PathText(v.CFGFileNameDisplay));
  ReportFileNameDisplay->setText(PathText(v.ReportFileNameDisplay));
  CSVReportFileNameDisplay->setText(PathText(v.CSVReportFileNameDisplay));
  CFGFileRecordsDisplay->setText(Latin1Text(v.CFGFileRecordsDisplay));
  SetColour(CFGFileRecordsDisplay, v.CFGFileRecordsColour);
  SetBar(CFGLoadProgressBar, v.CFGLoadProgressBar);
  DBParametersDisplay->setText(Latin1Text(v.DBParametersDisplay));
  SetBar(ProgressBarLoadDB, v.ProgressBarLoadDB);
  SetBar(ProgressBarChecking, v.ProgressBarChecking);
  DiscCountEdit->setText(Latin1Text(v.DiscCountEdit));
  SetColour(DiscCountEdit, v.DiscCountColour);
  DoneMessage->setVisible(v.DoneMessageShown);
  ExitButton->setText(Latin1Text(v.ExitButtonCaption));
  OpenReportButton->setEnabled(v.OpenReportButtonEnabled);
}

}  // namespace cvx
