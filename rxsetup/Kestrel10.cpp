/*
 * Builds the Kestrel-10 status window and passes what the operator does in it to logic_ or to the
 * other adapter windows. The constructor lays out groups of named status controls, and
 * ApplyStatusView later writes to them through statusControls_. Each showing by the program lets
 * logic_ rebuild its item list, which is then copied row for row into the list box, so a clicked
 * row number means the same adapter on both sides. Formatting media runs to its end inside the
 * button's click, with two local classes supplying the dialogs and the waiting. The global
 * Kestrel10 points to the window from CreateKestrel10 until the destructor.
 */
#include "rxsetup/Kestrel10.h"

#include <QEvent>
#include <QEventLoop>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <thread>

#include "engine/LastSettings.h"
#include "platform/qt/ModelessWindow.h"
#include "platform/qt/WindowEdits.h"
#include "rxsetup/AdapterStatusDisplays.h"
#include "rxsetup/Kest10OldRecForm.h"
#include "rxsetup/Kest10RecForm.h"
#include "rxsetup/Kest10FormatForm.h"
#include "rxsetup/Kest10PlaybackForm.h"
#include "rxsetup/Kest10RecInfoForm.h"
#include "rxsetup/Kest10UpdateForm.h"
#include "rxsetup/KestrelFtp.h"
#include "rxsetup/MediaFormat.h"
#include "rxsetup/MediaSelectForm.h"
#include "rxsetup/WindowControls.h"
#include "rxsetup/WindowParams.h"
#include "ui/MainFormAccess.h"

namespace cvx {

// Null before CreateKestrel10 has run and again after the window is destroyed.
TKestrel10* Kestrel10 = nullptr;

// Meant to be called once: a second call would point the global at the new window, and the first
// would live on without it. Nothing here deletes the window; the caller receives the same pointer
// as the global.
QWidget* CreateKestrel10() {
  Kestrel10 = new TKestrel10();
  return Kestrel10;
}

// A plain function without arguments, because the constructor stores it in WindowCommands as the
// way for other windows to open this one.
void ShowKestrel10() {
  ShowModeless(Kestrel10);
}

namespace {

// Giving the group to the layout's constructor installs the layout on it, so the group owns the
// form and the caller only has to add rows.
QFormLayout* MakeForm(QGroupBox* group) {
  auto* form = new QFormLayout(group);
  form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
  form->setVerticalSpacing(3);
  return form;
}

// The control must be made first, as its caption is built from it.
void AddRow(QFormLayout* form, const QString& caption, QWidget* control) {
  form->addRow(CaptionFor(control, caption), control);
}

}  // namespace

// The Make functions run first, then the status map, then the registrations that let the rest of
// the program reach the window. Keep that order when adding a group: a control made after the map
// would not be there when the map is given the window.
TKestrel10::TKestrel10() : AdapterWindowBase(kMiscOwnTaskbarKestrel, true) {
  setObjectName(QStringLiteral("Kestrel10"));
  setWindowTitle(QStringLiteral("Kestrel-10 Status and Control "));
  // With CustomizeWindowHint Qt adds no title bar buttons of its own, so just the listed ones
  // appear. There is no maximize button, in keeping with the fixed size below.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  auto* layout = new QGridLayout(this);
  // The window takes the size its layout asks for and the operator cannot change it. A control
  // that gave up its room when hidden would therefore make the whole window jump, which is why the
  // labels that come and go retain their size.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(MakeBusGroup(QStringLiteral("PILOT (P1)"), 0), 0, 0);
  layout->addWidget(MakeBusGroup(QStringLiteral("CO-PILOT (P2)"), 1), 0, 1);
  layout->addWidget(MakeTimeAndVersions(), 0, 2);
  layout->addWidget(MakeAdapterList(), 0, 3);
  layout->addWidget(MakeCounters(), 1, 0);
  layout->addWidget(MakeTransmission(), 1, 1);
  layout->addWidget(MakeRecordingMedia(), 1, 2);
  layout->addWidget(MakeDiscreteInputs(), 1, 3);
  // The last two numbers are the row and column spans: the strip, the registries and the buttons
  // each run across all four columns.
  layout->addWidget(MakeRecordingIndicator(), 2, 0, 1, 4);
  layout->addWidget(MakeRegistries(), 3, 0, 1, 4);
  layout->addLayout(MakeButtons(), 4, 0, 1, 4);
  // ApplyStatusView uses statusControls_ without a null check, so the map has to exist before the
  // window joins the status displays on the next line.
  statusControls_ = std::make_unique<StatusControlMap>(*this, AdapterWindow::Kestrel10);
  JoinAdapterStatusDisplays();
  WindowCommands.openKestrelControl = ShowKestrel10;
}

// Takes back the constructor's registrations while the members still exist: statusControls_ is
// destroyed after this body, so the window must have left the status displays by then. The global
// is cleared only when it points to this very window, so that destroying another instance does not
// lose the current one.
TKestrel10::~TKestrel10() {
  WindowCommands.openKestrelControl = nullptr;
  LeaveAdapterStatusDisplays();
  if (Kestrel10 == this) Kestrel10 = nullptr;
}

// Makes the same four fields for either bus. The bus number indexes the name table unchecked, so
// it must be 0 or 1. The switch field is also kept in a member, because eventFilter recognises it
// by its pointer.
QWidget* TKestrel10::MakeBusGroup(const QString& caption, int bus) {
  auto* group = new QGroupBox(caption, this);
  auto* form = MakeForm(group);
  const char* const names[2][4] = {{"ASCB0_packets", "ASCB0_crcerr", "ASCB0_runts", "ASCB0_switch"},
                                   {"ASCB1_packets", "ASCB1_crcerr", "ASCB1_runts", "ASCB1_switch"}};
  AddRow(form, QStringLiteral("PACKETS"), MakeStatusEdit(group, names[bus][0], 10));
  AddRow(form, QStringLiteral("CRC ERRORS"), MakeStatusEdit(group, names[bus][1], 10));
  AddRow(form, QStringLiteral("RUNT ERRORS"), MakeStatusEdit(group, names[bus][2], 10));
  QLineEdit* rxSwitch = MakeStatusEdit(group, names[bus][3], 10);
  rxSwitch->setCursor(Qt::PointingHandCursor);
  rxSwitch->setToolTip(QStringLiteral("Click to switch to the other receiver"));
  // A line edit has no clicked signal, so the window watches the field's events and picks out the
  // mouse presses itself.
  rxSwitch->installEventFilter(this);
  AddRow(form, QStringLiteral("RX SWITCH"), rxSwitch);
  (bus == 0 ? ASCB0_switch : ASCB1_switch) = rxSwitch;
  return group;
}

QWidget* TKestrel10::MakeTimeAndVersions() {
  auto* group = new QGroupBox(this);
  auto* form = MakeForm(group);
  auto* time = new QHBoxLayout();
  QLineEdit* irig = MakeStatusEdit(group, "IRIG", 19);
  time->addWidget(irig);
  QLabel* lock = MakeStatusPanel(group, "IrigLockedLabel", QStringLiteral("Unlocked"), StatusColour::Red);
  // The width is measured from "Recorded", not from the starting text "Unlocked", and then fixed,
  // so a change of text does not move the time field beside it.
  lock->setFixedWidth(lock->fontMetrics().horizontalAdvance(QStringLiteral("Recorded")) + 16);
  QSizePolicy keepPlace = lock->sizePolicy();
  // The panel starts hidden but keeps its place in the row, so showing it later does not resize
  // the window.
  keepPlace.setRetainSizeWhenHidden(true);
  lock->setSizePolicy(keepPlace);
  lock->hide();
  time->addWidget(lock);
  // AddRow takes a single widget; this row holds a layout with two, so it is added directly, with
  // the caption tied to the time field.
  form->addRow(CaptionFor(irig, QStringLiteral("IRIG TIME")), time);
  AddRow(form, QStringLiteral("CPU 0 SW VERSION"), MakeStatusEdit(group, "CPU0VER", 33));
  AddRow(form, QStringLiteral("CPU 1 SW VERSION"), MakeStatusEdit(group, "CPU1VER", 33));
  AddRow(form, QStringLiteral("FPGA CONFIG VER"), MakeStatusEdit(group, "firmware_version", 10));
  AddRow(form, QStringLiteral("ETHERNET LINK"), MakeStatusEdit(group, "EthernetStatus", 9));
  return group;
}

// The list sits in a plain box together with its caption so that the grid can take both as one
// widget.
QWidget* TKestrel10::MakeAdapterList() {
  auto* box = new QWidget(this);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  ActiveKestrelListBox = new QListWidget(box);
  ActiveKestrelListBox->setObjectName(QStringLiteral("ActiveKestrelListBox"));
  ActiveKestrelListBox->setFont(StatusFont());
  // Wide enough for an item's text with a three-digit id, measured in the font set just above,
  // plus 40 pixels to spare. Setting the font later would make the measure wrong.
  ActiveKestrelListBox->setFixedWidth(
      ActiveKestrelListBox->fontMetrics().horizontalAdvance(QStringLiteral("KestrelID: 000")) + 40);
  // itemClicked comes only from the mouse on an item. Filling the list and setting its row in
  // KestrelFormCreate does not raise it, so a refill is not taken for a choice by the operator.
  connect(ActiveKestrelListBox, &QListWidget::itemClicked, this, [this] { OnDoubleListBoxClick(); });
  layout->addLayout(Captioned(QStringLiteral("Active Kestrels"), ActiveKestrelListBox));
  return box;
}

QWidget* TKestrel10::MakeCounters() {
  auto* group = new QGroupBox(this);
  auto* form = MakeForm(group);
  AddRow(form, QStringLiteral("ASCB VERSION"), MakeStatusEdit(group, "AscbVersionEdit", 10));
  AddRow(form, QStringLiteral("STATUS COUNTER"), MakeStatusEdit(group, "Status_Packet_Counter", 10));
  AddRow(form, QStringLiteral("FRAME COUNT"), MakeStatusEdit(group, "FrameCount", 10));
  AddRow(form, QStringLiteral("CPU 0 LOAD"), MakeStatusEdit(group, "PCTLOAD", 10));
  // The temperature's band colours are bright; they need a dark ground to be read.
  QLineEdit* temperature = MakeStatusEdit(group, "BoardTemp", 13);
  // This is a copy of the control's palette; the colours take effect only when it is set back, and
  // then for this field alone.
  QPalette dark = temperature->palette();
  dark.setColor(QPalette::Base, Qt::black);
  dark.setColor(QPalette::Text, StatusQColor(StatusColour::Lime));
  temperature->setPalette(dark);
  AddRow(form, QStringLiteral("Temp"), temperature);
  return group;
}

// A black strip with three labels, all hidden at first. They keep their room while hidden, so the
// strip holds its height and the window its size whether or not there is something to show.
QWidget* TKestrel10::MakeRecordingIndicator() {
  auto* strip = new QFrame(this);
  strip->setFrameShape(QFrame::Panel);
  strip->setFrameShadow(QFrame::Sunken);
  // A child widget normally lets its parent's background show through; without this the black set
  // below would not be painted.
  strip->setAutoFillBackground(true);
  QPalette black = strip->palette();
  black.setColor(QPalette::Window, Qt::black);
  black.setColor(QPalette::WindowText, StatusQColor(StatusColour::Lime));
  strip->setPalette(black);
  auto* layout = new QHBoxLayout(strip);
  layout->setContentsMargins(8, 2, 8, 2);
  const struct {
    const char* name;
    int stretch;
  } indicators[] = {{"RecIndicator", 0}, {"RecFilename", 1}, {"RecFileSize", 0}};
  // The file name has stretch 1 and the other two have 0, so the name takes the width left over.
  for (const auto& indicator : indicators) {
    auto* label = new QLabel(strip);
    label->setObjectName(QLatin1String(indicator.name));
    QFont font = StatusFont();
    font.setPointSize(10);
    label->setFont(font);
    QSizePolicy keepPlace = label->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    label->setSizePolicy(keepPlace);
    // The same least width serves all three labels. It is measured after setFont, since the
    // metrics depend on the label's own font.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("RX PLAYBACK")));
    label->setMinimumHeight(label->fontMetrics().height() + 4);
    label->hide();
    layout->addWidget(label, indicator.stretch);
  }
  return strip;
}

QWidget* TKestrel10::MakeRegistries() {
  auto* group = new QGroupBox(this);
  auto* form = MakeForm(group);
  AddRow(form, QStringLiteral("ESCAPE REGISTRY FILE INFO"), MakeStatusEdit(group, "ESCAPE_INFO", 83));
  AddRow(form, QStringLiteral("NIC REGISTRY FILE INFO"), MakeStatusEdit(group, "NIC_INFO", 83));
  return group;
}

// The caption comes from the loop's number and the control's name from the table, so the names
// must stay in input order, and the loop's limit must match the table's length.
QWidget* TKestrel10::MakeDiscreteInputs() {
  auto* group = new QGroupBox(this);
  auto* form = MakeForm(group);
  const char* const names[] = {"INDIS0_Edit1", "INDIS1_Edit1", "INDIS2_Edit1", "INDIS3_Edit1"};
  for (int input = 0; input < 4; ++input) {
    AddRow(form, QStringLiteral("INDIS%1").arg(input), MakeStatusEdit(group, names[input], 3));
  }
  return group;
}

QWidget* TKestrel10::MakeTransmission() {
  auto* group = new QGroupBox(QStringLiteral("ASCB TRANSMISSION"), this);
  auto* form = MakeForm(group);
  AddRow(form, QStringLiteral("Assigned Pilot NIC ID Mask"), MakeStatusEdit(group, "Bus0NicIdEdit", 8));
  AddRow(form, QStringLiteral("Assigned Co-Pilot NIC ID Mask"), MakeStatusEdit(group, "Bus1NicIdEdit", 8));
  AddRow(form, QStringLiteral("ASCB TX Mode"), MakeStatusEdit(group, "AscbTxModeEdit", 12));
  return group;
}

QWidget* TKestrel10::MakeRecordingMedia() {
  auto* group = new QGroupBox(QStringLiteral("RECORDING MEDIA"), this);
  auto* form = MakeForm(group);
  AddRow(form, QStringLiteral("SELECTED MEDIA"), MakeStatusEdit(group, "SelectedMedia", 12));
  AddRow(form, QStringLiteral("SIZE (MB)"), MakeStatusEdit(group, "MediaSize", 12));
  AddRow(form, QStringLiteral("REM (MB)"), MakeStatusEdit(group, "MediaRem", 12));
  AddRow(form, QStringLiteral("REC STATUS"), MakeStatusEdit(group, "RecStatus", 12));
  return group;
}

// The buttons are children of the window, while the layout has no parent until the constructor
// adds it to the grid. Each connection names this window as its context, so it ends with the
// window and no click reaches a destroyed object.
QLayout* TKestrel10::MakeButtons() {
  auto* layout = new QHBoxLayout();
  ProgramButton = MakeButton(this, "ProgramButton", QStringLiteral("KS10 Update"));
  OpenRecInfoButton = MakeButton(this, "OpenRecInfoButton", QStringLiteral("Perform Monitor"));
  RecCtlButton = MakeButton(this, "RecCtlButton", QStringLiteral("Record Control"));
  PlaybackButton = MakeButton(this, "PlaybackButton", QStringLiteral("Playback Control"));
  GetSysCfgButton = MakeButton(this, "GetSysCfgButton", QStringLiteral("Get Sys Config"));
  ReformatButton = MakeButton(this, "ReformatButton", QStringLiteral("Format Media"));
  SetFromPCButton = MakeButton(this, "SetFromPCButton", QStringLiteral("Set From PC"));
  connect(ProgramButton, &QPushButton::clicked, this, [this] { ProgramButtonClick(); });
  connect(OpenRecInfoButton, &QPushButton::clicked, this, [this] { OpenRecInfoButtonClick(); });
  connect(RecCtlButton, &QPushButton::clicked, this, [this] { RecCtlButtonClick(); });
  connect(PlaybackButton, &QPushButton::clicked, this, [this] { PlaybackButtonClick(); });
  connect(GetSysCfgButton, &QPushButton::clicked, this, [this] { GetSysCfgButtonClick(); });
  connect(ReformatButton, &QPushButton::clicked, this, [this] { ReformatButtonClick(); });
  connect(SetFromPCButton, &QPushButton::clicked, this, [this] { SetFromPCButtonClick(); });
  // The order of this list is the order of the buttons from left to right.
  for (QPushButton* button : {ProgramButton, OpenRecInfoButton, RecCtlButton, PlaybackButton, GetSysCfgButton,
                              ReformatButton, SetFromPCButton}) {
    layout->addWidget(button);
  }
  return layout;
}

// A spontaneous show comes from the window system, for example when a minimized window is
// restored. Only a show made by the program rebuilds the list, so a restore leaves the rows as
// they were.
void TKestrel10::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) KestrelFormCreate();
}

// The logic settles the items and the selection first, and the list box then copies them. Items go
// in unsorted and unfiltered, since a row number is used as an index into logic_.Items(). With no
// adapters the row is -1, which leaves the list without a current item.
void TKestrel10::KestrelFormCreate() {
  logic_.KestrelFormCreate();
  ActiveKestrelListBox->clear();
  for (const AdapterListItem& item : logic_.Items()) ActiveKestrelListBox->addItem(QString::fromStdString(item.text));
  ActiveKestrelListBox->setCurrentRow(logic_.SelectedRow());
}

// currentRow is -1 when the list has no current item; the logic ignores that.
void TKestrel10::OnDoubleListBoxClick() { logic_.OnDoubleListBoxClick(ActiveKestrelListBox->currentRow()); }

// A click and a double click both ask for the other receiver; a double click is a click and then one more.
bool TKestrel10::eventFilter(QObject* watched, QEvent* event) {
  const bool click = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
  // One filter serves both fields, and the watched pointer tells which bus is meant. The mouse
  // button is not looked at, so a right click asks for a switch too.
  if (click && watched == ASCB0_switch) ASCB0_switchChange();
  if (click && watched == ASCB1_switch) ASCB1_switchChange();
  // The event is passed on rather than swallowed, so the field still handles the click in its
  // usual way.
  return QWidget::eventFilter(watched, event);
}

// The logic answers only which kind of window fits; the window itself is picked here, which keeps
// the logic free of Qt.
void TKestrel10::RecCtlButtonClick() {
  QWidget* window = nullptr;
  if (logic_.RecCtlButtonClick() == RecordingWindowChoice::MultiStream) {
    window = Kest10RecForm1;
  } else {
    window = Kest10OldRecForm1;
  }
  ShowModeless(window);
}

void TKestrel10::OpenRecInfoButtonClick() {
  ShowModeless(Kest10RecInfoForm1);
}

// The window claims the FTP link only while it transfers: open, it holds back nothing.
void TKestrel10::ProgramButtonClick() {
  // exec is modal: this click handler returns only once the update window is closed. Without that
  // window the click does nothing.
  if (Kest10UpdateForm1) Kest10UpdateForm1->exec();
}

void TKestrel10::PlaybackButtonClick() { ShowModeless(Kest10PlaybackForm1); }

// The update form is looked for first, so the operator gets no message about the adapter when the
// form that does the fetching is absent. An empty address means the logic has already said why,
// and nothing more is shown.
void TKestrel10::GetSysCfgButtonClick() {
  if (!Kest10UpdateForm1) return;
  if (const std::optional<std::uint32_t> address = logic_.GetSysCfgButtonClick()) {
    Kest10UpdateForm1->GetSystemConfigFile(*address);
  }
}

namespace {

// The format's two dialogs, centred on the status window.
class FormatDialogs final : public MediaFormatPrompts {
 public:
  // Keeps only a reference to the owner, which must outlive this object; ReformatButtonClick
  // ensures that by making it on the stack of the owner's own method.
  explicit FormatDialogs(const QWidget& owner) : owner_(owner) {}
  // Without the dialog the answer is -1, so a caller must not use the result as a media type
  // unchecked.
  int ChooseMediaType() override { return MediaSelectForm1 ? MediaSelectForm1->ChooseMediaType(owner_) : -1; }
  std::optional<bool> ConfirmMicroSdFormat() override {
    // A missing dialog gives no value at all, which is distinct from an answer of false.
    return Kest10FormatForm1 ? Kest10FormatForm1->ConfirmMicroSdFormat(owner_) : std::nullopt;
  }

 private:
  const QWidget& owner_;
};

// The format's pauses run the event loop: the windows repaint and the status refresh goes on, while
// nothing the operator does is taken until the format ends. The Format Media button shows the time
// waited meanwhile.
class EventLoopPause final : public FormatWait {
 public:
  // The caption is read here, before the first Pause overwrites it, so that Ended can put it back.
  explicit EventLoopPause(QPushButton& button) : button_(button), caption_(button.text()) {}
  void Pause(std::chrono::milliseconds pause, std::chrono::milliseconds waited) override {
    button_.setText(QString::fromStdString(FormatWaitText(waited)));
    // A fresh loop for each pause. The timer has the loop as its context and ends it through quit,
    // which makes exec return 0; another result means the loop was not ended this way, and the
    // thread then sleeps for the pause instead.
    QEventLoop loop;
    QTimer::singleShot(pause, &loop, &QEventLoop::quit);
    // A program that is quitting runs no more loops; the wait still paces itself.
    if (loop.exec(QEventLoop::ExcludeUserInputEvents) != 0) std::this_thread::sleep_for(pause);
  }
  void Ended() override { button_.setText(caption_); }

 private:
  QPushButton& button_;
  const QString caption_;
};

}  // namespace

// The cvx:: prefix is needed: inside this method the bare name would find the method itself, not
// the free function that does the format. Both helpers are locals, so that function must be
// finished with them when it returns.
void TKestrel10::ReformatButtonClick() {
  FormatDialogs dialogs(*this);
  EventLoopPause pause(*ReformatButton);
  cvx::ReformatButtonClick(dialogs, pause);
}

}  // namespace cvx
