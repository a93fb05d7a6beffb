#include "arinc/ARINC717SetupLogic.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "arinc/Arinc429Commands.h"
#include "arinc/FdrSpreadsheet.h"
#include "engine/Arinc717Values.h"
#include "engine/FormatText.h"
#include "engine/RunLog.h"
#include "engine/Socketclass.h"
#include "engine/TypedNumber.h"
#include "engine/adapter/AdapterTables.h"
#include "engine/ascbd/AscbdFormat.h"
#include "engine/channels/ChannelDecode.h"
#include "engine/channels/Channelmap.h"
#include "platform/Dialogs.h"
#include "platform/NamedMutex.h"
#include "platform/RegistryStore.h"

namespace cvx {

namespace {

using namespace std::chrono_literals;

constexpr const char* kCaption = "Corvexanth";
constexpr const char* kProductKey = "";
constexpr const char* kUdpPortValue = "A717UdpPort";
constexpr const char* kTableIndexValue = "A717TableIndex";
constexpr const char* kConfigFileValue = "A717ConfigFilePath";
constexpr const char* kWordRateValue = "A717WordRate";
constexpr auto kMappedParametersWait = 5000ms;

std::optional<std::int32_t> StoredInteger(const char* name) {
  const std::optional<std::string> text = AppRegistry().ReadString(kProductKey, name);
  return text ? TypedInteger(*text) : std::nullopt;
}

std::optional<std::uint16_t> UdpPortOf(const std::string& text) {
  const std::optional<std::int32_t> port = TypedInteger(text);
  if (!port || *port < 1 || *port > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(*port);
}

bool IsWorkbookName(const std::string& path) {
  const std::string extension = path.substr(PathWithoutExtension(path).size());
  return extension == ".xls" || extension == ".xlsx";
}

std::string InvalidRowsQuestion(std::int32_t invalid) {
  return FormatText("%d", invalid) + " records were found to be invalid in the specified " + "configuration file." +
         "\r\n\n" + "Continue anyways?" + "\r\n";
}

}  // namespace

ARINC717SetupLogic::~ARINC717SetupLogic() { DestroyReceiver(); }

void ARINC717SetupLogic::LoadSettings() {
  if (auto file = AppRegistry().ReadString(kProductKey, kConfigFileValue)) controls_.configFile = *file;
  if (auto port = AppRegistry().ReadString(kProductKey, kUdpPortValue); port && !port->empty()) {
    controls_.udpPort = *port;
  }
  if (const auto rate = StoredInteger(kWordRateValue); rate && *rate >= 0 && *rate < kA717WordRates) {
    controls_.wordRate = *rate;
  }
  const std::int32_t kept = StoredInteger(kTableIndexValue).value_or(-1);
  if (!controls_.configFile.empty()) OpenConfigurationFile(false, false);
  if (kept >= -1 && kept < static_cast<std::int32_t>(sheets_.size())) sheetIndex_ = kept;
  view_.ShowSetupState();
}

void ARINC717SetupLogic::SaveSettings() const {
  RegistryStore& store = AppRegistry();
  store.WriteString(kProductKey, kUdpPortValue, controls_.udpPort);
  store.WriteString(kProductKey, kTableIndexValue, std::to_string(sheetIndex_));
  store.WriteString(kProductKey, kConfigFileValue, controls_.configFile);
  store.WriteString(kProductKey, kWordRateValue, std::to_string(controls_.wordRate));
}

void ARINC717SetupLogic::FillAdapterList() {
  adapterLines_.clear();
  adapterIds_.clear();
  for (const int id : AdapterLink.LiveIds()) {
    const std::uint32_t address = AdapterLink.Address(id);
    if (address == 0) continue;
    adapterLines_.push_back(FormatText("%03d  [%s]", id, FormatIpv4(address).c_str()));
    adapterIds_.push_back(id);
  }
  adapterLine_ = adapterLines_.empty() ? -1 : 0;
}

void ARINC717SetupLogic::FormShow() {
  FillAdapterList();
  sheetChanged_ = false;
  view_.ShowSetupState();
}

int ARINC717SetupLogic::OpenConfigurationFile(bool report, bool stayConnected) {
  const auto fail = [&](const char* message) {
    if (report) Refuse(message);
    return -1;
  };
  const std::string& path = controls_.configFile;
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return fail("Specified file does not exist.");
  if (!IsWorkbookName(path)) return fail("File must contain a .xls or .xlsx extension.");
  connection_.Close();
  if (!connection_.Open(path)) {
    connection_.Close();
    return fail("Error opening configuration file.");
  }
  const int remembered = sheetIndex_;
  sheets_ = connection_.TableNames();
  if (sheets_.empty()) {
    sheetIndex_ = -1;
    view_.ShowSetupState();
    return fail("No tables found in configuration file.");
  }
  sheetIndex_ = remembered >= 0 && remembered < static_cast<int>(sheets_.size()) ? remembered : 0;
  if (!stayConnected) connection_.Close();
  if (sheetChanged_) {
    view_.DeleteA717TreeNodes();
    sheetChanged_ = false;
  }
  view_.ShowSetupState();
  return 0;
}

void ARINC717SetupLogic::SetWordRate(int index) {
  if (index >= 0 && index < kA717WordRates) controls_.wordRate = index;
}

void ARINC717SetupLogic::ConfigEditChange(std::string text) {
  controls_.configFile = std::move(text);
  sheetChanged_ = true;
}

void ARINC717SetupLogic::ConfigEditExit() { OpenConfigurationFile(false, false); }

void ARINC717SetupLogic::SheetComboBoxChange(int index) {
  if (index >= -1 && index < static_cast<int>(sheets_.size())) sheetIndex_ = index;
  sheetChanged_ = true;
}

void ARINC717SetupLogic::BrowseButtonClick() {
  FileDialogRequest request;
  request.fileName = controls_.configFile;
  request.filter = "Excel Files|*.xls;*.xlsx|All Files|*";
  request.defaultExtension = "xls";
  const std::optional<std::string> chosen = AppDialogs().OpenFile(request);
  if (!chosen) return;
  controls_.configFile = *chosen;
  sheetChanged_ = true;
  view_.ShowSetupState();
  if (!controls_.configFile.empty()) OpenConfigurationFile(false, false);
}

void ARINC717SetupLogic::Refuse(const std::string& text) {
  if (cursor_) cursor_->Restore();
  AppDialogs().MessageBox(text, kCaption, DialogButtons::Ok, DialogIcon::Error);
}

void ARINC717SetupLogic::StartStopButtonClick() {
  cursor_.emplace();
  RunStartStop();
  cursor_.reset();
  view_.ShowSetupState();
}

void ARINC717SetupLogic::RunStartStop() {
  SaveSettings();
  const bool stopping = Running();
  DestroyReceiver();
  view_.ShowSetupState();
  const std::uint32_t words = WordsPerSubFrame();
  if (stopping) {
    ArmA717RxControl(kA717RxStop, words, startedAdapter_);
    return;
  }
  StartReception(words);
}

void ARINC717SetupLogic::StartReception(std::uint32_t words) {
  if (adapterLine_ < 0 || adapterLine_ >= static_cast<int>(adapterIds_.size())) {
    Refuse("No Kestrel-10 Present or Selected");
    return;
  }
  const int id = adapterIds_[static_cast<std::size_t>(adapterLine_)];
  const std::uint32_t address = AdapterLink.Address(id);
  if (address == 0) {
    Refuse("Invalid Kestrel-10 IP Address");
    return;
  }
  const std::optional<std::uint16_t> port = UdpPortOf(controls_.udpPort);
  if (!port) {
    Refuse("Invalid UDP Port");
    return;
  }
  auto receiver = std::make_unique<ARINC717Class>(words);
  if (!controls_.configFile.empty() && !LoadParameters(*receiver)) return;
  if (receiver->OpenSocket(*port, FormatIpv4(address)) != 0) {
    Refuse("Error opening UDP port to receive ARINC-717 data");
    return;
  }
  if (!Publish(std::move(receiver))) return;
  ArmA717RxControl(kA717RxStart, words, id);
  receiver_->Start();
  startedAdapter_ = id;
}

bool ARINC717SetupLogic::LoadParameters(ARINC717Class& receiver) {
  if (OpenConfigurationFile(true, true) != 0) return false;
  std::vector<FdrRow> rows;
  if (!ReadFdrSheet(connection_, ChosenSheet(), rows)) {
    Refuse("Error opening configuration file query.");
    return false;
  }
  const std::int32_t invalid = LoadFdrRows(receiver, rows);
  if (invalid == 0) return true;
  if (cursor_) cursor_->Restore();
  return AppDialogs().MessageBox(InvalidRowsQuestion(invalid), kCaption, DialogButtons::YesNo, DialogIcon::Error) ==
         DialogResult::Yes;
}

// The formatter may run at any moment: the receiver is bound to the channels and its values opened in
// one step under the mutex, and every channel is bound again even with no sheet, so none keeps an index
// into an earlier receiver.
bool ARINC717SetupLogic::Publish(std::unique_ptr<ARINC717Class> receiver) {
  MutexLock lock("MappedParametersMutex", kMappedParametersWait);
  if (!lock) {
    RunLogWrite("\n%-25s ARINC-717 reception not started: MappedParametersMutex was not had in time",
                LogTimeNow().text);
    return false;
  }
  ChannelMapPeers.arinc717 = receiver.get();
  Arinc717Values.Open(receiver->ParameterCount());
  ResolveChannelDecodeItems(ChannelMap.Count());
  receiver_ = std::move(receiver);
  return true;
}

// The peer is read only by channel-map operations of this thread and the value table closes atomically,
// so a wait that times out withdraws the receiver all the same; only then is its thread ended.
void ARINC717SetupLogic::DestroyReceiver() {
  if (!receiver_) return;
  {
    MutexLock lock("MappedParametersMutex", kMappedParametersWait);
    ChannelMapPeers.arinc717 = nullptr;
    Arinc717Values.Close();
  }
  receiver_.reset();
}

std::optional<std::string> ARINC717SetupLogic::FrameCountText() const {
  if (!receiver_) return std::nullopt;
  return FormatText("%u", receiver_->SubFrameCount());
}

const DbConnection* ARINC717SetupLogic::OpenConnection() {
  return OpenConfigurationFile(false, true) == 0 ? &connection_ : nullptr;
}

std::string ARINC717SetupLogic::ChosenSheet() const {
  return sheetIndex_ >= 0 && sheetIndex_ < static_cast<int>(sheets_.size()) ? sheets_[static_cast<std::size_t>(sheetIndex_)]
                                                                              : std::string();
}

}  // namespace cvx
