// The "ARINC429 Interactive Data Display and Editor": one ARINC-429 entry of the channel map, its live word
// refreshed every 50 ms when it is received, its word, SDI, SSM, parity and rate sent when it is
// transmitted. Its logic is ARINC429InteractiveLogic; this class binds it. Made at its first use; the grid's
// "Inspect" shows it modeless.
#pragma once

#include <QDialog>
#include <QTimer>
#include <array>

#include "arinc/ARINC429InteractiveLogic.h"
#include "ui/StartupWindows.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace cvx {

class TARINC429InteractiveForm final : public QDialog {
 public:
  // Installs Inspect as InspectorPeers.showArinc429Interactive.
  TARINC429InteractiveForm();
  ~TARINC429InteractiveForm() override;

  // The window for the entry, modeless; one already up is bound to it afresh and brought to the front.
  static void Inspect(std::int32_t entry);

  void FormShow();
  // Arinc429::UpdateInteractiveForm: one refresh of a receive entry, as the 50 ms timer runs it.
  void UpdateInteractiveForm();
  void UpdateDataIfTX();
  void SetNewArinc429Value();
  void DeleteButton1Click();
  void OKButton1Click();
  // True when the window may close; sets whether the close deletes the entry.
  bool FormCloseQuery();
  // OnClose: the refresh stops, KeepInspectedParameter := 1.
  void CloseDownInspector();
  bool Refreshing() const { return Arinc429.isActive(); }

  QLineEdit* InfoEdit(A429InfoField field) const { return info_[static_cast<std::size_t>(field)]; }

  QLineEdit* A429LABEL = nullptr;
  QPushButton* SDIMS = nullptr;
  QPushButton* SDILS = nullptr;
  QLineEdit* A429DataEdit = nullptr;
  QPushButton* SSMMS = nullptr;
  QPushButton* SSMLS = nullptr;
  QPushButton* Parity = nullptr;
  QLineEdit* RateEdit = nullptr;
  QPushButton* SetTXButton = nullptr;
  QGroupBox* ParityGroup = nullptr;
  QLabel* RXPANEL = nullptr;
  QLineEdit* PacketCountEdit = nullptr;
  QLabel* SelectedParameterBusRateLabel = nullptr;
  QButtonGroup* UnitsGroup = nullptr;
  QListWidget* EquipmentIDListBox = nullptr;
  QPushButton* DeleteButton1 = nullptr;
  QPushButton* OKButton1 = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Escape closes the window as its close box does, asking first after "Delete This Parameter".
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* BuildWordPanel();
  QWidget* BuildInformationPanel();
  QWidget* BuildUnitsGroup(QWidget* parent);
  QWidget* BuildEquipmentList(QWidget* parent);
  void ShowWord(const A429WordTexts& word);
  void ShowPanel(bool transmit);
  void ToggleCaption(QPushButton* button);
  int UnitsChoice() const;
  A429TypedWord TypedWord() const;

  ARINC429InteractiveLogic logic_;
  std::int32_t entry_ = -1;
  std::array<QLineEdit*, kA429InfoFields> info_{};
  QButtonGroup* parityChoice_ = nullptr;
  // The refresher: runs only while a receive entry shows.
  QTimer Arinc429;
  bool deleteOnClose_ = false;
};

// The one interactive window, made at its first use.
extern FirstUseWindow<TARINC429InteractiveForm> ARINC429InteractiveForm;
// The grid's "Inspect" of ARINC-429 rows, put in at start: its first use makes the window.
void InstallARINC429InteractiveCommands();
QWidget* CreateARINC429InteractiveForm();

}  // namespace cvx
