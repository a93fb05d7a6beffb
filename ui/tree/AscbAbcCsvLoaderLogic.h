// What the ASCB-A/B/C definition loader window does apart from its widgets: the grid's texts of the
// definition it shows, its progress bar and "Working" box, and the one load of a definition file the
// operator chooses, which its button and the receive set-up's "Load / Change" both run. Qt-free;
// user-interface thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/abc/AbcDefinition.h"
#include "platform/Dialogs.h"

namespace cvx {

inline constexpr std::string_view kAbcLoaderCaption = "ASCB  Version ABC CSV loader";
inline constexpr std::string_view kAbcLoadButtonCaption = "Load ASCB ABC Definition File";
inline constexpr std::string_view kAbcWorkingText = "Working ... Please Wait";

// The open dialog of a definition file, shown on the configuration folder.
extern const FileDialogRequest kAbcDefinitionOpenDialog;

// The bar runs 0..maximum; it and the "Working" box show only while a file is parsed.
struct AbcLoaderProgress {
  bool visible = false;
  int maximum = 0;
  int position = 0;

  bool operator==(const AbcLoaderProgress&) const = default;
};

class AscbAbcCsvLoaderLogic {
 public:
  // The newest one made is the loader a load shows its progress and its definition in.
  AscbAbcCsvLoaderLogic();
  ~AscbAbcCsvLoaderLogic();
  AscbAbcCsvLoaderLogic(const AscbAbcCsvLoaderLogic&) = delete;
  AscbAbcCsvLoaderLogic& operator=(const AscbAbcCsvLoaderLogic&) = delete;

  // Called after each change of the progress or of the definition shown, at once, so that a window can
  // paint it before the load goes on.
  void SetChangedHook(std::function<void()> changed) { changed_ = std::move(changed); }

  // The grid takes the definition in use (each showing; a load does it itself).
  void ShowCurrentDefinition();
  // Null while none is loaded: the grid shows its titles and blanks.
  const std::shared_ptr<const AbcDefinition>& Shown() const { return shown_; }
  // The grid's cell, row 0 the titles.
  std::string CellText(int row, int column) const;
  const AbcLoaderProgress& Progress() const { return progress_; }

  // "Load ASCB ABC Definition File".
  void LoadCSVButtonClick();

  // The steps of a parse, as LoadChosenAbcDefinition drives them; loaded when the file is now in use.
  void BeginParse();
  void EndParse(bool loaded);

 private:
  void Changed();

  std::shared_ptr<const AbcDefinition> shown_;
  AbcLoaderProgress progress_;
  std::function<void()> changed_;
};

// The one load of a definition the operator chooses: the open dialog; on a choice the file parsed
// (ParseDefinitionFile) under the loader's progress, the loader's grid showing the definition then in
// use; once the file is in use, its path stored in AbcDefinitionPath (at most 249 characters) and the
// settings saved. The path once it is in use; nothing after a cancel or a refused file (which has said
// why), the definition in use, its path and the settings staying as they were.
std::optional<std::string> LoadChosenAbcDefinition();

}  // namespace cvx
