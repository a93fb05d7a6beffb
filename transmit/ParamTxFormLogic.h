// What a parameter transmit window does apart from its widgets: its grid, the transmission it starts and
// stops, the files it loads, saves and imports, the edits that reach a running transmission, the search
// and the display refresh. A step that fails returns the text of its box, which the window shows
// (caption "Corvexanth", error icon); an empty text means it went through.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Dialogs.h"
#include "transmit/ASCBParamTxThread.h"
#include "transmit/ParamTxGrid.h"

namespace cvx {

inline constexpr std::string_view kParamTxCaption = "Corvexanth";

// The open and save dialogs of parameter files, and the open dialogs of the two imports.
FileDialogRequest ParameterFileRequest();
FileDialogRequest ZebImportRequest();
FileDialogRequest MapImportRequest();

class ParamTxFormLogic {
 public:
  // The transmission, while one runs, ends with the logic.
  ParamTxFormLogic() = default;
  ParamTxFormLogic(const ParamTxFormLogic&) = delete;
  ParamTxFormLogic& operator=(const ParamTxFormLogic&) = delete;

  const ParamTxGrid& Grid() const { return grid_; }
  bool Running() const { return thread_ != nullptr; }
  // Null while idle.
  const ASCBParamTxThread* Thread() const { return thread_.get(); }

  // This machine, then every live adapter with its address.
  std::vector<std::string> FillDestinationList() const;

  // Ends a transmission left from before; then the base port, the destination (chosenItem -1 for a
  // typed text) and every row in use are checked, and a transmission of those rows starts.
  [[nodiscard]] std::string StartButtonClick(std::string_view portText, std::string_view destinationText,
                                             int chosenItem);
  void StopButtonClick();

  // Each replaces the grid only once the whole file has been read and checked, and a failure leaves
  // every row as it was.
  [[nodiscard]] std::string LoadParameterFile(const std::string& path);
  [[nodiscard]] std::string SaveParameterFile(const std::string& path) const;
  [[nodiscard]] std::string ImportZebConfigFile(const std::string& path);
  [[nodiscard]] std::string ImportMapFile(const std::string& path);
  // "Cannot import while running", or empty when an import may start.
  [[nodiscard]] std::string ImportRefusal() const;
  // "Cannot clear while running", or the grid cleared.
  [[nodiscard]] std::string ClearButtonClick();

  // Column 0 and "Current Value" never, "Type" not while running, the others always.
  bool IsCellEditable(int row, int column) const;
  // A typed cell. While running, an edit of Min, Max, Change per Second, Status or TBB Data is
  // remembered until the operator leaves the cell.
  void ChannelGridSetEditText(int row, int column, std::string text);
  // A pick from a list over the cell (the empty item clears it); a status reaches a running
  // transmission at once.
  [[nodiscard]] std::string StatusComboBoxChange(int row, std::string text);
  void TypeComboBoxChange(int row, std::string text);
  // Leaving the cell, Enter or leaving the grid: the remembered row reaches the transmission, which
  // keeps its values when the row does not read; the row is forgotten either way.
  [[nodiscard]] std::string PushRememberedRow();
  int RememberedRow() const { return rememberedRow_; }

  // The row Go To Next scrolls to the top, or 0 to leave the grid as it is.
  int NextButtonClick(std::string_view matchText, bool searchChannel, bool searchName, int topRow) const;
  // Hides or shows the empty rows, the remembered row pushed first so that its edit reaches its channel.
  [[nodiscard]] std::string HideEmptyCheckBoxClick(bool hide);

  // The display refresh: "Current Value" of the rows from topRow - visibleRows (row 1 at least) to
  // topRow + 2 x visibleRows (the last row at most), the range returned; nothing while idle.
  struct RowRange {
    int first = 0;
    int last = -1;
    bool Empty() const { return last < first; }
  };
  RowRange UpdateCurrentValues(int topRow, int visibleRows);
  // The send count as DgramCntEdit shows it.
  std::string DatagramCountText() const;

 private:
  [[nodiscard]] std::string ApplyRowChange(int row);

  ParamTxGrid grid_;
  std::unique_ptr<ASCBParamTxThread> thread_;
  int rememberedRow_ = -1;
};

}  // namespace cvx
