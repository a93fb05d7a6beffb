// The receive set-up's settings snapshots: the whole settings record saved under a name in the CONFIG
// folder ("Save Settings") and put back in place of the live one ("Load Saved Settings"). Qt-free;
// user-interface thread.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "engine/LastSettings.h"
#include "rxsetup/ConfigBusReaderCore.h"
#include "ui/MainFormAccess.h"

namespace cvx {

// The name prompt: shown with the label and the proposed name; the path in CONFIG of the name typed, or
// nothing after Cancel.
using SnapshotPathPrompt = std::function<std::optional<std::string>(const std::string& label, const std::string& proposal)>;

// "Save Settings": the dialog's controls stored over a copy of the live record, which is saved whole under
// the name typed ("config_setting_" and the time stamp proposed; ".set" added to a name that does not
// end in "set" in any case, which the load would not list). The live record
// stays as it was; a file that cannot be written is told in a box.
void SaveSettingsClick(ConfigBusReaderCore& core, const SnapshotPathPrompt& askPath);

// "Load Saved Settings": acquisition stopped, a snapshot of CONFIG chosen from the list ("*set"), read
// whole and made safe, then the live record replaced and the dialog's controls loaded from it (the
// database reopened). A file that is not a whole record is told in a box naming it and changes
// nothing. The command port and the status sender are restarted when the snapshot changed their
// settings. Nothing reaches "LastSettings.log" before Config OK.
void LoadSavedSettingsClick(ConfigBusReaderCore& core, MainFormAccess& main, FileListPrompt& files);

// A snapshot file read into record: exactly one record's bytes, every text ending inside its field, the
// configuration index inside the list and the acquisition mode one of the four. False, with why, for a
// file that cannot be read or is of another size; record is then as it was.
bool ReadSettingsSnapshot(const std::string& path, LastSettingsRecord& record, std::string& why);

}  // namespace cvx
