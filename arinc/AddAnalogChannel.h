// The "Add Analog Channel " window: one of an adapter's four analog inputs into the channel map, shown
// live while the operator names and scales it. Its logic is AddAnalogLogic; this class binds it. Made at
// start; double-clicking "ANALOG INPUT" in the data-source tree shows it modally.
#pragma once

#include <QDialog>
#include <memory>

#include "arinc/AddAnalogChannelLogic.h"
#include "arinc/AnalogAddInspectorThread.h"
#include "ui/StartupWindows.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace cvx {

class TAddAnalogForm final : public QDialog {
 public:
  // Installs ShowAddAnalogForm as the tree's "ANALOG INPUT" command.
  TAddAnalogForm();
  ~TAddAnalogForm() override;

  // The tree's "ANALOG INPUT": this window, modally.
  static void ShowAddAnalogForm();

  void OnFormShow();
  void OKButtonClick();
  // OnClose: the refresher ends.
  void AnalogAddFormClose();
  void ActiveKestrelListBoxClick(int line);
  bool Refreshing() const { return refresher_ != nullptr; }

  AddAnalogControls Controls() const;
  // The refresher's texts into the IRIG time and the value panel.
  void ShowPreview(const AddAnalogPreview& preview);

  QButtonGroup* AnalogChannelGroup = nullptr;
  QListWidget* ActiveKestrelListBox = nullptr;
  QLineEdit* IDManualEdit = nullptr;
  QLineEdit* NameEdit = nullptr;
  QLineEdit* DescriptionEdit = nullptr;
  QLineEdit* DataTypeEdit = nullptr;
  QLineEdit* UnitsEdit = nullptr;
  QLineEdit* ScaleEdit = nullptr;
  QLineEdit* MinimumEdit = nullptr;
  QLineEdit* MaximumEdit = nullptr;
  QLineEdit* OffsetEdit = nullptr;
  QCheckBox* ScalingCheckBox = nullptr;
  QLineEdit* AnalogInResolution = nullptr;
  QLineEdit* IRIGTimeEdit = nullptr;
  QLabel* AnalogValuePanel = nullptr;
  QPushButton* OKButton = nullptr;

  // Every way of closing ends here (close box, Escape, the add).
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* BuildAdapterGroup();
  QWidget* BuildChannelGroup();
  QWidget* BuildTextGroup();
  QWidget* BuildScalingGroup();
  QWidget* BuildLiveGroup();
  void ShowControls(const AddAnalogControls& controls);

  AddAnalogLogic logic_;
  std::unique_ptr<ANALOG_Inspector_Thread> refresher_;
};

// The one add window, made at its first use.
extern FirstUseWindow<TAddAnalogForm> AddAnalogForm;
// The tree's "ANALOG INPUT", put in at start: its first use makes the window.
void InstallAddAnalogCommands();
QWidget* CreateAddAnalogForm();

}  // namespace cvx
