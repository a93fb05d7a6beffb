// The parameter transmit window of one ASCB bus: the grid of channels to send, the destination, Start and
// Stop, the parameter files and the imports. Its logic is ParamTxFormLogic; this class binds it to the
// controls and shows its boxes.
#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "transmit/ParamTxFormLogic.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;

namespace cvx {

class ParamTxGridModel;
class TASCBParamTxForm1;

// The display refresh of a running window: every 100 ms, on the user-interface thread, the current values
// of the rows in view and the send count. A timer rather than a thread, so that it never waits for the
// user-interface thread and stops before the transmission it reads is deleted.
class ASCBParamTxDisplayThread {
 public:
  explicit ASCBParamTxDisplayThread(TASCBParamTxForm1& window);
  ~ASCBParamTxDisplayThread();
  ASCBParamTxDisplayThread(const ASCBParamTxDisplayThread&) = delete;
  ASCBParamTxDisplayThread& operator=(const ASCBParamTxDisplayThread&) = delete;

 private:
  QTimer* timer_;
};

class TASCBParamTxForm1 final : public QMainWindow {
  Q_OBJECT

 public:
  // Bus 0 ("ASCB Bus 0 Parameter Transmit Form", base port 51100) or bus 1 (51200), hidden. The owner
  // window owns it, unless the administration tool's option gives these windows a taskbar button of
  // their own (MiscFlags 0x001): then it has no owner.
  TASCBParamTxForm1(int bus, QWidget* owner);
  // The display refresh, then the transmission.
  ~TASCBParamTxForm1() override;

  const ParamTxFormLogic& Logic() const { return logic_; }

  void FormShow();
  void DestIpAddrComboBoxDropDown();
  void FormResize();
  void LoadButtonClick();
  void SaveButtonClick();
  void ImportfromCFG1Click();
  void ImportfromMAPfile1Click();
  void ClearButtonClick();
  void StartButtonClick();
  void StopButtonClick();
  void ExitButtonClick();
  void ChannelGridClick(const QModelIndex& index);
  void StatusComboBoxChange(int item);
  void TypeComboBoxChange(int item);
  void NextButtonClick();
  void HideEmptyCheckBoxClick();
  // Leaving a cell, Enter or leaving the grid.
  void PushRememberedRow();
  // The display refresh's work.
  void UpdateCurrentValues();

  // The grid row at the top of the view (1 when none shows).
  int TopRow() const;
  // The column widths are pixels of the small system font the window was drawn for; with a wider font
  // they grow by how much wider the longest status text is, so that it stays whole. Never below 1.
  double ColumnScale() const;

  QComboBox* DestIpAddrComboBox = nullptr;
  QLineEdit* UdpPortEdit = nullptr;
  QLineEdit* DgramCntEdit = nullptr;
  QPushButton* StartButton = nullptr;
  QPushButton* StopButton = nullptr;
  QPushButton* ExitButton = nullptr;
  QPushButton* ClearButton = nullptr;
  QPushButton* LoadButton = nullptr;
  QPushButton* SaveButton = nullptr;
  QCheckBox* HideEmptyCheckBox = nullptr;
  QLineEdit* MatchStringEdit = nullptr;
  QCheckBox* SearchChannelCheckBox = nullptr;
  QCheckBox* SearchNameCheckBox = nullptr;
  QPushButton* NextButton = nullptr;
  QTableView* ChannelGrid = nullptr;
  QComboBox* StatusComboBox = nullptr;
  QComboBox* TypeComboBox = nullptr;
  QAction* LoadFile1 = nullptr;
  QAction* SaveFile1 = nullptr;
  QAction* Exit1 = nullptr;
  QAction* ImportfromCFG1 = nullptr;
  QAction* ImportfromMAPfile1 = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenus();
  QWidget* BuildControls();
  void BuildGrid();
  QComboBox* CellList(const char* name, std::span<const std::string_view> texts);
  void ConnectControls();
  void ShowRunState();
  void Report(const std::string& error);
  // The step on the file a dialog gave (nothing when it was cancelled) under the hourglass, its box
  // afterwards; true when it went through.
  bool FileStep(const std::optional<std::string>& path, const std::function<std::string(const std::string&)>& step);
  // Refused while running; else the file the dialog gives is imported.
  void Import(const FileDialogRequest& request, std::string (ParamTxFormLogic::*import)(const std::string&));
  // After a load or an import: every row shown again from the top.
  void ShowReplacedRows();
  void HideLists();
  void ChooseFromList(QComboBox* list, int item);
  int ChosenDestination() const;
  int VisibleRows() const;

  ParamTxFormLogic logic_;
  ParamTxGridModel* model_ = nullptr;
  std::unique_ptr<ASCBParamTxDisplayThread> display_;
  QMetaObject::Connection focusConnection_;
};

// The window of bus 0 or 1, made on first use with the main window as its owner, then shown modeless
// and brought to the front (the main window's F5 and F6).
void ShowASCBParamTxForm1(int bus);
// The bus's window, or null before its first use.
TASCBParamTxForm1* ASCBParamTxForm1(int bus);
// Deletes the windows that exist, which stops their transmissions (the main window's close, first).
void FreeASCBParamTxForms1();

}  // namespace cvx
