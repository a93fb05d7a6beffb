// A saved hardware set's tab of the receive set-up: the set shown read-only in its three panels, and
// "Update Hardware", whose logic is HardwareSetUpdate.
#pragma once

#include <QWidget>
#include <array>

#include "rxsetup/HardwareSetUpdate.h"

class QGridLayout;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace cvx {

class TConfigBusReader;

class AscbHwUpdateClass final : public QWidget, public HardwareSetView {
 public:
  // Added to the page control as a tab captioned with the set's name.
  AscbHwUpdateClass(QTabWidget& pageControl, const HardwareSetRecord& record, TConfigBusReader& dialog);

  void UpdateHardwareClick();

  void ShowFileColours() override;
  void ShowReceiveSetup() override;

  QLineEdit* Edit(SetField field) const { return edits_[static_cast<std::size_t>(field)]; }
  QLineEdit* ConfigurationEdit = nullptr;
  QPushButton* UpdateHardwareButton = nullptr;

 private:
  QLineEdit* AddRow(QWidget& panel, QGridLayout& rows, const char* label, const std::string& text);
  // The field's edit, named as the tool names it.
  void AddField(QWidget& panel, QGridLayout& rows, SetField field, const char* label);
  QWidget* MakeDatabasePanel();
  QWidget* MakeMauNicPanel();
  QWidget* MakeAdapterPanel();

  HardwareSetUpdate update_;
  TConfigBusReader& dialog_;
  std::array<QLineEdit*, kSetFieldCount> edits_{};
};

}  // namespace cvx
