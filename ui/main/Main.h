// The main window: its life from creation to close, its state, the channel grid it shows, its menus, tool
// bar and status strip, whose run-control commands RunControlCore carries out, and the command port's
// remote actions.
#pragma once

#include <QMainWindow>
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/channels/DisplayUpdateThread.h"
#include "engine/remote/RemoteCommands.h"
#include "ui/MainFormAccess.h"
#include "ui/grid/ChannelGridModel.h"
#include "ui/main/MainMenus.h"
#include "ui/main/MainRepaint.h"
#include "ui/main/RunControlCore.h"
#include "ui/tree/MapEditView.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QSplitter;
class QSlider;
class QTableView;
class QTreeView;

namespace cvx {

// The main window's scroll ranges; the name column's width is reckoned on the horizontal one.
inline constexpr int kMainHorizontalScrollRange = 1260;
inline constexpr int kMainVerticalScrollRange = 200;

// The ASCB-D parameter being added from the data-source tree.
struct ParameterKey {
  std::string path;
  std::int32_t functionId = -1;
  std::int32_t channel = -1;
  std::int32_t parameterId = -1;
};

class MainEditBinding;

class TMainForm final : public QMainWindow,
                        public MainFormAccess,
                        public RunControlView,
                        public MapEditView,
                        public RemoteCommandTarget {
  Q_OBJECT

 public:
  // Runs FormCreate. The readers are the engine's unless a test brings its own.
  explicit TMainForm(AcquisitionReaders& readers = EngineReaders());
  ~TMainForm() override;

  void FormCreate();
  void FormShow();
  // Acts on the first activation only.
  void FormActivate();
  // True when the window may close.
  bool FormCloseQuery();
  void FormClose();
  void RestoreWindowSize(bool allowMaximize);

  // The grid's columns as the settings show them, over the channel map's rows.
  void InitializeChannelGridView();
  void SetChannelGridColumnWidths();
  // The repaint: the grid reads again the texts of the rows in view, and of no other row.
  void RepaintVisibleGridRows() override;
  // The display refresh's repaint, on the user-interface thread: the tool bar's and the status strip's
  // indicators, then the display table's texts into the grid.
  void UpdateChannelGrid(const RepaintItems& items);

  // Run control (RunControlCore says what each does).
  void StartPlayBtnClick() override { runControl_.StartPlayBtnClick(); }
  void PauseBtnClick() { runControl_.PauseBtnClick(); }
  void StopBtnClick() { runControl_.StopBtnClick(); }
  void StopAcquisitionThreads() override { runControl_.StopAcquisitionThreads(); }
  // Every thread the window started stopped, the display refresh first, then the acquisition, then the
  // rest; nothing that runs afterwards writes the shared-memory block.
  void StopAllThreads();
  void ASCBDSetupClick() { runControl_.ASCBDSetupClick(); }
  void RecordFrameBtnClick() { runControl_.RecordFrameBtnClick(); }
  void StopRecFrameBtnClick() override { runControl_.StopRecFrameBtnClick(); }
  void CSVFileBtnClick() { runControl_.CSVFileBtnClick(); }
  void PlaybackTrackBarChange(int position) { runControl_.PlaybackTrackBarChange(position); }
  void PlaybackTrackBarEnter() { runControl_.PlaybackTrackBarEnter(); }
  bool PlaybackGoButtonClick() override { return runControl_.PlaybackGoButtonClick(); }

  // A menu item's or tool button's command; one whose window is not there does nothing.
  void RunMainCommand(MainCommand command);
  // Every item and button enabled while its command can run (windows install theirs after this one is
  // made): at the first activation and whenever a menu is about to show.
  void EnableInstalledCommands();
  // The grid's column widths and the banner's width follow the window and the splitter; nothing while
  // the window is being created.
  void AutoReSizeMAIN();

  // RemoteCommandTarget.
  bool RemoteCommandsReady() const override { return remoteCommandsReady_; }
  int RemoteStartLive() override { return runControl_.RemoteStartLive(); }
  void RemoteStartRecording() override { runControl_.RemoteStartRecording(); }
  // A run-log line, every modal window ended as cancelled, then the close.
  void CloseMainWindow() override;
  void RemoteAddEventMarker(const std::string& text) override;

  // RunControlView.
  void ShowRecordButtons(bool recording) override;
  void EnableRecordButton(bool enabled) override;
  void SetRecordTimeLeftText(const std::string& text) override;
  void SetCsvButtonCaption(const std::string& caption) override;
  int TrackBarValue() const override;
  void SetPlaybackTimeText(const std::string& text) override;
  void ShowPlaybackTimeAndGo(bool shown) override;
  void ScrollGridToFirstRow() override;
  // The rows the grid shows from now on; the source outlives the window.
  void SetChannelGridSource(const ChannelGridSource& source);

  // Once the first activation has come to its end, the database reopened.
  bool FirstActivationDone() const { return firstActivationDone_; }

  // MapEditView.
  void ShowChannelGrid() override;
  int VisibleGridRows() const override;
  void SetGridTopRow(int row) override;
  GridSelection SelectedGridRows() const override;
  void SelectGridRows(GridSelection rows) override;
  bool IsTreeNodeExpanded(NodeHandle node) const override;
  void SetSelectedParameter(const AscbdSelection& selection) override;
  // The File menu, the grid's pop-ups and the tree's pop-up.
  MainEditBinding& Editing() { return *editing_; }

  // MainFormAccess.
  QWidget* Widget() override { return this; }
  bool IsCreateDone() const override { return CreateDone; }
  MapLoadResult ReloadMapIntoGrid() override;
  void SetPlaybackTrackBar(int maximum, int position) override;
  void SetDisplayFontSize(int points) override;
  void SetModeIndicatorCaption(const std::string& caption) override;
  void HideFrameAdvanceControls() override;

  // The window's state, in the order it is kept.
  bool CreateDone = false;
  std::uint32_t SelectedParameterInstance = 0;
  ParameterKey SelectedParameterKey;
  bool SaveWindowSizeEnabled = true;

  QMenu* Tools1 = nullptr;
  QMenu* Setup1 = nullptr;
  QMenu* About1 = nullptr;
  QWidget* Panel1 = nullptr;
  QSplitter* Splitter1 = nullptr;
  QWidget* Panel4 = nullptr;
  QTreeView* DataSourceTree = nullptr;
  QTableView* ChannelGrid = nullptr;

  // Tool bar.
  QWidget* Panel2 = nullptr;
  QLabel* FillUpImg = nullptr;
  QPushButton* PlayBtn = nullptr;
  QPushButton* PauseBtn = nullptr;
  QPushButton* StopBtn = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QPushButton* AscbTxBitButton = nullptr;
  QPushButton* ARINC429SetupButton = nullptr;
  QPushButton* ARINC717SetupButton = nullptr;
  QLabel* modeIndicator = nullptr;
  QPushButton* Kestrel_Control = nullptr;
  QLabel* DTCTR = nullptr;
  QPushButton* EventMarker = nullptr;
  QLineEdit* TotStsErrCntEdit = nullptr;
  // Status strip.
  QWidget* Panel3 = nullptr;
  QLabel* ActiveNics = nullptr;
  QLabel* FrameNumberLabel = nullptr;
  QLabel* IrigTimeLabel = nullptr;
  QLabel* IrigLockedLabel = nullptr;
  // "No ASCB data" while live reception hears nothing.
  QLabel* DataLinkLabel = nullptr;
  QLabel* FileLabel = nullptr;
  QPushButton* CSVFileBtn = nullptr;
  QPushButton* RecordFrameBtn = nullptr;
  QPushButton* StopRecFrameBtn = nullptr;
  QLabel* RecTimeLeft = nullptr;
  QLabel* PlaybackPosLabel = nullptr;
  QSlider* PlaybackTrackBar = nullptr;
  QPushButton* PlaybackGoButton = nullptr;
  QLabel* PlaybackTimeLabel = nullptr;
  // Kept hidden: they raise no request.
  QLineEdit* FrameSelectEdit = nullptr;
  QPushButton* AdvanceToFrameBtn = nullptr;
  QPushButton* SingleStepBtn = nullptr;

 signals:
  // The close was allowed and FormClose has run.
  void Closed();

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void SetUpChannelGrid();
  void SetUpDataSourceTree();
  void BuildMenus();
  QWidget* BuildToolBar();
  void BuildToolButtons();
  QWidget* BuildStatusStrip();
  void ConnectRunControl();
  void ApplyRepaint(const MainRepaint& repaint);

  QScrollArea* scrollArea_ = nullptr;
  // Compared only: events come while the window is destroyed too.
  QObject* gridViewport_ = nullptr;
  QWidget* content_ = nullptr;
  ChannelGridCopy gridCopy_;
  ChannelGridModel* gridModel_ = nullptr;
  MainEditBinding* editing_ = nullptr;
  bool showing_ = false;
  // Set as the first activation begins, so that an activation while it runs does not begin it again.
  bool activated_ = false;
  bool firstActivationDone_ = false;
  // Set while a close runs, which may wait for the recording's writer.
  bool closing_ = false;
  // Read by the command-port thread. Set at the end of the first activation: a remote command queued
  // before the window is ready would find no display refresh and no locks. Cleared at the close.
  std::atomic<bool> remoteCommandsReady_{false};
  RunControlCore runControl_;
  MainRepaintCore repaint_;
  // The items and buttons whose enabling follows their commands.
  std::vector<std::pair<MainCommand, QAction*>> commandItems_;
  std::vector<std::pair<MainCommand, QPushButton*>> commandButtons_;
  bool sizeNotesWritten_ = false;
};

// The one main window, the application's main form.
extern TMainForm* MainForm;
QWidget* CreateMainForm();

}  // namespace cvx
