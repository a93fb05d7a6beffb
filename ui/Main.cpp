#include "ui/Main.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QScrollArea>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <chrono>
#include <thread>

#include "engine/AcquisitionThreads.h"
#include "engine/ChannelGrid.h"
#include "engine/CsvCapture.h"
#include "engine/DisplayUpdateThread.h"
#include "engine/Recording.h"
#include "engine/Channelmap.h"
#include "engine/LastSettings.h"
#include "engine/MapEditState.h"
#include "engine/RunControl.h"
#include "platform/NamedMutex.h"
#include "ui/BackgroundThreads.h"
#include "ui/Arinc717TreeNodes.h"
#include "ui/CommandPortWarning.h"
#include "ui/DataSourceTreeModel.h"
#include "ui/EnumStateLists.h"
#include "ui/MapSaving.h"
#include "ui/BuildStamp.h"
#include "ui/WindowSizeSetting.h"

namespace cvx {

using namespace std::chrono_literals;

TMainForm* MainForm = nullptr;

QWidget* CreateMainForm() {
  MainForm = new TMainForm();
  return MainForm;
}

MainFormAccess* MainFormLink() { return MainForm; }

TMainForm::TMainForm() {
  BuildControls();
  FormCreate();
}

TMainForm::~TMainForm() {
  // Nothing may outlive the window, even when it is destroyed without a close.
  StopBackgroundThreads();
  if (MainForm == this) MainForm = nullptr;
}

void TMainForm::BuildControls() {
  // The scroll area gives the window its scroll ranges: below them, scroll bars appear.
  scrollArea_ = new QScrollArea(this);
  scrollArea_->setFrameShape(QFrame::NoFrame);
  scrollArea_->setWidgetResizable(true);
  content_ = new QWidget(scrollArea_);
  auto* layout = new QVBoxLayout(content_);
  layout->setContentsMargins(4, 4, 4, 4);
  Splitter1 = new QSplitter(Qt::Horizontal, content_);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  DataSourceTree = new QTreeView(Splitter1);
  ChannelGrid = new QTableView(Splitter1);
  Splitter1->setStretchFactor(1, 1);
  Splitter1->setSizes({260, 1000});
  layout->addWidget(Splitter1);
  scrollArea_->setWidget(content_);
  setCentralWidget(scrollArea_);
  SetUpDataSourceTree();
  SetUpChannelGrid();
}

void TMainForm::SetUpDataSourceTree() {
  DataSourceTree->setObjectName(QStringLiteral("DataSourceTree"));
  auto* binding = new DataSourceTreeBinding(*DataSourceTree);
  binding->onAscbdSelection = [this](const AscbdSelection& selection) {
    SelectedParameterInstance = static_cast<std::uint32_t>(selection.application.Instance);
    SelectedParameterKey = {selection.path, selection.functionId, selection.application.Channel,
                            selection.parameter.FunctionParameterId};
  };
}

void TMainForm::SetUpChannelGrid() {
  gridModel_ = new ChannelGridModel(gridCopy_, this);
  ChannelGrid->setModel(gridModel_);
  ChannelGrid->setObjectName(QStringLiteral("ChannelGrid"));
  ChannelGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  ChannelGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  ChannelGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ChannelGrid->setWordWrap(false);
  ChannelGrid->setCornerButtonEnabled(false);
  // The channel number is the grid's first column; fixed row heights keep 16,384 rows cheap.
  ChannelGrid->verticalHeader()->hide();
  ChannelGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  ChannelGrid->verticalHeader()->setDefaultSectionSize(ChannelGrid->fontMetrics().height() + 6);
  ChannelGrid->horizontalHeader()->setHighlightSections(false);
  ChannelGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  ChannelGrid->horizontalHeader()->setStretchLastSection(false);
}

void TMainForm::FormCreate() {
  CreateDone = false;
  RestoreWindowSize(false);
  LoadLastSettings();
  InstallEnumStateLists();
  setWindowTitle(QStringLiteral("Corvexanth [Version 15.4] ") + QLatin1String(BuildStamp()));
  gridModel_->Rebuild();
  SetChannelGridColumnWidths();
  std::this_thread::sleep_for(100ms);
  StartBackgroundThreads();
  CreateDone = true;
}

void TMainForm::RestoreWindowSize(bool allowMaximize) {
  const WindowSizeSetting stored = LoadWindowSizeSetting();
  SaveWindowSizeEnabled = stored.saveEnabled;
  resize(stored.width, stored.height);
  if (stored.maximized && allowMaximize) setWindowState(windowState() | Qt::WindowMaximized);
}

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (event->spontaneous()) return;
  showing_ = true;
  FormShow();
  showing_ = false;
  // The first activation follows the show even where the window system sends no activation (no window
  // manager, offscreen), and never inside the show's own message box.
  QTimer::singleShot(0, this, [this] { FormActivate(); });
}

void TMainForm::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && !showing_) FormActivate();
}

void TMainForm::FormShow() {
  WarnIfCommandPortUnclaimed();
  BuildDataSourceRoots();
  InitializeChannelGridView();
  // The grid stays empty until a MAP file is loaded.
  InitializeChannelGrid();
  ClearChannelMap();
}

void TMainForm::FormActivate() {
  if (activated_) return;
  activated_ = true;
  QCoreApplication::processEvents();
  RestoreWindowSize(true);
  QCoreApplication::processEvents();
  for (const char* name :
       {"MappedParametersMutex", "ProtectGlobalFrameBuffer", "ProtectUpdateDataBuffer", "ProtectSsdFile"}) {
    NamedMutex::Get(name);
  }
  // The step events, like the mutexes, exist before any window uses them; here they begin unsignalled.
  SingleStep.StepDoneEvent.Reset();
  SingleStep.StepGoEvent.Reset();
  // The Stop button's effect: display stopped, no recording, no CSV capture.
  RunControl.DisplayStopped = 1;
  StartDisplayUpdateThread();
  content_->setMinimumSize(kMainHorizontalScrollRange, kMainVerticalScrollRange);
  RemoteCommandsReady = true;
}

bool TMainForm::FormCloseQuery() {
  return !MapEditing.MapModifiedFlag || OfferToSaveMapChanges("Save MAP editor changes before closing?");
}

void TMainForm::FormClose() {
  StopBackgroundThread(BackgroundThreadRole::DisplayUpdate);
  StopAcquisition();
  StopBackgroundThreads();
  DeleteA717TreeNodes();
  FreeEnumStateLists();
  SaveWindowSizeSetting({SaveWindowSizeEnabled, isMaximized(), width(), height()});
}

void TMainForm::StopAcquisition() {
  // Stop's part: display stopped, no recording, no CSV capture; then every reader and the playback file.
  RunControl.DisplayStopped = 1;
  AscbdRecording.Stop();
  StopCsvCapture();
  StopAcquisitionThreads();
}

void TMainForm::UpdateChannelGrid(const RepaintItems&) {
  if (gridCopy_.Refresh()) RepaintVisibleGridRows();
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
  emit Closed();
}

void TMainForm::InitializeChannelGridView() {
  UpdateGridColumnNumbers();
  gridModel_->SetSource(gridCopy_);
  SetChannelGridColumnWidths();
}

void TMainForm::SetChannelGridColumnWidths() {
  const ChannelGridColumnWidths widths = ComputeChannelGridColumnWidths(
      LastSettings.DisplayColumnFlags, kMainHorizontalScrollRange, ChannelGrid->viewport()->width());
  for (int column = 0; column < gridModel_->columnCount(); ++column) {
    const auto kind = static_cast<std::size_t>(gridModel_->ColumnKind(column));
    ChannelGrid->horizontalHeader()->resizeSection(column, widths[kind]);
  }
}

void TMainForm::RepaintVisibleGridRows() {
  const int first = ChannelGrid->rowAt(0);
  if (first < 0) return;
  int last = ChannelGrid->rowAt(ChannelGrid->viewport()->height() - 1);
  if (last < 0) last = gridModel_->rowCount() - 1;
  gridModel_->RowsChanged(first, last);
}

void TMainForm::SetChannelGridSource(const ChannelGridSource& source) { gridModel_->SetSource(source); }

}  // namespace cvx
