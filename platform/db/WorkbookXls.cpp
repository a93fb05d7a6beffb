// .xls workbooks: cell values through libfreexl; the cached results of formula cells, which libfreexl
// leaves empty, from the FORMULA records of the workbook stream, read from the compound file with libgsf.

#include <freexl.h>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/db/BiffFormulas.h"
#include "platform/db/CompoundFile.h"
#include "platform/db/Workbook.h"

namespace cvx {

namespace {

constexpr gsf_off_t kLargestStream = 256 << 20;

struct FreexlCloser {
  void operator()(const void* handle) const { freexl_close(handle); }
};
struct GObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};
template <typename T>
using GOwned = std::unique_ptr<T, GObjectUnref>;

DbStatus Error(const std::string& path, const std::string& reason) {
  return DbStatus::Failure("Cannot read workbook \"" + path + "\": " + reason);
}

std::string FreexlError(int code) {
  switch (code) {
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
      return "it is not an Excel 97-2003 workbook";
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
      return "it holds no workbook stream";
    case FREEXL_BIFF_OBFUSCATED:
      return "it is password-protected";
    case FREEXL_INSUFFICIENT_MEMORY:
      return "not enough memory";
    default:
      return "it is damaged (libfreexl error " + std::to_string(code) + ")";
  }
}

DbValue FreexlValue(const FreeXL_CellValue& cell) {
  switch (cell.type) {
    case FREEXL_CELL_INT:
      return DbValue::Integer(cell.value.int_value);
    case FREEXL_CELL_DOUBLE:
      return CellNumber(cell.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
      return cell.value.text_value != nullptr ? DbValue::Text(cell.value.text_value) : DbValue();
    default:
      return DbValue();
  }
}

DbStatus ReadSheetCells(const std::string& path, const void* handle, unsigned short index, WorkbookSheet& sheet) {
  unsigned int rows = 0;
  unsigned short columns = 0;
  if (freexl_select_active_worksheet(handle, index) != FREEXL_OK ||
      freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK) {
    return Error(path, "sheet \"" + sheet.Name() + "\" cannot be read");
  }
  for (unsigned int row = 0; row < rows; ++row) {
    for (unsigned short column = 0; column < columns; ++column) {
      FreeXL_CellValue cell;
      if (freexl_get_cell_value(handle, row, column, &cell) != FREEXL_OK) {
        return Error(path, "sheet \"" + sheet.Name() + "\" has a damaged cell");
      }
      sheet.SetCell(static_cast<int>(row) + 1, column + 1, {FreexlValue(cell), {}});
    }
  }
  return DbStatus::Success();
}

DbStatus ReadWorkbookStream(const std::string& path, std::vector<std::uint8_t>& bytes) {
  static std::once_flag initialized;
  std::call_once(initialized, [] { gsf_init(); });
  GError* error = nullptr;
  GOwned<GsfInput> input(gsf_input_stdio_new(path.c_str(), &error));
  if (error != nullptr) g_error_free(error);
  if (!input) return Error(path, "it cannot be opened as a compound file");
  GOwned<GsfInfile> infile(gsf_infile_msole_new(input.get(), &error));
  if (error != nullptr) g_error_free(error);
  if (!infile) return Error(path, "it is not a compound file");
  GOwned<GsfInput> stream(gsf_infile_child_by_name(infile.get(), "Workbook"));
  if (!stream) stream.reset(gsf_infile_child_by_name(infile.get(), "Book"));
  if (!stream) return Error(path, "it holds no workbook stream");
  const gsf_off_t size = gsf_input_size(stream.get());
  if (size < 0 || size > kLargestStream) return Error(path, "its workbook stream is too large");
  bytes.resize(static_cast<std::size_t>(size));
  if (size > 0 && gsf_input_read(stream.get(), static_cast<std::size_t>(size), bytes.data()) == nullptr) {
    return Error(path, "its workbook stream cannot be read");
  }
  return DbStatus::Success();
}

DbStatus FillFormulaResults(const std::string& path, Workbook& workbook) {
  std::vector<std::uint8_t> bytes;
  if (auto status = ReadWorkbookStream(path, bytes); !status) return status;
  std::vector<BiffSheetFormulas> formulaSheets;
  if (auto status = ReadBiffFormulaResults(bytes, formulaSheets); !status) return Error(path, status.message);
  for (WorkbookSheet& sheet : workbook.Sheets()) {
    for (const BiffSheetFormulas& formulas : formulaSheets) {
      if (formulas.name != sheet.Name()) continue;
      for (const BiffFormulaResult& result : formulas.results) {
        sheet.SetCell(result.row + 1, result.column + 1, {result.value, {}});
      }
    }
  }
  return DbStatus::Success();
}

// A file that cannot be read here is left to libfreexl, which says why.
DbStatus CheckCompoundContainer(const std::string& path) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  const std::streamoff size = file ? static_cast<std::streamoff>(file.tellg()) : -1;
  if (size < 0) return DbStatus::Success();
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (!file.seekg(0).read(reinterpret_cast<char*>(bytes.data()), size)) return DbStatus::Success();
  if (auto status = CheckCompoundFile(bytes); !status) return Error(path, status.message);
  return DbStatus::Success();
}

}  // namespace

DbStatus ReadXlsWorkbook(const std::string& path, Workbook& workbook) {
  if (auto status = CheckCompoundContainer(path); !status) return status;
  const void* raw = nullptr;
  const int opened = freexl_open(path.c_str(), &raw);
  std::unique_ptr<const void, FreexlCloser> handle(raw);
  if (opened != FREEXL_OK) return Error(path, FreexlError(opened));
  unsigned int sheetCount = 0;
  if (freexl_get_info(raw, FREEXL_BIFF_SHEET_COUNT, &sheetCount) != FREEXL_OK)
    return Error(path, "its sheets cannot be listed");
  for (unsigned int index = 0; index < sheetCount; ++index) {
    const char* name = nullptr;
    if (freexl_get_worksheet_name(raw, static_cast<unsigned short>(index), &name) != FREEXL_OK || name == nullptr) {
      return Error(path, "sheet " + std::to_string(index + 1) + " has no name");
    }
    WorkbookSheet sheet(name);
    if (auto status = ReadSheetCells(path, raw, static_cast<unsigned short>(index), sheet); !status) return status;
    workbook.Sheets().push_back(std::move(sheet));
  }
  return FillFormulaResults(path, workbook);
}

}  // namespace cvx
