// The "Analog Inspector Form": one analog channel of the grid in detail, refreshed every 25 ms while it
// shows, with "Delete This Parameter". Its logic is AnalogInspectorState; this class binds it. Made at
// start; the grid's "Inspect" on an analog row shows it modeless.
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>

#include "arinc/AnalogInspectorGadgetThread.h"
#include "arinc/AnalogInspectorLogic.h"
#include "ui/StartupWindows.h"

class QLineEdit;
class QPushButton;

namespace cvx {

class TAnalogInspectorForm final : public QWidget {
 public:
  // Installs ShowAnalogInspector as the grid's "Inspect" of analog rows.
  TAnalogInspectorForm();
  ~TAnalogInspectorForm() override;

  // The grid's "Inspect" on an analog entry: this window shown for it, or, when it already shows, turned
  // to it and brought to the front.
  static void ShowAnalogInspector(std::int32_t entry);

  void FormShow();
  void OKButton1Click();
  void DeleteButton1Click();
  // True when the window may close; sets whether the close deletes the entry.
  bool FormCloseQuery();
  bool Refreshing() const { return refresher_ != nullptr; }

  AnalogInspectorState& State() { return state_; }
  void ShowLiveTexts(const InspectorLiveTexts& live);

  QLineEdit* FieldEdit(InspectorField field) const { return fields_[static_cast<std::size_t>(field)]; }
  QLineEdit* LiveEdit(InspectorLiveField field) const { return live_[static_cast<std::size_t>(field)]; }
  QPushButton* OKButton1 = nullptr;
  QPushButton* DeleteButton1 = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* BuildDescription();
  QWidget* BuildLiveFields();

  std::array<QLineEdit*, kAnalogInspectorFields> fields_{};
  std::array<QLineEdit*, kInspectorLiveFields> live_{};
  AnalogInspectorState state_;
  std::unique_ptr<AnalogInspThread> refresher_;
  std::int32_t entry_ = -1;
  bool deleteOnClose_ = false;
};

// The one analog inspector, made at its first use.
extern FirstUseWindow<TAnalogInspectorForm> AnalogInspectorForm;
// The grid's "Inspect" of analog rows, put in at start: its first use makes the window.
void InstallAnalogInspectorCommands();
QWidget* CreateAnalogInspectorForm();

}  // namespace cvx
