// The file update's ten slots and the update sets kept of them in the settings store under "Update": the
// list "SetList" of set names separated by blanks, and a subkey per set (and "Last", the slots of the
// last OK, never listed) holding each slot's path and its "Update" box. Qt-free.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/RegistryStore.h"

namespace cvx {

// The slots in transfer order.
enum class UpdateSlot : int { SysCfg, Mb0, Mb1, Prod0Esc, Prod0Zeb, Prod1Esc, Prod1Zeb, ConsEsc, ConsZeb, NicReg };
inline constexpr std::size_t kUpdateSlotCount = 10;

struct UpdateFileSlot {
  UpdateSlot slot;
  // The slot's controls are <name>Edit, <name>Button and <name>CheckBox, and so are its values in a set.
  const char* name;
  const char* panelLabel;
  // Where the file goes on the adapter.
  const char* remoteName;
  // How the messages name the file.
  const char* messageName;
  // Sending it makes the reset start the adapter's programming sequence.
  bool programming;
  // The "Change" dialog.
  const char* dialogTitle;
  const char* defaultExtension;
  const char* filter;
  const char* initialFileName;
};
extern const std::array<UpdateFileSlot, kUpdateSlotCount> kUpdateFileSlots;
const UpdateFileSlot& SlotInfo(UpdateSlot slot);

// What a slot holds: the local path, and whether its file goes in the next update.
struct SlotEntry {
  std::string path;
  bool update = false;
  bool operator==(const SlotEntry&) const = default;
};
using SlotEntries = std::array<SlotEntry, kUpdateSlotCount>;

inline constexpr const char* kUpdateKey = "Update";
inline constexpr const char* kSetListValue = "SetList";
inline constexpr const char* kLastSetName = "Last";
// A set's name becomes the name of its key, which the registry allows 255 characters.
inline constexpr std::size_t kMaxSetNameLength = 255;
// Sets kept at most: each holds twenty values, and the whole store is read at every start.
inline constexpr std::size_t kMaxUpdateSets = 256;

// The listed set names, trimmed, in order, without any that no set may have, and at most kMaxUpdateSets
// of them; none when the store has no list.
std::vector<std::string> ReadSetList(RegistryStore& store);
bool WriteSetList(RegistryStore& store, const std::vector<std::string>& names);

// Why a typed set name (already trimmed) cannot name a set, as the box says it; nothing for a good name.
std::optional<std::string> SetNameRefusal(const std::string& name);

// All twenty values of the set's subkey, the key made when missing. False when the store refused them.
bool SaveSetToRegistry(RegistryStore& store, const std::string& name, const SlotEntries& slots);
// The set's paths (empty where one is missing) and the boxes whose values exist; a missing set changes
// nothing.
void LoadSetFromRegistry(RegistryStore& store, const std::string& name, SlotEntries& slots);
// The set's subkey gone; true also when there was none.
bool DeleteSetFromRegistry(RegistryStore& store, const std::string& name);

}  // namespace cvx
