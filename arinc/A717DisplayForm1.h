// The "ARINC-717 Display" window: every parameter of the running ARINC-717 receiver with its live value,
// refreshed every 50 ms while the window shows; its logic is A717DisplayGrid, this class binds it.
#pragma once

#include <QTimer>
#include <QWidget>
#include <string>

#include "arinc/A717DisplayLogic.h"

class QLabel;
class QLineEdit;
class QTableView;

namespace cvx {

class A717DisplayModel;

// The receiver the display shows, or null when none runs.
using A717ReceiverSource = const ARINC717Class* (*)();

class TA717DisplayForm1 final : public QWidget {
 public:
  // The set-up window's receiver unless a test brings its own.
  explicit TA717DisplayForm1(A717ReceiverSource receiver = nullptr);
  // FormDestroy: the refresher ends with the window.
  ~TA717DisplayForm1() override;

  void FormShow();
  void FormClose();
  // The grid's client width changed: the columns' widths again.
  void FormResize();
  void Close1Click() { close(); }
  // The refresher's pass (A717DisplayThread::UpdateDisplay).
  void UpdateDisplay();
  // As the set-up window says: "On" on lime, "Off" on red.
  void ShowReceptionStatus(const std::string& text, bool on);
  bool Refreshing() const { return refresher_.isActive(); }
  const A717DisplayGrid& Grid() const { return grid_; }

  QLabel* StatusPanel = nullptr;
  QLineEdit* FrameCntEdit = nullptr;
  QLineEdit* SynchWordEdit = nullptr;
  QTableView* ChannelGrid = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  A717ReceiverSource receiver_;
  A717DisplayGrid grid_;
  A717DisplayModel* model_ = nullptr;
  double widthScale_ = 1.0;
  QTimer refresher_;
};

// The status panel of both ARINC-717 windows: the text on lime while receiving, else on red.
void PaintStatusPanel(QLabel& panel, const std::string& text, bool on);

// The one display, made at start and shown modeless by the main window's Tools menu or the set-up's
// "Open Display".
extern TA717DisplayForm1* A717DisplayForm1;
QWidget* CreateA717DisplayForm1();
void ShowA717DisplayForm1();

}  // namespace cvx
