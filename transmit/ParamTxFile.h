// Parameter files (".prm"): the rows of a parameter transmit window, one text line per row in use, with
// columns 0, 1, 2, 3, 5, 6, 7 and 8 separated by "; " and CR LF line ends, 8-bit text.
#pragma once

#include <string>
#include <string_view>

#include "transmit/ParamTxGrid.h"

namespace cvx {

// A cell keeps at most this many characters in a file.
inline constexpr std::size_t kParamTxFileCellChars = 255;
// The largest file a load reads: more than the grid's 8,192 rows of longest cells take when saved.
inline constexpr std::size_t kLargestParamTxFile = std::size_t{16} << 20;

// The file's text for the rows in use, in row order. A line break inside a cell is written as a blank,
// so that every row stays one line.
std::string ParamTxFileText(const ParamTxGrid& grid);

// The rows a file's text gives, on a cleared grid. Lines end at LF (a CR before it is dropped) and are
// trimmed; the fields before the first seven ';' are the channel and columns 1, 2, 3, 5, 6 and 7, the
// rest column 8. A line with fewer ';' fills the fields before its last one; with more than seven, the
// extra ones belong to the name. A channel that is not a whole number 0 to 8,191 skips its line.
ParamTxGrid ParseParamTxFile(std::string_view text);

struct ParamTxFileResult {
  bool ok = false;
  std::string error;  // the box's text when not ok
};

// Writes the file whole, replacing an older one only once the new one is complete; else "Unable to save
// parameter file <path>: <reason>".
[[nodiscard]] ParamTxFileResult SaveParameterFile(const std::string& path, const ParamTxGrid& grid);
// Reads the file into loaded; "Unable to open parameter file <path>" when it is not a regular file that
// can be read, with ": larger than 16 MiB, ..." when it is larger than the grid can hold; loaded
// then untouched.
[[nodiscard]] ParamTxFileResult LoadParameterFile(const std::string& path, ParamTxGrid& loaded);

}  // namespace cvx
