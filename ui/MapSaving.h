// The question about unsaved channel-map edits and the MAP save dialog it leads to.
#pragma once

#include <string>

#include "platform/Dialogs.h"

namespace cvx {

// Writes the channel map to the MAP file at path, then its CSV listing, ZEB and A/B/C configuration
// exports; true when the MAP file itself was written (its edits are then safe). Tests put a recorder here.
extern bool (*SaveMapWithExports)(const std::string& path);

// The save dialog for the MAP file now named currentMapFileName (empty: none yet).
FileDialogRequest MapSaveDialogRequest(const std::string& currentMapFileName);

// Asks the question (Yes/No/Cancel, caption "Corvexanth"). True to go on: No, or Yes and the map was
// saved to the chosen path (which becomes the current MAP file). False to stop: Cancel, a cancelled save
// dialog, or a save that failed, so no edit is lost.
bool OfferToSaveMapChanges(const std::string& question);

}  // namespace cvx
