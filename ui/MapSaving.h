// The question about unsaved channel-map edits and the MAP save dialog it leads to.
#pragma once

#include <string>

#include "platform/Dialogs.h"

namespace cvx {

// Writes the channel map to the MAP file at path (which becomes the current one), then its CSV listing,
// ZEB and A/B/C configuration exports; exports that could not be written are named in one box. True when
// the MAP file itself was written (its edits are then safe).
bool SaveMapFileAndExports(const std::string& path);
// The save the close offers; tests put a recorder here.
extern bool (*SaveMapWithExports)(const std::string& path);

// The save dialog for the MAP file now named currentMapFileName (empty: none yet).
FileDialogRequest MapSaveDialogRequest(const std::string& currentMapFileName);

enum class UnsavedMapAnswer {
  Proceed,        // No, or Yes and the map was saved to the chosen path (now the current MAP file)
  SaveCancelled,  // Yes, then the save dialog was cancelled
  Stop,           // Cancel, or Yes and the save failed, so no edit is lost
};
// Asks the question (Yes/No/Cancel, caption "Corvexanth") and on Yes runs the save dialog and the save.
UnsavedMapAnswer AskAboutUnsavedMap(const std::string& question);

// The close's form of the question: true to go on (Proceed), false for anything else.
bool OfferToSaveMapChanges(const std::string& question);

}  // namespace cvx
