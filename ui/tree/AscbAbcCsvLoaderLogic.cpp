/*
 * Runs the load of a definition file from the open dialog to the saved settings. The parse is
 * bracketed by BeginParse and EndParse on the active loader, which report through the changed
 * hook; with no loader alive the file is parsed and stored just the same. The path and the
 * settings are touched only after a parse result above zero.
 */
#include "ui/tree/AscbAbcCsvLoaderLogic.h"

#include "engine/FolderTree.h"
#include "engine/LastSettings.h"
#include "platform/ByteRecord.h"

namespace cvx {

const FileDialogRequest kAbcDefinitionOpenDialog{"Load ASCB ABC Definition File", "", "",
                                                 "CSV Files|*.csv|All Files|*", 1, ".csv"};

namespace {

// The stored path keeps room in its field for a terminator and a few characters more.
constexpr std::size_t kStoredPathCharacters = 249;

AscbAbcCsvLoaderLogic* activeLoader = nullptr;

// The grid with no file loaded.
const AbcDefinition kNoDefinition;

std::optional<std::string> ChooseDefinitionFile() {
  FileDialogRequest request = kAbcDefinitionOpenDialog;
  // The folder is read at each call, so the dialog follows a change of Paths.configFolder.
  request.initialFolder = Paths.configFolder;
  std::optional<std::string> chosen = AppDialogs().OpenFile(request);
  // An empty path counts as a cancel.
  if (chosen && chosen->empty()) chosen.reset();
  return chosen;
}

int ParseUnderProgress(const std::string& path) {
  if (activeLoader != nullptr) activeLoader->BeginParse();
  const int parsed = ParseDefinitionFile(path);
  // Called after a refused file too, since it is what hides the bar and the box.
  if (activeLoader != nullptr) activeLoader->EndParse(parsed > 0);
  return parsed;
}

}  // namespace

AscbAbcCsvLoaderLogic::AscbAbcCsvLoaderLogic() { activeLoader = this; }

AscbAbcCsvLoaderLogic::~AscbAbcCsvLoaderLogic() {
  if (activeLoader == this) activeLoader = nullptr;
}

void AscbAbcCsvLoaderLogic::ShowCurrentDefinition() {
  shown_ = AbcDefinitions.Current();
  Changed();
}

std::string AscbAbcCsvLoaderLogic::CellText(int row, int column) const {
  return AbcGridCellText(shown_ ? *shown_ : kNoDefinition, row, column);
}

void AscbAbcCsvLoaderLogic::LoadCSVButtonClick() { LoadChosenAbcDefinition(); }

// The parse is one step: the bar shows empty while it runs and full once the new file's lines are in.
void AscbAbcCsvLoaderLogic::BeginParse() {
  progress_ = {true, 0, 0};
  Changed();
}

void AscbAbcCsvLoaderLogic::EndParse(bool loaded) {
  // A loaded file of 120 lines reports {true, 120, 120} first, then the cleared progress; a
  // refused file reports only the latter.
  if (const std::shared_ptr<const AbcDefinition> current = AbcDefinitions.Current(); loaded && current) {
    const auto lines = static_cast<int>(current->lineCount);
    progress_ = {true, lines, lines};
    Changed();
  }
  progress_ = {};
  // Its call of Changed also reports the progress cleared just before.
  ShowCurrentDefinition();
}

void AscbAbcCsvLoaderLogic::Changed() {
  if (changed_) changed_();
}

std::optional<std::string> LoadChosenAbcDefinition() {
  std::optional<std::string> chosen = ChooseDefinitionFile();
  if (!chosen || ParseUnderProgress(*chosen) <= 0) return std::nullopt;
  // A path of 260 characters is stored as its first 249, while the caller gets it whole.
  SetFixedText(LastSettings.AbcDefinitionPath, std::string_view(*chosen).substr(0, kStoredPathCharacters));
  SaveLastSettings();
  return chosen;
}

}  // namespace cvx
