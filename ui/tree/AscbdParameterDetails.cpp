/*
 * Turns a selected ASCB-D leaf into the texts of the details box, one for each AscbdDetailsField.
 * Numbers are formatted here, and the fixed-size text fields are read through FixedText.
 */
#include "ui/tree/AscbdParameterDetails.h"

#include "engine/FormatText.h"
#include "engine/channels/AscbdEntry.h"
#include "platform/ByteRecord.h"

namespace cvx {

std::string BusRateText(double rateMs) {
  // The frequency is 1000 divided by the period: 25 ms gives " 25.00 ms   40.0 Hz". The test for 0
  // avoids a division by zero.
  return FormatText("%6.2lf ms   %3.1lf Hz", rateMs, rateMs != 0 ? 1000.0 / rateMs : 0.0);
}

AscbdParameterDetails DescribeAscbdParameter(const AscbdSelection& selection, std::string_view sourceText) {
  const DataSourceParameter& p = selection.parameter;
  const std::string_view datatype = FixedText(p.Datatype);
  // The data type decides only the unit written after Size; the number itself is not converted.
  const bool sizeInBytes = AscbdSizeCountsBytes(datatype);
  AscbdParameterDetails texts;
  // Texts are placed by enum value, so the order of the calls does not matter, but a new field
  // needs its own call or its row stays empty.
  auto set = [&texts](AscbdDetailsField field, std::string text) {
    texts[static_cast<std::size_t>(field)] = std::move(text);
  };
  using F = AscbdDetailsField;
  set(F::Name, selection.leafText);
  set(F::Description, std::string(FixedText(p.Description)));
  set(F::Size, FormatText(sizeInBytes ? "%d-Bytes" : "%d-Bits", p.Size));
  set(F::DataType, std::string(datatype));
  set(F::Units, std::string(FixedText(p.Units)));
  set(F::MinScale, FormatText("%lf", p.MinScale));
  set(F::MaxScale, FormatText("%lf", p.MaxScale));
  set(F::Resolution, FormatText("%lf", p.Resolution));
  set(F::BusRate, BusRateText(p.BusRate));
  set(F::FunctionParameterId, FormatText("%d", p.FunctionParameterId));
  set(F::FunctionId, FormatText("%d", selection.functionId));
  set(F::ApplicationInstanceChannel, FormatText("%d", selection.application.Channel));
  set(F::FunctionInstance, FormatText("%d", selection.application.Instance));
  set(F::ParameterPath, selection.path);
  set(F::ParameterSource, std::string(sourceText));
  return texts;
}

}  // namespace cvx
