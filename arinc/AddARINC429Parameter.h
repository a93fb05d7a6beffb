// The "ADD ARINC-429 PARAMETER" window: the label, adapter, channel, parity, display units, rate and
// description of a new ARINC-429 entry, with the labels the chosen adapter receives now, listed again every 5
// seconds. Its logic is AddARINC429Logic; this class binds it. Made at its first use; the "ARINC-429" root of
// the data-source tree shows it modally.
#pragma once

#include <QDialog>
#include <QTimer>
#include <array>

#include "arinc/AddARINC429Logic.h"
#include "ui/StartupWindows.h"

class QButtonGroup;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTextEdit;

namespace cvx {

class TAddARINC429Parameter final : public QDialog {
 public:
  // Installs ShowModal as WindowCommands.showAddArinc429Parameter.
  TAddARINC429Parameter();
  ~TAddARINC429Parameter() override;

  // The window, modally; back once it is closed.
  static void ShowModal();

  void FormShow();
  void UseKestrel10DblClick();
  // addARINC429::RefreshLabelLists, as the 5,000 ms timer runs it.
  void RefreshLabelLists();
  // RX0ListClick .. RX3ListClick.
  void RXListClick(int channel);
  void OKClick();
  // OnClose, however the window closes: the refresh stops.
  void CloseDownAdd429Form();
  bool Refreshing() const { return addARINC429.isActive(); }

  QLineEdit* ARINClabel = nullptr;
  QLineEdit* IDManualEdit = nullptr;
  QListWidget* ActiveKestrelListBox = nullptr;
  QButtonGroup* ChannelGroup = nullptr;
  QButtonGroup* ParityGroup = nullptr;
  QButtonGroup* UnitsGroup = nullptr;
  QLineEdit* RateEdit = nullptr;
  QLineEdit* DescriptionEdit = nullptr;
  QTextEdit* InstructionsRichEdit1 = nullptr;
  std::array<QListWidget*, kA429ReceiveChannels> RXListBoxes{};
  QPushButton* OK = nullptr;

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* BuildLabelAndAdapter();
  QWidget* BuildChoices();
  QWidget* BuildRateAndDescription();
  QWidget* BuildLabelLists();
  AddA429Controls TypedControls() const;

  AddARINC429Logic logic_;
  // The refresher: runs from each show until the window closes.
  QTimer addARINC429;
};

// The one add window, made at its first use.
extern FirstUseWindow<TAddARINC429Parameter> AddARINC429Parameter;
// The tree's "ARINC-429", put in at start: its first use makes the window.
void InstallAddARINC429ParameterCommands();
QWidget* CreateAddARINC429Parameter();

}  // namespace cvx
