/*
 * Builds the main window and carries it from creation to close. The constructor lays out tool bar,
 * tree, grid and status strip, then FormCreate loads the settings and starts the background
 * threads; the first show and the first activation finish the set-up and let remote commands in.
 * While the program runs, UpdateChannelGrid turns repaint requests into widget texts and changed
 * grid rows. A close asks about unsaved map edits, then stops the threads, waits for the
 * recording's writer and stores the window size.
 */
#include "ui/main/Main.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QSlider>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>
#include <optional>
#include <utility>

#include "engine/channels/ChannelFormatter.h"
#include "engine/channels/ChannelGrid.h"
#include "engine/channels/CsvCapture.h"
#include "engine/channels/DisplayUpdateThread.h"
#include "engine/channels/Channelmap.h"
#include "engine/remote/CmdMonitorThread.h"
#include "engine/LastSettings.h"
#include "engine/channels/MapEditState.h"
#include "engine/recording/Recording.h"
#include "engine/RunControl.h"
#include "engine/RunLog.h"
#include "platform/NamedMutex.h"
#include "ui/main/BackgroundThreads.h"
#include "ui/tree/Arinc717TreeNodes.h"
#include "ui/main/CommandPortWarning.h"
#include "ui/tree/DataSourceTreeModel.h"
#include "ui/tree/EnumStateLists.h"
#include "ui/markers/EventMarkers.h"
#include "ui/main/MainEditBinding.h"
#include "ui/grid/MapFileCommands.h"
#include "ui/grid/MapSaving.h"
#include "ui/main/ReceiveSetupLink.h"
#include "ui/StringGridView.h"
#include "ui/main/BuildStamp.h"
#include "ui/TextFileViewer.h"
#include "ui/main/WindowSizeSetting.h"

namespace cvx {

TMainForm* MainForm = nullptr;

QWidget* CreateMainForm() {
  // The global gets its value only after the constructor has returned, so code reached from
  // FormCreate, the threads it starts included, can still find it null.
  MainForm = new TMainForm();
  return MainForm;
}

// This and MainFormWidget give null before the window is made and after its destructor has run.
MainFormAccess* MainFormLink() { return MainForm; }

QWidget* MainFormWidget() { return MainForm; }

namespace {

// What the readers that the receive set-up starts call back: the formatter and the counters' reset in
// playback.
ReaderHooks MainFormReaderHooks() {
  ReaderHooks hooks;
  hooks.playback.FormatChannelValues = FormatChannelValues;
  hooks.playback.ClearStatusErrorCounts = [] { ClearStatusErrorCounts(); };
  return hooks;
}

QColor IndicatorBackground(IndicatorColour colour) {
  switch (colour) {
    case IndicatorColour::Silver: return QColor(0xC0, 0xC0, 0xC0);
    case IndicatorColour::Lime: return QColor(0x00, 0xFF, 0x00);
    case IndicatorColour::Red: return QColor(0xFF, 0x00, 0x00);
    case IndicatorColour::Normal: break;
  }
  // Normal has no colour of its own: the invalid QColor returned here is not used, since
  // ShowIndicator leaves such a label unfilled.
  return {};
}

// Whether the label's own palette has the colour in the role already.
bool OwnColour(const QPalette& palette, QPalette::ColorRole role, const QColor& colour) {
  // A colour that is merely inherited does not count, since it would change with the parent's
  // palette; isBrushSet tells the two apart.
  return palette.isBrushSet(QPalette::Active, role) && palette.color(QPalette::Active, role) == colour;
}

// The repaint shows its indicators ten times a second: a palette is set only when its colours change,
// since setting one resolves it against the inherited palette again.
void ShowIndicator(QLabel& label, const Indicator& indicator) {
  label.setText(QString::fromStdString(indicator.text));
  const bool coloured = indicator.colour != IndicatorColour::Normal;
  label.setAutoFillBackground(coloured);
  const QColor background = IndicatorBackground(indicator.colour);
  const QPalette& current = label.palette();
  // The background is compared only for a coloured indicator. A label going back to Normal may
  // keep its old Window colour, which no longer shows once the automatic fill is off.
  if (!OwnColour(current, QPalette::WindowText, Qt::black) ||
      (coloured && !OwnColour(current, QPalette::Window, background))) {
    QPalette palette = current;
    if (coloured) palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, Qt::black);
    label.setPalette(palette);
  }
  label.setVisible(indicator.shown);
}

// The counter's box fits its widest count (" %08X ") at the tool bar's height and keeps that size: a count
// that changes at every status datagram then repaints the box alone, and lays out no tool bar around it.
void FixCounterSize(QLabel& counter, int height) {
  const QFontMetrics metrics = counter.fontMetrics();
  QChar widest = QLatin1Char('0');
  // In a proportional font the hex digits differ in width, so the box is measured with eight of
  // the widest one.
  for (const QChar digit : QStringLiteral("0123456789ABCDEF")) {
    if (metrics.horizontalAdvance(digit) > metrics.horizontalAdvance(widest)) widest = digit;
  }
  const QString shown = counter.text();
  counter.setText(QLatin1Char(' ') + QString(8, widest) + QLatin1Char(' '));
  // The label's own size hint includes its frame, so the frame must be set before this function is
  // called.
  counter.setFixedSize(counter.sizeHint().width(), std::max(height, counter.sizeHint().height()));
  counter.setText(shown);
}

QPushButton* ToolButton(QWidget* parent, const char* name, const QString& caption, const char* hint,
                        std::optional<QStyle::StandardPixmap> icon = std::nullopt) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QLatin1String(name));
  // A null hint leaves the button without a tool tip.
  if (hint) button->setToolTip(QLatin1String(hint));
  if (icon) button->setIcon(parent->style()->standardIcon(*icon));
  return button;
}

QLabel* StripLabel(QWidget* parent, const char* name, const char* text) {
  auto* label = new QLabel(QLatin1String(text), parent);
  label->setObjectName(QLatin1String(name));
  return label;
}

// A panel whose one child fills it.
QWidget* FilledPanel(QWidget* parent, const char* name) {
  auto* panel = new QWidget(parent);
  panel->setObjectName(QLatin1String(name));
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  return panel;
}

// The tool bar's banner behind its controls, drawn at the bar's size: cheaper than smoothing a small one
// up to it.
QPixmap BannerPicture(const QPalette& palette, QSize size, qreal pixelRatio) {
  // The pixmap is made in device pixels and the painter then works in logical ones: a bar of 800
  // by 40 at a ratio of 2 gets 1600 by 80 pixels. The ratio must be set before the painter opens
  // the pixmap.
  QPixmap picture(size * pixelRatio);
  picture.setDevicePixelRatio(pixelRatio);
  QPainter painter(&picture);
  QLinearGradient gradient(0, 0, size.width(), 0);
  gradient.setColorAt(0, palette.color(QPalette::Window));
  gradient.setColorAt(1, QColor(0xB8, 0xC8, 0xDC));
  painter.fillRect(QRect(QPoint(0, 0), size), gradient);
  return picture;
}

// Each modal window, the topmost first, ends as its Cancel would end it.
void EndModalWindows() {
  QWidget* previous = nullptr;
  // Ending the topmost window uncovers the modal one below it, which the next pass finds, until
  // none is left.
  while (QWidget* modal = QApplication::activeModalWidget()) {
    // One that will not end is left; the close then waits behind it.
    if (modal == previous) return;
    previous = modal;
    // A dialog is rejected so that its exec returns Rejected to the code that opened it; other
    // modal widgets offer only close.
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->reject();
    } else {
      modal->close();
    }
  }
}

// The program ends only once the recording's writer has closed its file: what it still had to write would
// be lost. A window says what is left; a remote close or Escape does not end it before the writer has.
void WaitForRecordingClose() {
  // Without a recording being closed, no window appears and the program's end is not delayed.
  if (!AscbdRecording.Closing()) return;
  // These flags give the window a title but no close button.
  QDialog window(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
  window.setObjectName(QStringLiteral("RecordingCloseWindow"));
  window.setWindowTitle(QStringLiteral("Corvexanth ASCB"));
  auto* text = new QLabel(&window);
  text->setObjectName(QStringLiteral("RecordingCloseText"));
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(text);
  const auto show = [&] {
    // No progress means that the writer has finished; accept then ends the exec below.
    if (const std::optional<ClosingRecording> closing = AscbdRecording.ClosingProgress()) {
      text->setText(QString::fromStdString(ClosingRecordingText(*closing)));
    } else {
      window.accept();
    }
  };
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, &window, show);
  // The timer fires inside the window's own event loop, so the text is renewed and the writer's
  // end noticed every 100 ms.
  timer.start(100);
  // Fills in the text before the window appears. The loop below tests Closing before each exec, so
  // a window ended by Escape opens again as long as the writer is still at work.
  show();
  while (AscbdRecording.Closing()) window.exec();
}

}  // namespace

TMainForm::TMainForm(AcquisitionReaders& readers)
    : runControl_(*this, remoteCommandsReady_, readers, MainFormReaderHooks()), repaint_(readers) {
  // The controls come first: FormCreate rebuilds the grid's model and sets its column widths, and
  // both are made here.
  BuildControls();
  // The callback holds this window's address, which is why the destructor clears it.
  CsvCapture.OnCaptureEnded = [this] { runControl_.CsvCaptureEnded(); };
  WindowCommands.openFileInNotepad = OpenFileInNotepad;
  FormCreate();
}

TMainForm::~TMainForm() {
  CsvCapture.OnCaptureEnded = nullptr;
  WindowCommands.openFileInNotepad = nullptr;
  // Nothing may outlive the window, even when it is destroyed without a close.
  StopAllThreads();
  // The view lets go of the model before the grid copy the model reads goes.
  ChannelGrid->setModel(nullptr);
  // Withdraws only this window's own registration. After an ordinary close FormClose has already
  // done so, and the test fails.
  if (AppRemoteCommandTarget() == this) SetRemoteCommandTarget(nullptr);
  if (MainForm == this) MainForm = nullptr;
}

void TMainForm::BuildControls() {
  // The scroll area gives the window its scroll ranges: below them, scroll bars appear.
  scrollArea_ = new QScrollArea(this);
  scrollArea_->setFrameShape(QFrame::NoFrame);
  // The content follows the window's size down to the minimum that FormActivate sets; below that
  // the scroll bars take over.
  scrollArea_->setWidgetResizable(true);
  content_ = new QWidget(scrollArea_);
  auto* layout = new QVBoxLayout(content_);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(BuildToolBar());
  Splitter1 = new QSplitter(Qt::Horizontal, content_);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  Panel1 = FilledPanel(Splitter1, "Panel1");
  DataSourceTree = new DataSourceTreeView(Panel1);
  Panel1->layout()->addWidget(DataSourceTree);
  Panel4 = FilledPanel(Splitter1, "Panel4");
  ChannelGrid = new QTableView(Panel4);
  Panel4->layout()->addWidget(ChannelGrid);
  // Only the grid's pane has a stretch factor, so width gained by enlarging the window goes to the
  // grid and the tree keeps its own.
  Splitter1->setStretchFactor(1, 1);
  Splitter1->setSizes({260, 1000});
  layout->addWidget(Splitter1, 1);
  layout->addWidget(BuildStatusStrip());
  scrollArea_->setWidget(content_);
  setCentralWidget(scrollArea_);
  SetUpDataSourceTree();
  SetUpChannelGrid();
  // Made before the menus, because BuildMenus adds its entries to the File menu that the binding
  // provides.
  editing_ = new MainEditBinding(*this);
  BuildMenus();
  // Comes last, since it connects widgets from the tool bar, the status strip and the grid.
  ConnectRunControl();
}

void TMainForm::SetUpDataSourceTree() {
  DataSourceTree->setObjectName(QStringLiteral("DataSourceTree"));
  auto* binding = new DataSourceTreeBinding(*DataSourceTree);
  binding->onAscbdSelection = [this](const AscbdSelection& selection) { SetSelectedParameter(selection); };
}

// Called by the tree's binding when a parameter is selected. The key is made of path, function,
// channel and parameter; the application's instance is kept beside it, not in it.
void TMainForm::SetSelectedParameter(const AscbdSelection& selection) {
  SelectedParameterInstance = static_cast<std::uint32_t>(selection.application.Instance);
  SelectedParameterKey = {selection.path, selection.functionId, selection.application.Channel,
                          selection.parameter.FunctionParameterId};
}

void TMainForm::SetUpChannelGrid() {
  ChannelGrid->setObjectName(QStringLiteral("ChannelGrid"));
  ChannelGrid->setToolTip(QStringLiteral("Parameter Display / Channel MAP"));
  ChannelGrid->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  SetUpStringGridView(*ChannelGrid);
  gridModel_ = new ChannelGridModel(gridCopy_, this);
  ChannelGrid->setModel(gridModel_);
}

void TMainForm::FormCreate() {
  // While this is false AutoReSizeMAIN returns at once, so a resize during set-up does not compute
  // column widths from settings that are not loaded yet.
  CreateDone = false;
  // The stored size is applied here, but maximizing is left to the first activation.
  RestoreWindowSize(false);
  LoadLastSettings();
  InstallEnumStateLists();
  setWindowTitle(QStringLiteral("Corvexanth [Version 15.4] ") + QLatin1String(BuildStamp()));
  gridModel_->Rebuild();
  SetChannelGridColumnWidths();
  // The command port finds its target from its first datagram on.
  SetRemoteCommandTarget(this);
  // The threads are made from the current settings, so this must stay behind LoadLastSettings.
  StartBackgroundThreads();
  CreateDone = true;
}

void TMainForm::RestoreWindowSize(bool allowMaximize) {
  // The virtual size spans all the screens that form one desktop, so the stored size is read
  // against the whole desktop, not a single screen.
  const QSize screenSize = screen()->virtualSize();
  const WindowSizeSetting stored = LoadWindowSizeSetting(screenSize.width(), screenSize.height());
  // The size is restored at creation and again at the first activation; its notes are written once.
  if (!sizeNotesWritten_) {
    for (const std::string& note : stored.notes) RunLogWrite("\n%-25s %s", LogTimeNow().text, note.c_str());
    sizeNotesWritten_ = true;
  }
  SaveWindowSizeEnabled = stored.saveEnabled;
  resize(stored.width, stored.height);
  // The plain size is set first and so remains the one to return to when the window is no longer
  // maximized. Adding the flag to the present state keeps the other state flags.
  if (stored.maximized && allowMaximize) setWindowState(windowState() | Qt::WindowMaximized);
}

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // A spontaneous show comes from the window system, as when a minimized window is restored; the
  // tree and the map must not be set up again for it.
  if (event->spontaneous()) return;
  // While this is set, changeEvent ignores activations, such as the one that follows the closing
  // of a message box opened by FormShow.
  showing_ = true;
  FormShow();
  showing_ = false;
  // The first activation follows the show even where the window system sends no activation (no window
  // manager, offscreen), and never inside the show's own message box.
  QTimer::singleShot(0, this, [this] { FormActivate(); });
}

void TMainForm::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // The second way into FormActivate besides the timer in showEvent. Whichever comes first does
  // the work, and the other finds activated_ set.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && !showing_) FormActivate();
}

void TMainForm::FormShow() {
  // FormCreate has started the command port's thread by now, so there is a claim to report on.
  WarnIfCommandPortUnclaimed();
  BuildDataSourceRoots();
  InitializeChannelGridView();
  // The grid stays empty until a MAP file is loaded.
  InitializeChannelGrid();
  ClearChannelMap();
}

void TMainForm::FormActivate() {
  if (activated_) return;
  // Set before the work begins, so that an activation arriving in the middle of it does not start
  // it a second time.
  activated_ = true;
  // No messages are let through until the database is open again: a command waiting in the queue would
  // run on a window that is not ready yet.
  RestoreWindowSize(true);
  for (const char* name :
       {"MappedParametersMutex", "ProtectGlobalFrameBuffer", "ProtectUpdateDataBuffer", "ProtectSsdFile"}) {
    NamedMutex::Get(name);
  }
  // The step events, like the mutexes, exist before any window uses them; here they begin unsignalled.
  SingleStep.StepDoneEvent.Reset();
  SingleStep.StepGoEvent.Reset();
  // Takes the Stop button's own path before the display thread exists, so the first repaint meets
  // a window that has already been stopped.
  StopBtnClick();
  StartDisplayUpdateThread();
  // The last ESCAPE database is opened again and fills the data-source tree.
  if (ReceiveSetupDialog* setup = ReceiveSetup()) {
    setup->LoadFormFromSettings(true);
    setup->SetFullSetup(true);
  }
  content_->setMinimumSize(kMainHorizontalScrollRange, kMainVerticalScrollRange);
  // Windows may have installed their commands since BuildMenus ran; their buttons and menu items
  // become usable here.
  EnableInstalledCommands();
  AutoReSizeMAIN();
  firstActivationDone_ = true;
  // Set last, when the database, the controls and the display thread are ready. The run control
  // was handed this flag at construction, and FormClose clears it first.
  remoteCommandsReady_ = true;
}

bool TMainForm::FormCloseQuery() {
  // True lets the close go on. An unmodified map passes without a question; otherwise the answer
  // to the offer decides.
  return !MapEditing.MapModifiedFlag || OfferToSaveMapChanges("Save MAP editor changes before closing?");
}

void TMainForm::FormClose() {
  // Cleared before anything is taken down, so that the run control no longer finds the window
  // ready for remote commands.
  remoteCommandsReady_ = false;
  // These hooks are empty when nothing has installed them, hence the test before each call.
  if (WindowCommands.freeParamTxWindows) WindowCommands.freeParamTxWindows();
  if (WindowCommands.stopAscbTransmission) WindowCommands.stopAscbTransmission();
  StopAllThreads();
  WaitForRecordingClose();
  SetRemoteCommandTarget(nullptr);
  DeleteA717TreeNodes();
  FreeEnumStateLists();
  // The size is stored as it stands at the close, with the maximized state beside it for the next
  // RestoreWindowSize.
  SaveWindowSizeSetting({SaveWindowSizeEnabled, isMaximized(), width(), height()});
}

void TMainForm::StopAllThreads() {
  // The display thread goes first, because its repaint hook calls UpdateChannelGrid on this
  // window. StopBackgroundThreads names the same role again, but finds its slot empty by then.
  StopBackgroundThread(BackgroundThreadRole::DisplayUpdate);
  StopAcquisitionThreads();
  StopBackgroundThreads();
}

void TMainForm::UpdateChannelGrid(const RepaintItems& items) {
  // The slider's present position goes into the repaint, whose result can ask for a new position,
  // a new maximum or a change of focus.
  ApplyRepaint(repaint_.Repaint(items, PlaybackTrackBar->value()));
  // The grid paints its rows in view again only when the display table has new texts for them.
  if (gridCopy_.Refresh()) RepaintVisibleGridRows();
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // A second close while the first waits for the recording's writer: the first ends the program.
  if (closing_) {
    event->ignore();
    return;
  }
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  // Set only after the user has agreed, so a cancelled close leaves nothing to undo. FormClose can
  // run an event loop while it waits for the recording, and a further close may arrive there.
  closing_ = true;
  FormClose();
  closing_ = false;
  event->accept();
  // Listeners hear of the close only when it is certain: the two refusals above return without
  // this signal.
  emit Closed();
}

void TMainForm::InitializeChannelGridView() {
  UpdateGridColumnNumbers();
  // Points the model at the window's own copy again, in case SetChannelGridSource had given it
  // another source.
  gridModel_->SetSource(gridCopy_);
  SetChannelGridColumnWidths();
}

void TMainForm::SetChannelGridColumnWidths() {
  const ChannelGridColumnWidths widths = ComputeChannelGridColumnWidths(
      LastSettings.DisplayColumnFlags, kMainHorizontalScrollRange, ChannelGrid->viewport()->width());
  for (int column = 0; column < gridModel_->columnCount(); ++column) {
    // The widths are listed by kind of column, not by position: if column 1 shows kind 4, it takes
    // widths[4].
    const auto kind = static_cast<std::size_t>(gridModel_->ColumnKind(column));
    ChannelGrid->horizontalHeader()->resizeSection(column, widths[kind]);
  }
  // A column narrower than its texts in the grid's font widens to them: the entries' rows and the last
  // channel number.
  WidenColumnsToTexts(*ChannelGrid, 0, gridModel_->RowsInUse());
  // The end of the row range is exclusive, so with 500 rows this measures row 499 alone.
  WidenColumnsToTexts(*ChannelGrid, gridModel_->rowCount() - 1, gridModel_->rowCount());
}

void TMainForm::RepaintVisibleGridRows() {
  const int first = ChannelGrid->rowAt(0);
  // No row at the top edge means an empty grid, with nothing to repaint.
  if (first < 0) return;
  int last = ChannelGrid->rowAt(ChannelGrid->viewport()->height() - 1);
  // The rows can end above the bottom edge. Ten rows of 20 pixels in a viewport of 400 give -1 at
  // pixel 399, and the last row, 9, is taken instead.
  if (last < 0) last = gridModel_->rowCount() - 1;
  // A value or status text wider than its column widens it.
  WidenColumnsToTexts(*ChannelGrid, first, last + 1);
  // Here the last row is inclusive, unlike the exclusive end passed to WidenColumnsToTexts.
  gridModel_->RowsChanged(first, last);
}

void TMainForm::SetChannelGridSource(const ChannelGridSource& source) { gridModel_->SetSource(source); }

QWidget* TMainForm::BuildToolBar() {
  Panel2 = new QWidget(content_);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  FillUpImg = new QLabel(Panel2);
  FillUpImg->setObjectName(QStringLiteral("FillUpImg"));
  // The banner lies beneath its sibling controls and belongs to no layout; AutoReSizeMAIN gives it
  // the panel's size.
  FillUpImg->lower();
  // A resize of the panel reaches eventFilter, which fits the banner and the columns again.
  Panel2->installEventFilter(this);
  auto* bar = new QHBoxLayout(Panel2);
  bar->setContentsMargins(2, 2, 2, 2);
  PlayBtn = ToolButton(Panel2, "PlayBtn", QStringLiteral("Play"), "Start display", QStyle::SP_MediaPlay);
  PauseBtn = ToolButton(Panel2, "PauseBtn", QStringLiteral("Pause"), "Pause display", QStyle::SP_MediaPause);
  StopBtn = ToolButton(Panel2, "StopBtn", QStringLiteral("Stop"), "Stop display and recording of data",
                       QStyle::SP_MediaStop);
  BitBtn1 = ToolButton(Panel2, "BitBtn1", QStringLiteral("ASCB-D"),
                       "Configure Corvexanth to process ASCB data received from the Kestrel-10.");
  // Fills the button members that the loop below adds to the bar, so it must run before that loop.
  BuildToolButtons();
  modeIndicator = StripLabel(Panel2, "modeIndicator", " Mode:");
  DTCTR = StripLabel(Panel2, "DTCTR", " 00000000 ");
  DTCTR->setFrameShape(QFrame::Panel);
  DTCTR->setFrameShadow(QFrame::Sunken);
  TotStsErrCntEdit = new QLineEdit(QStringLiteral("0"), Panel2);
  TotStsErrCntEdit->setObjectName(QStringLiteral("TotStsErrCntEdit"));
  TotStsErrCntEdit->setReadOnly(true);
  // The limit is the width of twelve digits in the edit's own font.
  TotStsErrCntEdit->setMaximumWidth(TotStsErrCntEdit->fontMetrics().horizontalAdvance(QStringLiteral("000000000000")));
  for (QWidget* widget : std::initializer_list<QWidget*>{
           PlayBtn, PauseBtn, StopBtn, BitBtn1, AscbTxBitButton, ARINC429SetupButton, ARINC717SetupButton,
           modeIndicator, Kestrel_Control, DTCTR, EventMarker}) {
    bar->addWidget(widget);
  }
  bar->addStretch(1);
  QLabel* errorCountLabel = StripLabel(Panel2, "TotStsErrCntLabel", "Total Status Error Count:");
  errorCountLabel->setBuddy(TotStsErrCntEdit);
  bar->addWidget(errorCountLabel);
  bar->addWidget(TotStsErrCntEdit);
  const QMargins margins = bar->contentsMargins();
  // Done when the bar holds all its widgets, so that its height is final: a hint of 34 with
  // margins of 2 above and below leaves 30 for the counter.
  FixCounterSize(*DTCTR, bar->sizeHint().height() - margins.top() - margins.bottom());
  return Panel2;
}

QWidget* TMainForm::BuildStatusStrip() {
  Panel3 = new QWidget(content_);
  Panel3->setObjectName(QStringLiteral("Panel3"));
  auto* rows = new QVBoxLayout(Panel3);
  rows->setContentsMargins(0, 0, 0, 0);
  // The current file's path can be long: it has a row of its own, empty while no file is shown.
  auto* indicators = new QHBoxLayout();
  auto* file = new QHBoxLayout();
  auto* controls = new QHBoxLayout();
  rows->addLayout(indicators);
  rows->addLayout(file);
  rows->addLayout(controls);

  ActiveNics = StripLabel(Panel3, "ActiveNics", "Active Timing NICs:  0   0   0   0");
  ActiveNics->setFrameShape(QFrame::Panel);
  ActiveNics->setFrameShadow(QFrame::Sunken);
  FrameNumberLabel = StripLabel(Panel3, "FrameNumberLabel", " ASCB Frame Number: 0");
  IrigTimeLabel = StripLabel(Panel3, "IrigTimeLabel", " IRIG Time: 001:00:00:00.0000000");
  IrigLockedLabel = StripLabel(Panel3, "IrigLockedLabel", "Unlocked");
  IrigLockedLabel->setContentsMargins(4, 0, 4, 0);
  DataLinkLabel = StripLabel(Panel3, "DataLinkLabel", "No ASCB data");
  DataLinkLabel->setContentsMargins(4, 0, 4, 0);
  FileLabel = StripLabel(Panel3, "FileLabel", "Current File:");
  // Hidden until a repaint shows them: ShowIndicator sets the visibility of these three.
  for (QLabel* hidden : {IrigLockedLabel, DataLinkLabel, FileLabel}) hidden->hide();
  for (QLabel* label : {ActiveNics, FrameNumberLabel, IrigTimeLabel, IrigLockedLabel, DataLinkLabel}) {
    indicators->addWidget(label);
  }
  indicators->addStretch(1);
  file->addWidget(FileLabel, 1);

  CSVFileBtn = ToolButton(Panel3, "CSVFileBtn", QLatin1String(kCreateCsvCaption), nullptr);
  RecordFrameBtn = ToolButton(Panel3, "RecordFrameBtn", QStringLiteral("Record ASCB"), nullptr);
  StopRecFrameBtn = ToolButton(Panel3, "StopRecFrameBtn", QStringLiteral("Stop Recording"), nullptr);
  // Recording and stopping share one place in the strip; ShowRecordButtons shows one and hides the
  // other.
  StopRecFrameBtn->hide();
  RecTimeLeft = StripLabel(Panel3, "RecTimeLeft", kNoRecordTimeLeftText);
  PlaybackPosLabel = StripLabel(Panel3, "PlaybackPosLabel", "Playback Position:");
  PlaybackTrackBar = new QSlider(Qt::Horizontal, Panel3);
  PlaybackTrackBar->setObjectName(QStringLiteral("PlaybackTrackBar"));
  PlaybackTrackBar->setRange(0, 0);
  PlaybackTrackBar->setMinimumWidth(240);
  // A click as well as the Tab key must give the slider the focus, because eventFilter starts
  // PlaybackTrackBarEnter from its FocusIn event.
  PlaybackTrackBar->setFocusPolicy(Qt::StrongFocus);
  PlaybackPosLabel->setBuddy(PlaybackTrackBar);
  PlaybackGoButton = ToolButton(Panel3, "PlaybackGoButton", QStringLiteral("Go"), nullptr);
  PlaybackTimeLabel = StripLabel(Panel3, "PlaybackTimeLabel", "");
  // The casts give the list one element type; it could not be deduced from different widget
  // pointers.
  for (QWidget* hidden : {static_cast<QWidget*>(PlaybackPosLabel), static_cast<QWidget*>(PlaybackTrackBar),
                          static_cast<QWidget*>(PlaybackGoButton), static_cast<QWidget*>(PlaybackTimeLabel)}) {
    hidden->hide();
  }
  for (QWidget* widget : {static_cast<QWidget*>(CSVFileBtn), static_cast<QWidget*>(RecordFrameBtn),
                          static_cast<QWidget*>(StopRecFrameBtn), static_cast<QWidget*>(RecTimeLeft),
                          static_cast<QWidget*>(PlaybackPosLabel)}) {
    controls->addWidget(widget);
  }
  controls->addWidget(PlaybackTrackBar, 1);
  controls->addWidget(PlaybackGoButton);
  controls->addWidget(PlaybackTimeLabel);
  // While the slider is hidden, this spacer takes the spare width and keeps the buttons at the
  // left.
  controls->addStretch(0);

  FrameSelectEdit = new QLineEdit(Panel3);
  AdvanceToFrameBtn = ToolButton(Panel3, "AdvanceToFrameBtn", QStringLiteral("Advance to Frame"), nullptr);
  SingleStepBtn = ToolButton(Panel3, "SingleStepBtn", QStringLiteral("Single Step"), nullptr);
  // These three are in no layout. They are made all the same because HideFrameAdvanceControls uses
  // their pointers.
  for (QWidget* never : {static_cast<QWidget*>(FrameSelectEdit), static_cast<QWidget*>(AdvanceToFrameBtn),
                         static_cast<QWidget*>(SingleStepBtn)}) {
    never->hide();
  }
  return Panel3;
}

// Disabled until the first activation finds their windows' commands.
void TMainForm::BuildToolButtons() {
  // Paired with kMainToolButtons by index, so both must keep the same order; the assertion below
  // compares only their lengths.
  QPushButton** const controls[] = {&AscbTxBitButton, &ARINC429SetupButton, &ARINC717SetupButton, &Kestrel_Control,
                                    &EventMarker};
  static_assert(std::size(controls) == std::size(kMainToolButtons));
  for (std::size_t i = 0; i < std::size(kMainToolButtons); ++i) {
    const MainToolButton& entry = kMainToolButtons[i];
    // An empty hint in the table becomes null, for which ToolButton sets no tool tip.
    QPushButton* button = ToolButton(Panel2, entry.name, QLatin1String(entry.caption), *entry.hint ? entry.hint : nullptr);
    button->setEnabled(false);
    // The command is captured by value, because the reference to the table entry ends with each
    // pass of the loop.
    connect(button, &QPushButton::clicked, this, [this, command = entry.command] { RunMainCommand(command); });
    commandButtons_.emplace_back(entry.command, button);
    *controls[i] = button;
  }
}

void TMainForm::BuildMenus() {
  menuBar()->setObjectName(QStringLiteral("MainMenu1"));
  QMenu* file = Editing().File1;
  Tools1 = menuBar()->addMenu(QStringLiteral("&Tools"));
  Tools1->setObjectName(QStringLiteral("Tools1"));
  Setup1 = menuBar()->addMenu(QStringLiteral("&Setup"));
  Setup1->setObjectName(QStringLiteral("Setup1"));
  About1 = menuBar()->addMenu(QStringLiteral("&About"));
  About1->setObjectName(QStringLiteral("About1"));
  const auto menuOf = [&](MainMenu menu) {
    switch (menu) {
      case MainMenu::File: return file;
      case MainMenu::Tools: return Tools1;
      case MainMenu::Setup: return Setup1;
      case MainMenu::About: return About1;
    }
    // Reached only by a value outside the enumeration; such an item lands in the File menu.
    return file;
  };
  file->addSeparator();
  for (const MainMenuItem& item : kMainMenuItems) {
    QString caption = QLatin1String(item.caption);
    // Shown beside the caption as a bound key is.
    if (*item.key && !item.keyBound) caption += QLatin1Char('\t') + QLatin1String(item.key);
    QAction* action = menuOf(item.menu)->addAction(caption);
    action->setObjectName(QLatin1String(item.name));
    // Qt shows a real shortcut beside the caption by itself, which is why a bound key is not added
    // to the text above.
    if (item.keyBound) action->setShortcut(QKeySequence(QLatin1String(item.key)));
    connect(action, &QAction::triggered, this, [this, command = item.command] { RunMainCommand(command); });
    commandItems_.emplace_back(item.command, action);
  }
  for (QMenu* menu : {file, Tools1, Setup1, About1}) {
    // Windows install and withdraw their commands while the program runs, so the items are brought
    // up to date each time a menu opens.
    connect(menu, &QMenu::aboutToShow, this, &TMainForm::EnableInstalledCommands);
  }
  EnableInstalledCommands();
}

void TMainForm::EnableInstalledCommands() {
  for (const auto& [command, action] : commandItems_) action->setEnabled(MainCommandAvailable(command));
  for (const auto& [command, button] : commandButtons_) button->setEnabled(MainCommandAvailable(command));
}

void TMainForm::RunMainCommand(MainCommand command) {
  // The window handles three commands itself and passes the others on. Exit goes through close, so
  // closeEvent still asks about unsaved map edits.
  switch (command) {
    case MainCommand::Exit: close(); return;
    case MainCommand::ClearGroupStatusCount: ClearGroupStatusCount1Click(); return;
    case MainCommand::AscbdSetup: ASCBDSetupClick(); return;
    default: RunWindowCommand(command); return;
  }
}

void TMainForm::AutoReSizeMAIN() {
  if (!CreateDone) return;
  SetChannelGridColumnWidths();
  FillUpImg->setGeometry(Panel2->rect());
  // The sizes are compared in logical pixels, so the banner is drawn again only after a change of
  // size. At the first call the label has no pixmap yet, and one is drawn.
  if (FillUpImg->pixmap().deviceIndependentSize() != FillUpImg->size()) {
    FillUpImg->setPixmap(BannerPicture(Panel2->palette(), FillUpImg->size(), FillUpImg->devicePixelRatioF()));
  }
}

void TMainForm::CloseMainWindow() {
  RunLogWrite("\n%-25s Command port: close", LogTimeNow().text);
  // The loops of open modal windows have to unwind before the main window goes. The close posted
  // below passes through closeEvent, so unsaved map edits are asked about here too.
  EndModalWindows();
  // Once the loops of the windows just ended have returned.
  QTimer::singleShot(0, this, [this] { close(); });
}

void TMainForm::RemoteAddEventMarker(const std::string& text) {
  AcquisitionReaders& readers = runControl_.Readers();
  // The marker is told whether live data is coming in, which is so when either of the two live
  // readers runs.
  AddRemoteEventMarker(text, readers.AscbdLiveRunning() || readers.AbcLiveRunning());
}

void TMainForm::ConnectRunControl() {
  connect(PlayBtn, &QPushButton::clicked, this, [this] { StartPlayBtnClick(); });
  connect(PauseBtn, &QPushButton::clicked, this, [this] { PauseBtnClick(); });
  connect(StopBtn, &QPushButton::clicked, this, [this] { StopBtnClick(); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { ASCBDSetupClick(); });
  connect(Splitter1, &QSplitter::splitterMoved, this, [this] { AutoReSizeMAIN(); });
  // Kept as a member so that eventFilter can recognise the viewport by comparing pointers.
  gridViewport_ = ChannelGrid->viewport();
  gridViewport_->installEventFilter(this);
  connect(CSVFileBtn, &QPushButton::clicked, this, [this] { CSVFileBtnClick(); });
  connect(RecordFrameBtn, &QPushButton::clicked, this, [this] { RecordFrameBtnClick(); });
  connect(StopRecFrameBtn, &QPushButton::clicked, this, [this] { StopRecFrameBtnClick(); });
  connect(PlaybackGoButton, &QPushButton::clicked, this, [this] { PlaybackGoButtonClick(); });
  // valueChanged also fires when the program moves the slider, so the changes made by ApplyRepaint
  // and SetPlaybackTrackBar arrive in PlaybackTrackBarChange as well.
  connect(PlaybackTrackBar, &QSlider::valueChanged, this, [this](int position) { PlaybackTrackBarChange(position); });
  PlaybackTrackBar->installEventFilter(this);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  // Taking the focus marks the start of the user's work on the slider. The event is not consumed:
  // it goes on to the slider through the base class's answer.
  if (watched == PlaybackTrackBar && event->type() == QEvent::FocusIn) PlaybackTrackBarEnter();
  // The sizes the layout gave the window's parts after a resize of the window or a move of the splitter.
  if (event->type() == QEvent::Resize && (watched == Panel2 || watched == gridViewport_)) AutoReSizeMAIN();
  return QMainWindow::eventFilter(watched, event);
}

void TMainForm::ApplyRepaint(const MainRepaint& repaint) {
  const StatusStripTexts& strip = repaint.strip;
  // An edit lays out and repaints its text at every setText, even the same one.
  const QString errorTotal = QString::fromStdString(strip.errorTotal);
  if (TotStsErrCntEdit->text() != errorTotal) TotStsErrCntEdit->setText(errorTotal);
  ShowIndicator(*FileLabel, strip.fileLabel);
  FrameNumberLabel->setText(QString::fromStdString(strip.frameNumber));
  IrigTimeLabel->setText(QString::fromStdString(strip.irigTime));
  ShowIndicator(*IrigLockedLabel, strip.irigLocked);
  ShowIndicator(*DataLinkLabel, strip.dataLink);
  gridModel_->SetValuesStale(repaint.valuesStale);
  PlaybackPosLabel->setVisible(strip.playbackPosition);
  PlaybackTrackBar->setVisible(strip.playbackPosition);
  // The maximum is set before any new position, since setValue limits itself to the range.
  // Lowering it below the present position moves the slider too, and so raises valueChanged.
  PlaybackTrackBar->setMaximum(repaint.trackBarMaximum);
  // Hiding comes first, so an explicit request in the next line has the last word on the time and
  // the Go button.
  if (!strip.playbackPosition) ShowPlaybackTimeAndGo(false);
  if (repaint.trackBar.showTimeAndGo) ShowPlaybackTimeAndGo(*repaint.trackBar.showTimeAndGo);
  if (repaint.trackBar.setPosition) PlaybackTrackBar->setValue(*repaint.trackBar.setPosition);
  // Takes the focus off the slider, so that the next click on it raises FocusIn again.
  if (repaint.trackBar.focusIrigTime) IrigTimeLabel->setFocus();
  if (WindowCommands.showArinc717FrameCount) WindowCommands.showArinc717FrameCount();
  ShowIndicator(*DTCTR, strip.dtctr);
  Kestrel_Control->setText(QString::fromStdString(strip.kestrelControl));
  // An empty optional, here and in the next line, leaves the text shown as it is.
  if (repaint.activeNics) ActiveNics->setText(QString::fromStdString(*repaint.activeNics));
  if (repaint.recordTimeLeft) SetRecordTimeLeftText(*repaint.recordTimeLeft);
  // A repaint can only bring the Record button back; it does not switch the strip to recording.
  if (repaint.recordButtonsBack) ShowRecordButtons(false);
}

void TMainForm::ShowRecordButtons(bool recording) {
  RecordFrameBtn->setVisible(!recording);
  StopRecFrameBtn->setVisible(recording);
}

void TMainForm::EnableRecordButton(bool enabled) { RecordFrameBtn->setEnabled(enabled); }

void TMainForm::SetRecordTimeLeftText(const std::string& text) { RecTimeLeft->setText(QString::fromStdString(text)); }

void TMainForm::SetCsvButtonCaption(const std::string& caption) { CSVFileBtn->setText(QString::fromStdString(caption)); }

int TMainForm::TrackBarValue() const { return PlaybackTrackBar->value(); }

void TMainForm::SetPlaybackTimeText(const std::string& text) {
  PlaybackTimeLabel->setText(QString::fromStdString(text));
}

void TMainForm::ShowPlaybackTimeAndGo(bool shown) {
  PlaybackTimeLabel->setVisible(shown);
  PlaybackGoButton->setVisible(shown);
}

void TMainForm::SetPlaybackTrackBar(int maximum, int position) {
  // The range goes first, because setValue limits itself to it: a position of 300 set while the
  // range still ended at 100 would stop at 100.
  PlaybackTrackBar->setRange(0, maximum);
  PlaybackTrackBar->setValue(position);
}

void TMainForm::SetDisplayFontSize(int points) {
  // The grid's font is two points smaller than the tree's: 12 gives 12 and 10. The argument must
  // be above 2, as QFont accepts no point size of zero or less.
  for (auto [view, size] : {std::pair<QWidget*, int>{DataSourceTree, points}, {ChannelGrid, points - 2}}) {
    QFont font = view->font();
    font.setPointSize(size);
    view->setFont(font);
  }
  // The row height follows the new font, and VisibleGridRows divides by it.
  ChannelGrid->verticalHeader()->setDefaultSectionSize(ChannelGrid->fontMetrics().height() + 6);
  SetChannelGridColumnWidths();
  // The tree's pane widens, at the grid's cost, until the roots' labels show whole.
  const QMargins margins = Panel1->layout()->contentsMargins();
  const int treePane = WidthShowingRootLabels(*DataSourceTree) + margins.left() + margins.right();
  QList<int> panes = Splitter1->sizes();
  // The tree's pane is widened but never narrowed. If the labels need 300 and the panes are 260
  // and 1000, they become 300 and 960; the grid's share does not fall below 0.
  if (panes.size() == 2 && panes[0] < treePane) {
    panes[1] = std::max(panes[1] - (treePane - panes[0]), 0);
    panes[0] = treePane;
    Splitter1->setSizes(panes);
  }
}

void TMainForm::SetModeIndicatorCaption(const std::string& caption) {
  modeIndicator->setText(QString::fromStdString(caption));
}

void TMainForm::HideFrameAdvanceControls() {
  for (QWidget* control : {static_cast<QWidget*>(FrameSelectEdit), static_cast<QWidget*>(AdvanceToFrameBtn),
                           static_cast<QWidget*>(SingleStepBtn)}) {
    control->hide();
  }
}

// The grid's titles are its header: the first data row is the model's row 0.
void TMainForm::ScrollGridToFirstRow() { ChannelGrid->scrollToTop(); }

void TMainForm::ShowChannelGrid() {
  // On true the widths are worked out from the settings again, which ends with the same widening
  // that the other branch does alone.
  if (gridModel_->Refresh()) {
    SetChannelGridColumnWidths();
  } else {
    // The map's rows may have texts wider than their columns now.
    WidenColumnsToTexts(*ChannelGrid, 0, gridModel_->RowsInUse());
  }
}

int TMainForm::VisibleGridRows() const {
  // Counts whole rows: a viewport of 410 with rows of 20 gives 20. A viewport lower than one row
  // still gives 1.
  return std::max(1, ChannelGrid->viewport()->height() / ChannelGrid->verticalHeader()->defaultSectionSize());
}

void TMainForm::SetGridTopRow(int row) {
  const int last = gridModel_->rowCount();
  // Callers count rows from 1, the model from 0. With 500 rows, 0 scrolls to model row 0 and 900
  // to model row 499. The model must have at least one row, since std::clamp needs a low bound
  // that is not above the high one.
  ChannelGrid->scrollTo(gridModel_->index(std::clamp(row, 1, last) - 1, 0), QAbstractItemView::PositionAtTop);
}

GridSelection TMainForm::SelectedGridRows() const {
  const QModelIndexList rows = ChannelGrid->selectionModel()->selectedRows();
  if (rows.isEmpty()) return {};
  // The selected rows come in no promised order, so the loop seeks the smallest and the largest.
  // Gaps are not kept: model rows 2 and 6 give a selection from 3 to 7, counted from 1.
  GridSelection selection{rows.front().row() + 1, rows.front().row() + 1};
  for (const QModelIndex& index : rows) {
    selection.top = std::min(selection.top, index.row() + 1);
    selection.bottom = std::max(selection.bottom, index.row() + 1);
  }
  return selection;
}

void TMainForm::SelectGridRows(GridSelection rows) {
  // The reverse of SelectedGridRows: 3 to 7, counted from 1, selects model rows 2 to 6 and
  // replaces what was selected before.
  const QItemSelection selection(gridModel_->index(rows.top - 1, 0),
                                 gridModel_->index(rows.bottom - 1, gridModel_->columnCount() - 1));
  ChannelGrid->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool TMainForm::IsTreeNodeExpanded(NodeHandle node) const {
  const auto* model = qobject_cast<const DataSourceTreeModel*>(DataSourceTree->model());
  // Without a data-source model in the view, no node counts as expanded.
  return model != nullptr && DataSourceTree->isExpanded(model->IndexOf(node));
}

// The qualifier reaches the free function; the bare name would find this member, which takes no
// argument.
MapLoadResult TMainForm::ReloadMapIntoGrid() { return cvx::ReloadMapIntoGrid(*this); }

}  // namespace cvx
