#include "rxsetup/HardwareSetUpdate.h"

#include <algorithm>

#include "engine/FormatText.h"
#include "engine/LastSettings.h"
#include "engine/TextUtil.h"
#include "platform/ByteRecord.h"
#include "platform/Dialogs.h"
#include "rxsetup/AdapterProvisioning.h"
#include "ui/WaitCursor.h"

namespace cvx {

const std::array<AdapterFileSlot, 8> kAdapterFileOrder = {{
    {SetField::SystemConfiguration, "system.cfg"},
    {SetField::NicRegistry, "nic.reg"},
    {SetField::ConsumeEscapeRegistry, "escape.reg"},
    {SetField::ConsumeZebConfiguration, "zeb.cfg"},
    {SetField::Bus0ProduceEscape, "esc_tx0.reg"},
    {SetField::Bus0ProduceZeb, "zeb_tx0.cfg"},
    {SetField::Bus1ProduceEscape, "esc_tx1.reg"},
    {SetField::Bus1ProduceZeb, "zeb_tx1.cfg"},
}};

namespace {

// The set's paths that become the settings', each into a field of 256 bytes.
struct SettingsPath {
  SetField field;
  char (LastSettingsRecord::*target)[256];
};
constexpr SettingsPath kSettingsPaths[] = {
    {SetField::Database, &LastSettingsRecord::DatabasePath},
    {SetField::MapFile, &LastSettingsRecord::MapFilePath},
    {SetField::NicRegistry, &LastSettingsRecord::NicRegistryPath},
    {SetField::ConsumeEscapeRegistry, &LastSettingsRecord::EscapeRegistryPath},
};

void Refuse(const std::string& text) { ShowError(text, kProvisioningCaption); }

// A path cut to fit would name another file: one that does not fit is refused.
bool SettingsPathsFit(const HardwareSetRecord& record) {
  constexpr std::size_t most = sizeof(LastSettingsRecord::DatabasePath) - 1;
  for (const SettingsPath& path : kSettingsPaths) {
    if (SetText(record, path.field).size() > most) {
      Refuse(FormatText("%s is longer than %zu characters.", InfoOf(path.field).messageName, most));
      return false;
    }
  }
  return true;
}

}  // namespace

void HardwareSetUpdate::UpdateHardwareClick(ConfigBusReaderCore& receive, HardwareSetView& view) {
  if (!MakeSetCurrent(receive, view)) return;
  WaitCursor cursor;
  const bool sent = SendFiles(view);
  cursor.Restore();
  if (!sent) return;
  view.ShowFileColours();
  AppDialogs().MessageBox(kHardwareUpdatedText, kProvisioningCaption, DialogButtons::Ok, DialogIcon::Information);
  colours_.fill(IndicatorColour::Normal);
  view.ShowFileColours();
}

bool HardwareSetUpdate::MakeSetCurrent(ConfigBusReaderCore& receive, HardwareSetView& view) {
  if (!SettingsPathsFit(record_)) return false;
  const std::string database = SetText(record_, SetField::Database);
  if (!database.empty() && !FileExistsOrLocked(database)) {
    Refuse("Database does not exist.");
    return false;
  }
  LastSettings.ConfigurationIndex = record_.ConfigurationIndex;
  for (const SettingsPath& path : kSettingsPaths) SetFixedText(LastSettings.*path.target, SetText(record_, path.field));
  const bool opened = receive.LoadFormFromSettings(true);
  view.ShowReceiveSetup();
  if (!opened || !SelectSetConfiguration(receive)) return false;
  view.ShowReceiveSetup();
  return true;
}

bool HardwareSetUpdate::SelectSetConfiguration(ConfigBusReaderCore& receive) {
  const std::string name(FixedText(record_.ConfigurationName));
  if (name.empty() || SetText(record_, SetField::Database).empty()) return true;
  const std::vector<std::string>& listed = receive.Controls().ConfigDBConfigComboBox;
  const int stored = record_.ConfigurationIndex;
  int index = stored;
  if (stored < 0 || stored >= static_cast<int>(listed.size()) || listed[static_cast<std::size_t>(stored)] != name) {
    const auto found = std::find(listed.begin(), listed.end(), name);
    if (found == listed.end()) {
      Refuse("Configuration \"" + name + "\" is not in the database " + SetText(record_, SetField::Database) + ".");
      return false;
    }
    index = static_cast<int>(found - listed.begin());
  }
  if (index != receive.Controls().ConfigDBConfigIndex) receive.ConfigDBConfigComboBoxChange(index);
  return true;
}

bool HardwareSetUpdate::SendFiles(HardwareSetView& view) {
  const MauNicFiles mauNic{SetText(record_, SetField::MauNicRegistry), SetText(record_, SetField::MauEscapeRegistry),
                           SetText(record_, SetField::MauNicAddress)};
  const int loaded = LoadMauNicRegistries(mauNic, [&](MauNicFile file) {
    Mark(file == MauNicFile::EscapeRegistry ? SetField::MauEscapeRegistry : SetField::MauNicRegistry, view);
  });
  if (loaded != 0) return false;
  const std::string address = SetText(record_, SetField::AdapterAddress);
  for (const AdapterFileSlot& slot : kAdapterFileOrder) {
    const std::string file = SetText(record_, slot.field);
    if (PutFileToKestrel(file, address, slot.remoteName) != 0) return false;
    if (!TrimmedText(file).empty()) Mark(slot.field, view);
  }
  return ResetKestrel(address) == 0;
}

void HardwareSetUpdate::Mark(SetField field, HardwareSetView& view) {
  colours_[static_cast<std::size_t>(field)] = IndicatorColour::Lime;
  view.ShowFileColours();
}

}  // namespace cvx
