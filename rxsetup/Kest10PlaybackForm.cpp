#include "rxsetup/Kest10PlaybackForm.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "platform/qt/QtDialogs.h"
#include "platform/qt/WindowEdits.h"
#include "rxsetup/AdapterPresence.h"
#include "rxsetup/WindowControls.h"

namespace cvx {

TKest10PlaybackForm1* Kest10PlaybackForm1 = nullptr;

QWidget* CreateKest10PlaybackForm1() {
  Kest10PlaybackForm1 = new TKest10PlaybackForm1();
  return Kest10PlaybackForm1;
}

namespace {

constexpr int kFileBoxCharacters = 40;

QPushButton* PlaybackHelpButton(QWidget* parent, const char* name, const QString& tip, const char* text) {
  QPushButton* button = MakeHelpButton(parent, name, tip);
  QObject::connect(button, &QPushButton::clicked, parent, [text] { ShowAdapterInformation(text); });
  return button;
}

}  // namespace

PlaybackFileComboBox::PlaybackFileComboBox(QWidget* parent, std::function<void()> dropDown)
    : QComboBox(parent), dropDown_(std::move(dropDown)) {}

void PlaybackFileComboBox::showPopup() {
  dropDown_();
  QComboBox::showPopup();
}

TKest10PlaybackForm1::TKest10PlaybackForm1() : AdapterWindowBase(0, false) {
  setObjectName(QStringLiteral("Kest10PlaybackForm1"));
  setWindowTitle(QStringLiteral("Kestrel-10 Playback Control"));
  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  auto* irig = new QHBoxLayout();
  IrigEdit = new QLineEdit(QLatin1String(kIrigStartDefault), this);
  IrigEdit->setObjectName(QStringLiteral("IrigEdit"));
  IrigEdit->setFixedWidth(IrigEdit->fontMetrics().horizontalAdvance(QStringLiteral("000:00:00:000")) + 12);
  irig->addWidget(CaptionFor(IrigEdit, QStringLiteral("IRIG Start Time")));
  irig->addWidget(IrigEdit);
  irig->addWidget(new QLabel(QStringLiteral(" (DDD:HH:MM:SS)"), this));
  irig->addStretch(1);
  layout->addLayout(irig);

  QGroupBox* type = MakeRadioGroup(this, "FileTypeRadioGroup", QStringLiteral("Playback Type"),
                                   {QStringLiteral("ASCB Rx Raw Playback"), QStringLiteral("ASCB Tx Raw Playback")},
                                   FileTypeRadioGroup);
  type->setToolTip(QStringLiteral("Rx Raw playback performs receive processing only using the specified file, while "
                                  "Tx Raw playback transmits all data onto the ASCB bus."));
  CheckRadio(FileTypeRadioGroup, 0);
  TypeHelpBitBtn =
      PlaybackHelpButton(this, "TypeHelpBitBtn", QStringLiteral("About the playback types"), kPlaybackTypeHelpText);
  auto* typeRow = new QHBoxLayout();
  typeRow->addWidget(type, 1);
  typeRow->addWidget(TypeHelpBitBtn, 0, Qt::AlignTop);
  layout->addLayout(typeRow);

  auto* file = new QGroupBox(QStringLiteral("Playback File Name"), this);
  auto* fileRow = new QHBoxLayout(file);
  PlaybackFileComboBox1 = new PlaybackFileComboBox(file, [this] { PlaybackFileComboBox1DropDown(); });
  PlaybackFileComboBox1->setObjectName(QStringLiteral("PlaybackFileComboBox1"));
  PlaybackFileComboBox1->setEditable(true);
  NameEditableText(*PlaybackFileComboBox1, file->title());
  PlaybackFileComboBox1->setInsertPolicy(QComboBox::NoInsert);
  PlaybackFileComboBox1->setMinimumWidth(PlaybackFileComboBox1->fontMetrics().averageCharWidth() * kFileBoxCharacters);
  PlaybackFileComboBox1->setToolTip(QStringLiteral("Select a file from the drop-down list for playback. The list will "
                                                   "auto-populate from the Kestrel-10, if supported."));
  FileHelpButton = PlaybackHelpButton(file, "FileHelpButton", QStringLiteral("About the list of recordings"),
                                      kPlaybackFileHelpText);
  fileRow->addWidget(PlaybackFileComboBox1, 1);
  fileRow->addWidget(FileHelpButton);
  layout->addWidget(file);
  connect(PlaybackFileComboBox1, &QComboBox::currentTextChanged, this, [this] { PlaybackFileComboBox1Change(); });

  auto* live = new QHBoxLayout();
  LiveModeButton = MakeButton(this, "LiveModeButton", QStringLiteral("Switch To Live Mode"));
  LiveModeHelpButton =
      PlaybackHelpButton(this, "LiveModeHelpButton", QStringLiteral("About Live Mode"), kLiveModeHelpText);
  live->addWidget(LiveModeButton);
  live->addWidget(LiveModeHelpButton);
  live->addStretch(1);
  layout->addLayout(live);

  auto* buttons = new QHBoxLayout();
  StartButton = MakeButton(this, "StartButton", QStringLiteral("Start"));
  StopButton = MakeButton(this, "StopButton", QStringLiteral("Stop"));
  ExitButton = MakeButton(this, "ExitButton", QStringLiteral("Exit"));
  for (QPushButton* button : {StartButton, StopButton, ExitButton}) buttons->addWidget(button);
  layout->addLayout(buttons);
  connect(LiveModeButton, &QPushButton::clicked, this, [this] { LiveModeButtonClick(); });
  connect(StartButton, &QPushButton::clicked, this, [this] { StartButtonClick(); });
  connect(StopButton, &QPushButton::clicked, this, [this] { StopButtonClick(); });
  connect(ExitButton, &QPushButton::clicked, this, &QWidget::close);
}

TKest10PlaybackForm1::~TKest10PlaybackForm1() {
  if (Kest10PlaybackForm1 == this) Kest10PlaybackForm1 = nullptr;
}

void TKest10PlaybackForm1::showEvent(QShowEvent* event) {
  AdapterWindowBase::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void TKest10PlaybackForm1::closeEvent(QCloseEvent* event) {
  FormClose();
  AdapterWindowBase::closeEvent(event);
}

void TKest10PlaybackForm1::FormShow() {
  PlaybackEntries entries = Entries();
  LoadPlaybackSettings(AppRegistry(), entries);
  ShowEntries(entries);
}

void TKest10PlaybackForm1::FormClose() { SavePlaybackSettings(AppRegistry(), Entries()); }

void TKest10PlaybackForm1::StartButtonClick() { logic_.StartButtonClick(Entries()); }

void TKest10PlaybackForm1::PlaybackFileComboBox1DropDown() {
  const QString typed = PlaybackFileComboBox1->currentText();
  const std::vector<std::string> names = logic_.PlaybackFileDropDown();
  // Filling the list must not count as the operator's choice, nor lose what was typed.
  const QSignalBlocker quiet(PlaybackFileComboBox1);
  PlaybackFileComboBox1->clear();
  for (const std::string& name : names) PlaybackFileComboBox1->addItem(DisplayText(name));
  PlaybackFileComboBox1->setCurrentIndex(-1);
  PlaybackFileComboBox1->setEditText(typed);
}

void TKest10PlaybackForm1::PlaybackFileComboBox1Change() { IrigEdit->setText(QLatin1String(kIrigStartDefault)); }

PlaybackEntries TKest10PlaybackForm1::Entries() const {
  PlaybackEntries entries;
  entries.irigTime = IrigEdit->text().toStdString();
  entries.type = FileTypeRadioGroup->checkedId() == 1 ? PlaybackType::TxRaw : PlaybackType::RxRaw;
  entries.fileName = PlaybackFileComboBox1->currentText().toStdString();
  return entries;
}

void TKest10PlaybackForm1::ShowEntries(const PlaybackEntries& entries) {
  {
    const QSignalBlocker quiet(PlaybackFileComboBox1);
    PlaybackFileComboBox1->setEditText(QString::fromStdString(entries.fileName));
  }
  IrigEdit->setText(QString::fromStdString(entries.irigTime));
  CheckRadio(FileTypeRadioGroup, static_cast<int>(entries.type));
}

}  // namespace cvx
