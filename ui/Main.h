// The main window: its life from creation to close, its state, and the channel grid it shows.
#pragma once

#include <QMainWindow>
#include <atomic>
#include <cstdint>
#include <string>

#include "engine/DisplayUpdateThread.h"
#include "ui/ChannelGridModel.h"
#include "ui/MainFormAccess.h"

class QScrollArea;
class QSplitter;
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

class TMainForm final : public QMainWindow, public MainFormAccess {
  Q_OBJECT

 public:
  // Runs FormCreate.
  TMainForm();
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
  void RepaintVisibleGridRows();
  // The display refresh's repaint, on the user-interface thread: the display table's texts into the grid.
  void UpdateChannelGrid(const RepaintItems& items);
  // The reader threads, the recording and the CSV capture stopped, and the playback file closed.
  void StopAcquisition();
  // The rows the grid shows from now on; the source outlives the window.
  void SetChannelGridSource(const ChannelGridSource& source);

  bool FirstActivationDone() const { return activated_; }

  QWidget* Widget() override { return this; }
  bool IsCreateDone() const override { return CreateDone; }

  // The Part's state, in its order.
  bool CreateDone = false;
  std::uint32_t SelectedParameterInstance = 0;
  ParameterKey SelectedParameterKey;
  bool SaveWindowSizeEnabled = true;
  bool TrackBarFollowsPlayback = true;
  std::int32_t TrackBarPosition = 0;
  // Read by the command-port thread. Set at the end of the first activation: a remote command queued
  // before the window is ready would find no display refresh and no locks.
  std::atomic<bool> RemoteCommandsReady{false};

  QSplitter* Splitter1 = nullptr;
  QTreeView* DataSourceTree = nullptr;
  QTableView* ChannelGrid = nullptr;

 signals:
  // The close was allowed and FormClose has run.
  void Closed();

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void SetUpChannelGrid();
  void SetUpDataSourceTree();

  QScrollArea* scrollArea_ = nullptr;
  QWidget* content_ = nullptr;
  ChannelGridCopy gridCopy_;
  ChannelGridModel* gridModel_ = nullptr;
  bool showing_ = false;
  bool activated_ = false;
};

// The one main window, the application's main form.
extern TMainForm* MainForm;
QWidget* CreateMainForm();

}  // namespace cvx
