/*
 * Builds the program's small modal dialogs in code, each kept in a global pointer and reused for
 * every question. An asking method loads the controls, blocks in exec() and returns once the
 * window closes. Click handlers run inside that exec(): in the channel-number, file and save
 * dialogs they store the answer in members before accept(), and the asking method reads those
 * members afterwards. The byte-count, channel-number and file dialogs also register in
 * ChannelMapPeers or WindowCommands, so that other code can reach them through their prompt
 * interfaces, and each destructor withdraws its own pointers.
 */
#include "ui/main/SmallDialogs.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "engine/FolderTree.h"
#include "platform/qt/WindowEdits.h"
#include "ui/FileNamePrompts.h"
#include "ui/grid/ChannelGridEditing.h"

namespace cvx {

// Null until the matching Create function has run and again after the dialog is destroyed, so
// users test the pointer first, as Button1Click does with ChannelOverlap.
THowManyBytes* HowManyBytes = nullptr;
TChannelOverlap* ChannelOverlap = nullptr;
TChangeChannelNumberForm* ChangeChannelNumberForm = nullptr;
TSelectFileForm* SelectFileForm = nullptr;
TSaveAsForm* SaveAsForm = nullptr;

// The dialogs are made without a Qt parent, so no parent widget deletes them; that is left to
// whoever holds the returned pointer.
QWidget* CreateHowManyBytes() { return HowManyBytes = new THowManyBytes(); }
QWidget* CreateChannelOverlap() { return ChannelOverlap = new TChannelOverlap(); }
QWidget* CreateChangeChannelNumberForm() { return ChangeChannelNumberForm = new TChangeChannelNumberForm(); }
QWidget* CreateSelectFileForm() { return SelectFileForm = new TSelectFileForm(); }
QWidget* CreateSaveAsForm() { return SaveAsForm = new TSaveAsForm(); }

namespace {

// Each entry is one displayed line, and the empty ones are blank lines. The last empty entry
// leaves a gap above the input fields.
constexpr const char* kBytesExplanation[] = {
    "The parameter that you have selected is larger than 64",
    "bits and will occupy more than 2 32-bit channels in the",
    "channel map. This is acceptable to do, but may not be ",
    "what is desired.",
    "",
    "How many bytes would you like to copy to the channel ",
    "map? Remember there are 4  bytes per channel. ",
    "",
};

constexpr const char* kChannelNumberExplanation[] = {
    "The channel number is used to specify the location in a",
    "UDP Ethernet stream or in a shared memory object of ",
    "the currently selected parameter. If you are not using",
    "these program features then you do not need to change ",
    "this number. ",
};

constexpr const char* kOverlapExplanation[] = {
    "The newly selected channel  number ",  "will cause the current parameter to ",
    "overlap one or more already occupied ", "channels. The newly selected ",
    "channel number will not be applied. ", "Select a different channel number or ",
    "move one or more occupied parameters ", "to make room. ",
    " ",
};

// N is taken from the array, so a text can gain or lose lines without a count to maintain. Line
// breaks go between entries only: the 8 entries of kBytesExplanation give 7 breaks.
template <std::size_t N>
QLabel* Explanation(QWidget* parent, const char* const (&lines)[N]) {
  QString text;
  for (std::size_t i = 0; i < N; ++i) {
    if (i > 0) text += QLatin1Char('\n');
    text += QLatin1String(lines[i]);
  }
  auto* label = new QLabel(text, parent);
  label->setObjectName(QStringLiteral("Explanation"));
  // Without this the label would guess between plain and rich text; as plain text the line breaks
  // and spaces stay as written.
  label->setTextFormat(Qt::PlainText);
  return label;
}

// The validator keeps anything but digits from being typed. Its pattern also matches an empty text
// and sets no upper limit, so whoever reads the edit still has to handle both.
QLineEdit* DigitsEdit(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QLatin1String(name));
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
  return edit;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption) {
  auto* button = new QPushButton(QLatin1String(caption), parent);
  button->setObjectName(QLatin1String(name));
  // Buttons in a QDialog are auto-default unless told otherwise, and a focused one would then take
  // the Enter key. With this off, Enter goes to the button marked setDefault, even while Cancel
  // has the focus.
  button->setAutoDefault(false);
  return button;
}

QLabel* Caption(QWidget* parent, const char* text) { return new QLabel(QLatin1String(text), parent); }

void MakeRed(QWidget* widget) {
  QPalette palette = widget->palette();
  // WindowText is the palette role a QLabel draws its text with; the other colours stay as they
  // were.
  palette.setColor(QPalette::WindowText, Qt::red);
  widget->setPalette(palette);
}

// A right-aligned row of buttons.
QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons) {
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  for (QPushButton* button : buttons) row->addWidget(button);
  return row;
}

}  // namespace

THowManyBytes::THowManyBytes() {
  setObjectName(QStringLiteral("HowManyBytes"));
  setWindowTitle(QStringLiteral("How Many Bytes to Copy"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Explanation(this, kBytesExplanation));
  auto* fields = new QGridLayout();
  ParamNameEdit = new QLineEdit(this);
  ParamNameEdit->setObjectName(QStringLiteral("ParamNameEdit"));
  // The name only tells the operator which parameter is meant; just the byte count is returned.
  ParamNameEdit->setReadOnly(true);
  BytesEdit = DigitsEdit(this, "BytesEdit");
  fields->addWidget(CaptionFor(ParamNameEdit, QStringLiteral("Parameter")), 0, 0);
  fields->addWidget(ParamNameEdit, 1, 0);
  fields->addWidget(CaptionFor(BytesEdit, QStringLiteral("Number of Bytes to Copy")), 0, 1);
  fields->addWidget(BytesEdit, 1, 1);
  fields->setColumnStretch(0, 2);
  fields->setColumnStretch(1, 1);
  layout->addLayout(fields);
  Button = MakeButton(this, "Button", "OK");
  Button->setDefault(true);
  layout->addLayout(ButtonRow({Button}));
  // Ties the window to its layout's size hint: the operator can't resize it, and it adapts when
  // the contents need more room.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  connect(Button, &QPushButton::clicked, this, &THowManyBytes::ButtonClick);
  ChannelMapPeers.byteCount = this;
}

THowManyBytes::~THowManyBytes() {
  // Each pointer is cleared only while it still refers to this object; a dialog created later may
  // have replaced it and must stay reachable.
  if (ChannelMapPeers.byteCount == this) ChannelMapPeers.byteCount = nullptr;
  if (HowManyBytes == this) HowManyBytes = nullptr;
}

// The count is offered as a preset and comes back as text, not converted: with 12 offered and OK
// pressed at once the result is "12". An emptied edit gives an empty string, which differs from
// the nullopt of a dialog closed without OK.
std::optional<std::string> THowManyBytes::AskBytesToCopy(const std::string& parameterName, std::int32_t byteCount) {
  ParamNameEdit->setText(Latin1Text(parameterName));
  BytesEdit->setText(QString::number(byteCount));
  // Selected and focused, the preset is replaced by the first digit typed.
  BytesEdit->selectAll();
  BytesEdit->setFocus();
  if (exec() != QDialog::Accepted) return std::nullopt;
  return BytesEdit->text().toStdString();
}

void THowManyBytes::ButtonClick() { accept(); }

TChannelOverlap::TChannelOverlap() {
  setObjectName(QStringLiteral("ChannelOverlap"));
  setWindowTitle(QStringLiteral("Channel Overlap Warning"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  QLabel* explanation = Explanation(this, kOverlapExplanation);
  MakeRed(explanation);
  layout->addWidget(explanation);
  auto* panels = new QGridLayout();
  const auto panel = [this](const char* name) {
    auto* label = new QLabel(this);
    label->setObjectName(QLatin1String(name));
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setAlignment(Qt::AlignCenter);
    // Ten digits hold the largest 32-bit channel number, 4294967295, so the panel needn't widen
    // for a long number.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")) + 12);
    return label;
  };
  Panel1 = panel("Panel1");
  Panel2 = panel("Panel2");
  QLabel* overlaps = Caption(this, "OVERLAPS");
  overlaps->setObjectName(QStringLiteral("OverlapsLabel"));
  MakeRed(overlaps);
  panels->addWidget(Caption(this, "New Channel "), 0, 0);
  panels->addWidget(Caption(this, "Current Channel "), 0, 2);
  panels->addWidget(Panel1, 1, 0);
  panels->addWidget(overlaps, 1, 1, Qt::AlignCenter);
  panels->addWidget(Panel2, 1, 2);
  layout->addLayout(panels);
  OKButton = MakeButton(this, "OKButton", "OK");
  OKButton->setDefault(true);
  layout->addLayout(ButtonRow({OKButton}));
  layout->setSizeConstraint(QLayout::SetFixedSize);
  connect(OKButton, &QPushButton::clicked, this, &TChannelOverlap::OKButtonClick);
}

TChannelOverlap::~TChannelOverlap() {
  if (ChannelOverlap == this) ChannelOverlap = nullptr;
}

// Blocks until the warning is closed. The result of exec() is ignored, since closing the window in
// another way means the same as OK.
void TChannelOverlap::ShowOverlap(std::uint32_t newChannel, std::uint32_t currentChannel) {
  Panel1->setText(QString::number(newChannel));
  Panel2->setText(QString::number(currentChannel));
  exec();
}

void TChannelOverlap::OKButtonClick() { accept(); }

TChangeChannelNumberForm::TChangeChannelNumberForm() {
  setObjectName(QStringLiteral("ChangeChannelNumberForm"));
  setWindowTitle(QStringLiteral("Change Channel Number"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  ChanEdit = DigitsEdit(this, "ChanEdit");
  layout->addWidget(CaptionFor(ChanEdit, QStringLiteral("ZEB Channel Number")));
  layout->addWidget(ChanEdit);
  layout->addWidget(Explanation(this, kChannelNumberExplanation));
  Button1 = MakeButton(this, "Button1", "OK");
  Button1->setDefault(true);
  layout->addLayout(ButtonRow({Button1}));
  layout->setSizeConstraint(QLayout::SetFixedSize);
  connect(Button1, &QPushButton::clicked, this, &TChangeChannelNumberForm::Button1Click);
  WindowCommands.channelNumber = this;
}

TChangeChannelNumberForm::~TChangeChannelNumberForm() {
  if (WindowCommands.channelNumber == this) WindowCommands.channelNumber = nullptr;
  if (ChangeChannelNumberForm == this) ChangeChannelNumberForm = nullptr;
}

// entry_ and present_ carry the question to Button1Click, which runs inside exec(). chosen_ must
// be emptied first: the dialog is reused, and closing it without OK would otherwise return the
// previous answer.
std::optional<std::uint32_t> TChangeChannelNumberForm::AskChannelNumber(std::int32_t entry, std::uint32_t channel) {
  entry_ = entry;
  present_ = channel;
  chosen_.reset();
  ChanEdit->setText(QString::number(channel));
  ChanEdit->selectAll();
  ChanEdit->setFocus();
  exec();
  return chosen_;
}

// Only the Accepted branch fills chosen_, so after an overlap AskChannelNumber returns nothing, as
// after Escape. KeepOpen returns without accept() or reject(), which leaves exec() running and the
// typed text in place.
void TChangeChannelNumberForm::Button1Click() {
  const ChannelNumberCheck check = CheckChannelNumber(entry_, ChanEdit->text().toStdString());
  switch (check.outcome) {
    case ChannelNumberCheck::Outcome::KeepOpen: QApplication::beep(); return;
    case ChannelNumberCheck::Outcome::Overlaps:
      // The warnings come one after another, each waiting for the operator: new channel 40 against
      // occupied 40 and 41 shows 40/40, then 40/41. If the warning dialog doesn't exist, the
      // number is refused all the same.
      for (const std::uint32_t occupied : check.overlapped) {
        if (ChannelOverlap) ChannelOverlap->ShowOverlap(check.channel, occupied);
      }
      ChanEdit->setText(QString::number(present_));
      reject();
      return;
    case ChannelNumberCheck::Outcome::Accepted:
      chosen_ = check.channel;
      accept();
      return;
  }
}

TSelectFileForm::TSelectFileForm() {
  setObjectName(QStringLiteral("SelectFileForm"));
  setWindowTitle(QStringLiteral("[ASCB-D Diz Adazez]  Select File"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  SelectFileTitle = Caption(this, "Select a file from the list and click on the select button");
  SelectFileTitle->setObjectName(QStringLiteral("SelectFileTitle"));
  layout->addWidget(SelectFileTitle);
  FileListBox = new QListWidget(this);
  FileListBox->setObjectName(QStringLiteral("FileListBox"));
  FileListBox->setMinimumSize(420, 220);
  // The stretch gives the list the extra height when the window is enlarged; this dialog has no
  // fixed size.
  layout->addWidget(FileListBox, 1);
  SelectBtn = MakeButton(this, "SelectBtn", "Select");
  SelectBtn->setDefault(true);
  SelectCancelBtn = MakeButton(this, "SelectCancelBtn", "Cancel");
  layout->addLayout(ButtonRow({SelectBtn, SelectCancelBtn}));
  connect(SelectBtn, &QPushButton::clicked, this, &TSelectFileForm::SelectBtnClick);
  connect(SelectCancelBtn, &QPushButton::clicked, this, &TSelectFileForm::SelectCancelBtnClick);
  connect(FileListBox, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    // SelectBtnClick reads the current row, so the double-clicked item is made current before it
    // is called.
    FileListBox->setCurrentItem(item);
    SelectBtnClick();
  });
  WindowCommands.selectFile = this;
}

TSelectFileForm::~TSelectFileForm() {
  if (WindowCommands.selectFile == this) WindowCommands.selectFile = nullptr;
  if (SelectFileForm == this) SelectFileForm = nullptr;
}

void TSelectFileForm::SetTitle(const std::string& title) { SelectFileTitle->setText(Latin1Text(title)); }

bool TSelectFileForm::FillFileList(const std::string& folder, const std::string& pattern) {
  // The folder is stored with a closing slash so that ChooseFile can simply append the name:
  // "/data" becomes "/data/". An empty folder stays empty, because adding a slash would turn it
  // into the root.
  listedFolder_ = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  FileListBox->clear();
  const std::vector<std::string> names = MatchingFileNames(listedFolder_, pattern);
  // The list has already been cleared and listedFolder_ changed by now, so a false result leaves
  // an empty list for the new folder.
  if (names.empty()) return false;
  // This and the toStdString in SelectBtnClick both use UTF-8, so a UTF-8 file name comes back
  // unchanged.
  for (const std::string& name : names) FileListBox->addItem(QString::fromStdString(name));
  FileListBox->setCurrentRow(0);
  accepted_ = false;
  return true;
}

// Call FillFileList first; it sets the folder and the names used here. selectedFileName_ keeps its
// value between uses, so accepted_ is what separates a new choice from an old one. Picking
// "run1.bin" from "/data" returns "/data/run1.bin".
std::optional<std::string> TSelectFileForm::ChooseFile() {
  accepted_ = false;
  exec();
  if (!accepted_) return std::nullopt;
  return listedFolder_ + selectedFileName_;
}

void TSelectFileForm::SelectBtnClick() {
  const int row = FileListBox->currentRow();
  // With no current row the dialog stays open and nothing is recorded.
  if (row < 0) return;
  selectedIndex_ = row;
  selectedFileName_ = FileListBox->item(row)->text().toStdString();
  accepted_ = true;
  accept();
}

void TSelectFileForm::SelectCancelBtnClick() { reject(); }

TSaveAsForm::TSaveAsForm() {
  setObjectName(QStringLiteral("SaveAsForm"));
  setWindowTitle(QStringLiteral("[ASCB-D Diz Adazez]"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  SaveAsLabel = Caption(this, "Save mapping file as");
  SaveAsLabel->setObjectName(QStringLiteral("SaveAsLabel"));
  layout->addWidget(SaveAsLabel);
  // This text is only the first preset. AskPath doesn't reset the edit, so later prompts show what
  // was last typed.
  SaveAsFileEdit = new QLineEdit(QStringLiteral("SaveAsFileName"), this);
  SaveAsFileEdit->setObjectName(QStringLiteral("SaveAsFileEdit"));
  SaveAsFileEdit->setMinimumWidth(320);
  SaveAsLabel->setBuddy(SaveAsFileEdit);
  layout->addWidget(SaveAsFileEdit);
  SaveMapFileAsBtn = MakeButton(this, "SaveMapFileAsBtn", "OK");
  SaveMapFileAsBtn->setDefault(true);
  SaveAsCancelBtn = MakeButton(this, "SaveAsCancelBtn", "Cancel");
  layout->addLayout(ButtonRow({SaveMapFileAsBtn, SaveAsCancelBtn}));
  layout->setSizeConstraint(QLayout::SetFixedSize);
  connect(SaveMapFileAsBtn, &QPushButton::clicked, this, &TSaveAsForm::SaveMapFileAsBtnClick);
  connect(SaveAsCancelBtn, &QPushButton::clicked, this, &TSaveAsForm::SaveAsCancelBtnClick);
}

TSaveAsForm::~TSaveAsForm() {
  if (SaveAsForm == this) SaveAsForm = nullptr;
}

// Clearing accepted_ keeps a path chosen in an earlier prompt from being returned after Cancel or
// Escape.
std::optional<std::string> TSaveAsForm::AskPath(const std::string& label) {
  SaveAsLabel->setText(Latin1Text(label));
  accepted_ = false;
  exec();
  if (!accepted_) return std::nullopt;
  return chosenPath_;
}

void TSaveAsForm::SaveMapFileAsBtnClick() {
  const std::optional<std::string> path = PathInFolder(Paths.configFolder, SaveAsFileEdit->text().toStdString());
  // A refused name leaves the dialog open with the text still there to correct; accepted_ and
  // chosenPath_ are not touched.
  if (!path) return;
  chosenPath_ = *path;
  accepted_ = true;
  accept();
}

void TSaveAsForm::SaveAsCancelBtnClick() { reject(); }

}  // namespace cvx
