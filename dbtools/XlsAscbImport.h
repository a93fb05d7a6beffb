// The "ASCB Excel Import Form" without Qt: an EHM export's sheet "RCTExport" opened read-only through the
// query layer, narrowed by a text filter, and the rows the operator selects put into the channel map in
// place of its entries. Its window binds it to the controls. User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/DbQuery.h"

namespace cvx {

enum class PanelColour { Normal, SkyBlue };

// The sheet's columns the import reads by name; a workbook without one of them is not opened.
extern const std::vector<std::string> kEhmColumns;

// The grid's layout by column position in the sheet.
int EhmColumnWidth(int position);
bool EhmColumnHidden(int position);

// What the window shows besides the grid, by its control names.
struct XlsAscbImportView {
  PanelColour ImportXLSPanel = PanelColour::Normal;
  std::string ImportedParmatersEdit;
  PanelColour FilterPanel = PanelColour::Normal;
  std::string FilterEdit;  // UTF-8, as typed
  bool FunctionCheckBox = false;
  bool NameCheckBox = false;
  bool DescriptionCheckBox = false;
  std::string FilteredRecordCountEdit;
  bool FilteredMessageShown = false;
  std::string SelectedParameterdEdit;
  bool ProgressBarShown = false;
  int ProgressBarMaximum = 0;
  int ProgressBarPosition = 0;
};

class XlsAscbImportLogic {
 public:
  XlsAscbImportLogic() = default;
  XlsAscbImportLogic(const XlsAscbImportLogic&) = delete;
  XlsAscbImportLogic& operator=(const XlsAscbImportLogic&) = delete;

  // Called after every change of the view; rowsChanged when the grid's rows are others now (the layout is
  // applied again and the selection is empty).
  std::function<void(bool rowsChanged)> changed;

  XlsAscbImportView& View() { return view_; }
  const XlsAscbImportView& View() const { return view_; }

  void OnFormShow();
  void OnFormClose();
  void OpenExcelASCBFileButtonClick();
  void ApplyFilterButtonClick();
  void ClearFilterButtonClick();
  void SelectALLClick();
  void ImportSelectedClick();

  bool Connected() const { return query_ != nullptr; }
  const std::string& WorkbookPath() const { return path_; }
  // The shown rows and their cells.
  int RecordCount() const;
  int FieldCount() const;
  std::string FieldName(int column) const;
  std::string CellText(int record, int column);

  // The shown records the grid has selected, in any order; the import takes them in shown order.
  void SetSelectedRecords(std::vector<int> records);
  const std::vector<int>& SelectedRecords() const { return selected_; }
  // The navigator's record.
  int CurrentRecord() const { return current_; }
  void First();
  void Prior();
  void Next();
  void Last();

 private:
  void Disconnect();
  // The shown records changed: their sheet rows found again, the selection and the current record reset.
  void RowsChanged();
  void Changed(bool rowsChanged = false) {
    if (changed) changed(rowsChanged);
  }

  XlsAscbImportView view_;
  std::unique_ptr<DbConnection> connection_;
  std::unique_ptr<DbQuery> query_;
  std::string path_;
  // The sheet row of each shown record, and a digest of each record of the whole sheet to find them by.
  std::vector<int> shownSheetRows_;
  std::vector<std::size_t> sheetDigests_;
  std::vector<int> selected_;
  int current_ = 0;
};

}  // namespace cvx
