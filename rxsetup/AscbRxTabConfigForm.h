// "ASCB Rx Tab Configuration Form": the tool that saves, updates and deletes the hardware sets that the
// receive set-up shows as tabs from the next start; its logic is AscbRxTabConfigLogic.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <array>

#include "rxsetup/AscbRxTabConfigLogic.h"

class QGridLayout;
class QLineEdit;
class QPushButton;

namespace cvx {

// ConfigComboBox: its list is filled as it drops down.
class ConfigurationComboBox final : public QComboBox {
 public:
  using QComboBox::QComboBox;
  std::function<void()> dropDown;
  void showPopup() override;
};

class TAscbRxTabConfigForm1 final : public QDialog {
 public:
  TAscbRxTabConfigForm1(ConfigBusReaderCore& receive, SavedSetsPrompt& sets);
  ~TAscbRxTabConfigForm1() override;

  AscbRxTabConfigLogic& Logic() { return logic_; }
  QLineEdit* Edit(SetField field) const { return edits_[static_cast<std::size_t>(field)]; }

  ConfigurationComboBox* ConfigComboBox = nullptr;
  QPushButton* LoadSetButton = nullptr;
  QPushButton* SaveSetButton = nullptr;
  QPushButton* UpdateSetButton = nullptr;
  QPushButton* DeleteSetButton = nullptr;
  QPushButton* ExitButton = nullptr;
  QPushButton* EscDbButton = nullptr;

  // Every way of closing: Exit, the close box, Escape.
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* MakeDatabasePanel();
  QWidget* MakeMauNicPanel();
  QWidget* MakeAdapterPanel();
  QLayout* MakeButtons();
  // A row of the field's label, edit and, when it has one, its Change button.
  void AddFieldRow(QWidget& panel, QGridLayout& rows, SetField field, const char* label);
  QPushButton* Button(QWidget* parent, const char* name, const QString& caption, void (AscbRxTabConfigLogic::*handler)());
  void Run(const std::function<void()>& handler);
  void ReadControls();
  void ShowControls();

  AscbRxTabConfigLogic logic_;
  std::array<QLineEdit*, kSetFieldCount> edits_{};
};

extern TAscbRxTabConfigForm1* AscbRxTabConfigForm1;
// Made once the receive set-up and the "Saved Sets" list are; none without them.
QWidget* CreateAscbRxTabConfigForm1();

}  // namespace cvx
