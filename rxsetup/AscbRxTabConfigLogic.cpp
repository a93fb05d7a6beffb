#include "rxsetup/AscbRxTabConfigLogic.h"

#include <algorithm>
#include <filesystem>

#include "engine/FolderTree.h"
#include "engine/FormatText.h"
#include "engine/LastSettings.h"
#include "engine/TextUtil.h"
#include "platform/ByteRecord.h"

namespace cvx {

namespace {

constexpr const char* kCaption = "Corvexanth";
constexpr const char* kRegistryFilter = "ESCAPE Registry Files|*.*reg|All Files|*";
constexpr const char* kZebFilter = "ZEB Configuration Files|*.cfg|All Files|*";

FileDialogRequest OpenDialog(const char* title, const char* extension, const char* filter, const char* proposed) {
  return FileDialogRequest{title, "", proposed, filter, 1, extension};
}

}  // namespace

const std::vector<SetFileButton> kSetFileButtons = {
    {"MapFileButton", SetField::MapFile,
     OpenDialog("Select Corvexanth Mapping File", ".map", "Map Files|*.map|All Files|*", "")},
    {"SysCfgButton", SetField::SystemConfiguration,
     OpenDialog("Select Kestrel-10 System Configuration File", ".cfg", "System Configuration Files|*.cfg|All Files|*",
                "system.cfg")},
    {"NicRegButton", SetField::NicRegistry,
     OpenDialog("Select NIC Registry File", ".le_reg", kRegistryFilter, "nic.le_reg")},
    {"ConsEscButton", SetField::ConsumeEscapeRegistry,
     OpenDialog("Select Consume ESCAPE Registry File", ".le_reg", kRegistryFilter, "Escape.le_reg")},
    {"ConsZebButton", SetField::ConsumeZebConfiguration,
     OpenDialog("Select Consume ZEB Configuration File", ".cfg", kZebFilter, "")},
    {"Prod0EscButton", SetField::Bus0ProduceEscape,
     OpenDialog("Select ASCB Bus 0 Produce ESCAPE Registry File", ".le_reg", kRegistryFilter, "Escape.le_reg")},
    {"Prod0ZebButton", SetField::Bus0ProduceZeb,
     OpenDialog("Select ASCB Bus 0 Produce ZEB Configuration File", ".cfg", kZebFilter, "")},
    {"Prod1EscButton", SetField::Bus1ProduceEscape,
     OpenDialog("Select ASCB Bus 1 Produce ESCAPE Registry File", ".le_reg", kRegistryFilter, "Escape.le_reg")},
    {"Prod1ZebButton", SetField::Bus1ProduceZeb,
     OpenDialog("Select ASCB Bus 1 Produce ZEB Configuration File", ".cfg", kZebFilter, "")},
    {"MauNicRegButton", SetField::MauNicRegistry,
     OpenDialog("Select MAU NIC Registry File", ".le_reg", kRegistryFilter, "nic.le_reg")},
    {"MauNicEscButton", SetField::MauEscapeRegistry,
     OpenDialog("Select MAU ESCAPE Registry File", ".le_reg", kRegistryFilter, "Escape.le_reg")},
};

const FileDialogRequest kSetDatabaseDialog =
    OpenDialog("Select ESCAPE Database File", ".mdb", kDatabaseFileFilter, "");

AscbRxTabConfigLogic::AscbRxTabConfigLogic(ConfigBusReaderCore& receive, SavedSetsPrompt& sets, std::string path)
    : receive_(receive), sets_(sets), path_(std::move(path)), lastFolder_(Paths.configFolder) {
  ReadHardwareSets();
}

void AscbRxTabConfigLogic::ReadHardwareSets() { table_ = cvx::ReadHardwareSets(path_); }

int AscbRxTabConfigLogic::WriteHardwareSets() {
  const FileResult written = cvx::WriteHardwareSets(path_, table_);
  if (written) return 0;
  ShowError(SaveFailureText("Error opening settings file.", path_, written), kCaption);
  return -1;
}

bool AscbRxTabConfigLogic::StoreFormToSet(int index, const std::string& name) {
  for (std::string& edit : controls_.edits) edit = std::string(TrimmedText(edit));
  controls_.configurationText = std::string(TrimmedText(controls_.configurationText));
  HardwareSetRecord record{};
  const auto tooLong = [](const char* what, std::size_t most) {
    ShowError(FormatText("%s is longer than %zu characters.", what, most), kCaption);
    return false;
  };
  const std::string trimmedName(TrimmedText(name));
  if (trimmedName.size() >= sizeof record.SetName) return tooLong("Set Name", sizeof record.SetName - 1);
  if (controls_.configurationText.size() >= sizeof record.ConfigurationName) {
    return tooLong("Configuration", sizeof record.ConfigurationName - 1);
  }
  for (const SetFieldInfo& info : kSetFields) {
    if (!SetSetText(record, info.field, controls_.Edit(info.field))) return tooLong(info.messageName, info.size - 1);
  }
  SetFixedText(record.SetName, trimmedName);
  SetFixedText(record.ConfigurationName, controls_.configurationText);
  record.ConfigurationIndex = controls_.configurationIndex;
  table_.records[static_cast<std::size_t>(index)] = record;
  return true;
}

std::optional<int> AscbRxTabConfigLogic::ChooseSet() {
  ReadHardwareSets();
  std::vector<std::string> names;
  for (int i = 0; i < table_.count; ++i) names.emplace_back(FixedText(table_.records[static_cast<std::size_t>(i)].SetName));
  const int chosen = sets_.ChooseSet(kSetListCaption, names);
  if (chosen < 0 || chosen >= table_.count) return std::nullopt;
  return chosen;
}

void AscbRxTabConfigLogic::LoadSetButtonClick() {
  const std::optional<int> chosen = ChooseSet();
  if (!chosen) return;
  ShowSet(table_.records[static_cast<std::size_t>(*chosen)]);
}

void AscbRxTabConfigLogic::ShowSet(const HardwareSetRecord& record) {
  for (const SetFieldInfo& info : kSetFields) controls_.Edit(info.field) = SetText(record, info.field);
  controls_.configurations.clear();
  ListDatabaseConfigurations();
  // Selected by name, not by the stored index: the database's list may have changed since.
  const std::string name(FixedText(record.ConfigurationName));
  const std::vector<std::string>& listed = controls_.configurations;
  const auto found = std::find(listed.begin(), listed.end(), name);
  controls_.configurationIndex = found == listed.end() ? -1 : static_cast<int>(found - listed.begin());
  controls_.configurationText = name;
}

void AscbRxTabConfigLogic::SaveSetButtonClick() {
  if (table_.count >= kMostHardwareSets) {
    ShowError("Too many sets. Must delete one first.", kCaption);
    return;
  }
  std::string name = "UserSet";
  if (!AppDialogs().InputQuery("Enter the New Set Name", "Set Name:", name)) return;
  name = std::string(TrimmedText(name));
  if (name.empty()) {
    ShowError("Invalid Set Name", kCaption);
    return;
  }
  if (!StoreFormToSet(table_.count, name)) return;
  ++table_.count;
  if (WriteHardwareSets() == 0) Told("Set saved successfully.");
}

void AscbRxTabConfigLogic::UpdateSetButtonClick() {
  const std::optional<int> chosen = ChooseSet();
  if (!chosen) return;
  const std::string name(FixedText(table_.records[static_cast<std::size_t>(*chosen)].SetName));
  if (StoreFormToSet(*chosen, name) && WriteHardwareSets() == 0) Told("Set updated successfully.");
}

void AscbRxTabConfigLogic::DeleteSetButtonClick() {
  const std::optional<int> chosen = ChooseSet();
  if (!chosen || !DeleteHardwareSet(table_, *chosen)) return;
  if (WriteHardwareSets() == 0) {
    AppDialogs().MessageBox("Set Deleted Successfully", kCaption, DialogButtons::Ok, DialogIcon::Information);
  }
}

void AscbRxTabConfigLogic::Told(const char* text) {
  AppDialogs().MessageBox(std::string(text) + kRestartNote, kCaption, DialogButtons::Ok, DialogIcon::Information);
}

void AscbRxTabConfigLogic::ListDatabaseConfigurations() {
  const std::string database(TrimmedText(controls_.Edit(SetField::Database)));
  if (database.empty()) return;
  if (!FileExistsOrLocked(database)) {
    ShowError("Database does not exist.", kCaption);
    return;
  }
  ListConfigurationsOf(database);
}

void AscbRxTabConfigLogic::ListConfigurationsOf(const std::string& database) {
  if (!settingsConfiguration_) settingsConfiguration_ = LastSettings.ConfigurationIndex;
  if (receive_.LoadDatabaseConfigurations(database) != 0) return;
  controls_.configurations = receive_.Controls().ConfigDBConfigComboBox;
  controls_.configurationIndex = controls_.configurations.empty() ? -1 : 0;
  controls_.configurationText = controls_.configurations.empty() ? "" : controls_.configurations[0];
  configurationsListed_ = true;
}

void AscbRxTabConfigLogic::EscDbButtonClick() {
  FileDialogRequest request = kSetDatabaseDialog;
  request.initialFolder = lastFolder_;
  const std::optional<std::string> chosen = AppDialogs().OpenFile(request);
  if (!chosen || chosen->empty()) return;
  controls_.Edit(SetField::Database) = *chosen;
  lastFolder_ = std::filesystem::path(*chosen).parent_path().string() + "/";
  ListConfigurationsOf(*chosen);
}

void AscbRxTabConfigLogic::FileButtonClick(const SetFileButton& button) {
  FileDialogRequest request = button.dialog;
  request.initialFolder = lastFolder_;
  const std::optional<std::string> chosen = AppDialogs().OpenFile(request);
  if (!chosen || chosen->empty()) return;
  controls_.Edit(button.field) = *chosen;
  lastFolder_ = std::filesystem::path(*chosen).parent_path().string() + "/";
}

void AscbRxTabConfigLogic::ConfigComboBoxDropDown() {
  if (!configurationsListed_) ListDatabaseConfigurations();
  configurationsListed_ = true;
}

void AscbRxTabConfigLogic::FormShow() {
  configurationsListed_ = false;
  settingsConfiguration_.reset();
}

void AscbRxTabConfigLogic::FormClose() {
  if (!configurationsListed_) return;
  configurationsListed_ = false;
  // The listing may have moved the settings' configuration to one inside the set's shorter list.
  if (settingsConfiguration_) LastSettings.ConfigurationIndex = *settingsConfiguration_;
  settingsConfiguration_.reset();
  receive_.LoadDatabaseConfigurations(std::string(FixedText(LastSettings.DatabasePath)));
}

}  // namespace cvx
