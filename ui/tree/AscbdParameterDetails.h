// The texts of the ASCB-D parameter details box (TASCBParamForm), as the right click on a leaf of the
// data-source tree fills them. Qt-free.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "ui/tree/DataSourceTreeActions.h"

namespace cvx {

// The box's fields in the order of its rows.
enum class AscbdDetailsField {
  Name,
  Description,
  DataType,
  Units,
  MinScale,
  MaxScale,
  Size,
  Resolution,
  BusRate,
  FunctionId,
  FunctionInstance,
  FunctionParameterId,
  ApplicationInstanceChannel,
  ParameterSource,
  ParameterPath,
};
inline constexpr std::size_t kAscbdDetailsFields = 15;

// Each row's label and the name of its edit.
struct AscbdDetailsRow {
  std::string_view label;
  std::string_view editName;
};
inline constexpr std::array<AscbdDetailsRow, kAscbdDetailsFields> kAscbdDetailsRows = {{
    {"Name", "ParamName"},
    {"Description", "ParamDesc"},
    {"Data Type", "ParamDataType"},
    {"Units", "ParamUnits"},
    {"Min Scale", "ParamMinScale"},
    {"Max Scale", "ParamMaxScale"},
    {"Size", "ParamSize"},
    {"Resolution", "ParamRes"},
    {"Bus rate", "ParamBusRate"},
    {"Function ID", "ParamFunctionID"},
    {"Function Instance", "ParamFunctionInstance"},
    {"Function Paramater ID", "PFuncPID"},
    {"Application Instance Channel", "ParamAppInstanceChannel"},
    {"Parameter Source", "ParamSource"},
    {"Parameter Path", "ParamPath"},
}};
inline constexpr std::string_view kAscbdDetailsCaption = "[ASCB-D Diz Adazez] ASCB-D Parameter";

// 8-bit Windows-1252 texts, by AscbdDetailsField.
using AscbdParameterDetails = std::array<std::string, kAscbdDetailsFields>;

AscbdParameterDetails DescribeAscbdParameter(const AscbdSelection& selection, std::string_view sourceText);

// "%6.2lf ms   %3.1lf Hz" of a rate in ms and its frequency; 0 Hz for a rate of 0.
std::string BusRateText(double rateMs);

}  // namespace cvx
