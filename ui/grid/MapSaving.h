// The MAP file dialogs, the save-as in either layout with its exports, and the question about unsaved
// channel-map edits that leads to it.
#pragma once

#include <string>

#include "engine/channels/MapFile.h"
#include "platform/Dialogs.h"

namespace cvx {

// Writes the channel map to the MAP file at path (which becomes the current one) in the layout, then its
// CSV listing, ZEB and A/B/C configuration exports; exports that could not be written are named in one
// box. True when the MAP file itself was written (its edits are then safe).
bool SaveMapFileAndExports(const std::string& path, MapLayout layout = MapLayout::Current);
// The save in the current layout that Save As and the questions about unsaved edits run; tests put a
// recorder here.
extern bool (*SaveMapWithExports)(const std::string& path);

// The dialogs for the MAP file now named currentMapFileName (empty: none yet), in its folder (CONFIG
// without one). Save proposes its name with the extension ".map"; open ("Load Map") lists MAP files.
FileDialogRequest MapSaveDialogRequest(const std::string& currentMapFileName);
FileDialogRequest MapOpenDialogRequest(const std::string& currentMapFileName);

enum class MapSaveOutcome { Saved, Cancelled, Failed };
// The save dialog, then with the hourglass the save at the chosen path, which becomes CurrentMapFileName.
MapSaveOutcome SaveMapAs(MapLayout layout);

enum class UnsavedMapAnswer {
  Proceed,        // No, or Yes and the map was saved to the chosen path (now the current MAP file)
  SaveCancelled,  // Yes, then the save dialog was cancelled
  Stop,           // Cancel, or Yes and the save failed, so no edit is lost
};
// Asks the question (Yes/No/Cancel, caption "Corvexanth") and on Yes saves as, in the current layout.
UnsavedMapAnswer AskAboutUnsavedMap(const std::string& question);

// The close's form of the question: true to go on (Proceed), false for anything else.
bool OfferToSaveMapChanges(const std::string& question);

}  // namespace cvx
