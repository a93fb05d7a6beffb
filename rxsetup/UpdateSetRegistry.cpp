#include "rxsetup/UpdateSetRegistry.h"

#include <algorithm>

#include "engine/TextUtil.h"

namespace cvx {

namespace {

constexpr const char* kSystemFilter = "System Configuration Files|*.cfg|All Files|*";
constexpr const char* kSoftwareFilter = "Software Update Files|*.srd|All Files|*";
constexpr const char* kRegistryFilter = "ESCAPE Registry Files|*.*reg|All Files|*";
constexpr const char* kZebFilter = "ZEB Configuration Files|*.cfg|All Files|*";

std::string SetKey(const std::string& name) { return std::string(kUpdateKey) + '\\' + name; }

}  // namespace

const std::array<UpdateFileSlot, kUpdateSlotCount> kUpdateFileSlots{{
    {UpdateSlot::SysCfg, "SysCfg", "System Configuration File", "system.cfg", "System Configuration", false,
     "Select Kestrel-10 System Configuration File", "*.cfg", kSystemFilter, "system.cfg"},
    {UpdateSlot::Mb0, "Mb0", "MB0 Software Update File", "mb0.srd", "MB0 Software Update", true,
     "Select Kestrel-10 MB0 Software Update File", "*.srd", kSoftwareFilter, "mb0.srd"},
    {UpdateSlot::Mb1, "Mb1", "MB1 Software Update File", "mb1.srd", "MB1 Software Update", true,
     "Select Kestrel-10 MB1 Software Update File", "*.srd", kSoftwareFilter, "mb1.srd"},
    {UpdateSlot::Prod0Esc, "Prod0Esc", "ASCB Bus 0 Produce ESCAPE Registry", "esc_tx0.reg",
     "ASCB 0 Produce ESCAPE Registry", true, "Select ASCB Bus 0 Produce ESCAPE Registry File", "*.le_reg",
     kRegistryFilter, "Escape.le_reg"},
    {UpdateSlot::Prod0Zeb, "Prod0Zeb", "ASCB Bus 0 Produce ZEB Configuration File", "zeb_tx0.cfg",
     "ASCB 0 Produce ZEB Configuration", false, "Select ASCB Bus 0 Produce ZEB Configuration File", "*.cfg",
     kZebFilter, ""},
    {UpdateSlot::Prod1Esc, "Prod1Esc", "ASCB Bus 1 Produce ESCAPE Registry", "esc_tx1.reg",
     "ASCB 1 Produce ESCAPE Registry", true, "Select ASCB Bus 1 Produce ESCAPE Registry File", "*.le_reg",
     kRegistryFilter, "Escape.le_reg"},
    {UpdateSlot::Prod1Zeb, "Prod1Zeb", "ASCB Bus 1 Produce ZEB Configuration File", "zeb_tx1.cfg",
     "ASCB 1 Produce ZEB Configuration", false, "Select ASCB Bus 1 Produce ZEB Configuration File", "*.cfg",
     kZebFilter, ""},
    {UpdateSlot::ConsEsc, "ConsEsc", "Consume ESCAPE Registry", "escape.reg", "Consume ESCAPE Registry", true,
     "Select Consume ESCAPE Registry File", "*.le_reg", kRegistryFilter, "Escape.le_reg"},
    {UpdateSlot::ConsZeb, "ConsZeb", "Consume ZEB Configuration File", "zeb.cfg", "Consume ZEB Configuration", false,
     "Select Consume ZEB Configuration File", "*.cfg", kZebFilter, ""},
    {UpdateSlot::NicReg, "NicReg", "NIC Registry File", "nic.reg", "NIC Registry", true, "Select NIC Registry File",
     "*.le_reg", kRegistryFilter, "nic.le_reg"},
}};

const UpdateFileSlot& SlotInfo(UpdateSlot slot) { return kUpdateFileSlots[static_cast<std::size_t>(slot)]; }

std::vector<std::string> ReadSetList(RegistryStore& store) {
  const std::string list = store.ReadString(kUpdateKey, kSetListValue).value_or("");
  std::vector<std::string> names;
  std::size_t at = 0;
  while (names.size() < kMaxUpdateSets && (at = list.find_first_not_of(' ', at)) != std::string::npos) {
    const std::size_t end = std::min(list.find(' ', at), list.size());
    const std::string_view name = TrimmedText(std::string_view(list).substr(at, end - at));
    // A name no set can have (an old list's "Last", say) is left out.
    if (!SetNameRefusal(std::string(name))) names.emplace_back(name);
    at = end;
  }
  return names;
}

bool WriteSetList(RegistryStore& store, const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : " ") + name;
  return store.WriteString(kUpdateKey, kSetListValue, list);
}

std::optional<std::string> SetNameRefusal(const std::string& name) {
  if (name.find(' ') != std::string::npos) return "No spaces allowed in set name";
  if (name.empty()) return "No set name given";
  if (name.size() > kMaxSetNameLength) {
    return "A set name has at most " + std::to_string(kMaxSetNameLength) + " characters";
  }
  // The settings store would take either as a separator of its keys.
  if (name.find_first_of("/\\") != std::string::npos) return "No '/' or '\\' allowed in set name";
  if (name == kLastSetName) return "The set name Last is kept for the last update";
  return std::nullopt;
}

bool SaveSetToRegistry(RegistryStore& store, const std::string& name, const SlotEntries& slots) {
  const std::string key = SetKey(name);
  bool written = true;
  for (const UpdateFileSlot& info : kUpdateFileSlots) {
    const SlotEntry& entry = slots[static_cast<std::size_t>(info.slot)];
    written = store.WriteString(key, std::string(info.name) + "Edit", entry.path) && written;
    written = store.WriteString(key, std::string(info.name) + "CheckBox", entry.update ? "1" : "0") && written;
  }
  return written;
}

void LoadSetFromRegistry(RegistryStore& store, const std::string& name, SlotEntries& slots) {
  const std::string key = SetKey(name);
  if (!store.KeyExists(key)) return;
  for (const UpdateFileSlot& info : kUpdateFileSlots) {
    SlotEntry& entry = slots[static_cast<std::size_t>(info.slot)];
    entry.path = store.ReadString(key, std::string(info.name) + "Edit").value_or("");
    const std::string box = std::string(info.name) + "CheckBox";
    if (store.ReadString(key, box)) entry.update = store.ReadUint(key, box, 0) != 0;
  }
}

bool DeleteSetFromRegistry(RegistryStore& store, const std::string& name) { return store.DeleteKey(SetKey(name)); }

}  // namespace cvx
