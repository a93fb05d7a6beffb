// What the "ARINC 717 Flight Data Recorder Configuration" window does, apart from its widgets: its
// registry values, the adapter list, the FDR workbook and its sheets, and Start and Stop of the receiver.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "arinc/ARINC717Class.h"
#include "platform/db/DbConnection.h"
#include "ui/WaitCursor.h"
#include "ui/tree/Arinc717TreeNodes.h"

namespace cvx {

// "Words Per Frame": 64 shifted left by the index, 64 to 8192; "512" at first.
inline constexpr int kA717WordRates = 8;
inline constexpr int kA717DefaultWordRate = 3;
// The actions of the adapter's A717RxControl command.
inline constexpr std::uint32_t kA717RxStart = 1;
inline constexpr std::uint32_t kA717RxStop = 2;

// What the window does for the logic.
class A717SetupView {
 public:
  virtual ~A717SetupView() = default;
  // The controls show the logic's state again: sheets, status in this window and the display, caption,
  // what is enabled.
  virtual void ShowSetupState() = 0;
  // The main window's ARINC-717 branch goes, to be read again from the new sheet.
  virtual void DeleteA717TreeNodes() = 0;
};

// The texts the operator types or picks, as the registry keeps them.
struct A717SetupControls {
  std::string udpPort = "51016";
  int wordRate = kA717DefaultWordRate;
  std::string configFile;
};

// Also the sheet the data-source tree's ARINC-717 branch reads.
class ARINC717SetupLogic final : public Arinc717SetupSheet {
 public:
  explicit ARINC717SetupLogic(A717SetupView& view) : view_(view) {}
  // Program end: the receiver withdrawn and destroyed; the adapter is sent nothing.
  ~ARINC717SetupLogic() override;
  ARINC717SetupLogic(const ARINC717SetupLogic&) = delete;
  ARINC717SetupLogic& operator=(const ARINC717SetupLogic&) = delete;

  // At window creation: the registry's values (each a default when absent or not a number), the
  // workbook opened without messages, then the stored sheet chosen when the workbook has it.
  void LoadSettings();
  // The four values, as they stand.
  void SaveSettings() const;
  // Every live adapter with a known address, "%03d  [%s]", the first one selected.
  void FillAdapterList();
  void FormShow();

  // Opens the workbook named in the file edit and lists its sheets, keeping the chosen one (or the first);
  // 0, or -1 after the box that says why when reporting. When the sheet changed since the window showed,
  // the tree's ARINC-717 branch goes.
  int OpenConfigurationFile(bool report, bool stayConnected);

  void SelectAdapterLine(int line) { adapterLine_ = line; }
  void SetUdpPort(std::string text) { controls_.udpPort = std::move(text); }
  void SetWordRate(int index);
  void ConfigEditChange(std::string text);
  void ConfigEditExit();
  void SheetComboBoxChange(int index);
  void BrowseButtonClick();
  // Stops a running receiver, or starts one: every check first, the sheet loaded and the invalid-rows
  // question asked before anything is published, the start command sent last. Any failure leaves
  // reception stopped with nothing sent.
  void StartStopButtonClick();

  const A717SetupControls& Controls() const { return controls_; }
  const std::vector<std::string>& AdapterLines() const { return adapterLines_; }
  int AdapterLine() const { return adapterLine_; }
  const std::vector<std::string>& Sheets() const { return sheets_; }
  int SheetIndex() const { return sheetIndex_; }
  bool Running() const { return receiver_ != nullptr; }
  std::string StartStopCaption() const { return Running() ? "Stop" : "Start"; }
  std::string StatusText() const { return Running() ? "On" : "Off"; }
  // The words-per-frame choice, Browse, the file edit and the sheet box: only while stopped.
  bool SettingsEnabled() const { return !Running(); }
  // The receiver's sub-frame count, while it exists.
  std::optional<std::string> FrameCountText() const;
  // The running receiver, or null; user-interface thread, which alone creates and destroys it.
  const ARINC717Class* Receiver() const { return receiver_.get(); }
  int StartedAdapter() const { return startedAdapter_; }

  // Arinc717SetupSheet: the workbook of the file edit, opened without messages and left open.
  const DbConnection* OpenConnection() override;
  std::string ChosenSheet() const override;

 private:
  std::uint32_t WordsPerSubFrame() const { return 64u << controls_.wordRate; }
  void Refuse(const std::string& text);
  void RunStartStop();
  void StartReception(std::uint32_t words);
  // The sheet's rows into the receiver; false when the workbook or its query fails or the operator does
  // not go on past invalid rows.
  bool LoadParameters(ARINC717Class& receiver);
  bool Publish(std::unique_ptr<ARINC717Class> receiver);
  void DestroyReceiver();

  A717SetupView& view_;
  A717SetupControls controls_;
  std::vector<std::string> adapterLines_;
  std::vector<int> adapterIds_;
  int adapterLine_ = -1;
  std::vector<std::string> sheets_;
  int sheetIndex_ = -1;
  bool sheetChanged_ = false;
  DbConnection connection_;
  std::unique_ptr<ARINC717Class> receiver_;
  int startedAdapter_ = 0;
  // Shown while Start or Stop runs; each box restores it first.
  std::optional<WaitCursor> cursor_;
};

}  // namespace cvx
