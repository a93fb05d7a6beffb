// The "ASCB-D Interactive Data Display": one ASCB-D channel of the grid in detail, refreshed every 25 ms
// while it shows, with its display-format choice and "Delete This Parameter". Its logic is InspectorState
// (ui/inspector/InspectorLogic.h); this class binds it. Made at its first use; the grid's "Inspect" shows it modeless.
#pragma once

#include <QTimer>
#include <QWidget>
#include <array>

#include "ui/StartupWindows.h"
#include "ui/inspector/InspectorLogic.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace cvx {

class TInspector final : public QWidget {
 public:
  // Installs InspectorGadget as the grid's "Inspect".
  TInspector();
  ~TInspector() override;

  // The grid's "Inspect" (TMainForm::Inspect1Click): the window of the source kind of the entry on
  // SelectedGridRow, modeless: this one, the ARINC-429 interactive window or the analog inspector
  // (InspectorPeers), or none.
  static void InspectorGadget();

  void FormShow();
  // UpdateInspectorFields: one refresh of the fields, as the 25 ms timer runs it.
  void ASCBDInspect();
  void OKButton1Click();
  void DeleteButton1Click();
  // True when the window may close; sets what the close does to the entry.
  bool FormCloseQuery();
  // OnClose: the refresh stops, KeepInspectedParameter := 1.
  void CloseDownASCBDDisplayThread();
  void DispFormatCBoxChange(int index);
  bool Refreshing() const { return refresher_.isActive(); }

  QLineEdit* FieldEdit(InspectorField field) const { return fields_[static_cast<std::size_t>(field)]; }
  QLineEdit* LiveEdit(InspectorLiveField field) const { return live_[static_cast<std::size_t>(field)]; }
  QLabel* LByteValue = nullptr;
  QComboBox* ByteValueCBox = nullptr;
  QLabel* LDispFormat = nullptr;
  QComboBox* DispFormatCBox = nullptr;
  QPushButton* OKButton1 = nullptr;
  QPushButton* DeleteButton1 = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* BuildDescription();
  QWidget* BuildLiveFields();
  void ShowDescription(const InspectorDescription& description);
  void ShowLiveTexts(const InspectorLiveTexts& live);

  std::array<QLineEdit*, kInspectorFields> fields_{};
  std::array<QLineEdit*, kInspectorLiveFields> live_{};
  InspectorState state_;
  QTimer refresher_;
  bool deleteOnClose_ = false;
};

// The one inspector, made at its first use.
extern FirstUseWindow<TInspector> Inspector;
// The grid's "Inspect", put in at start: its first use on an ASCB-D row makes the window.
void InstallInspectorCommands();
QWidget* CreateInspector();

}  // namespace cvx
