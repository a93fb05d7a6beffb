/*
 * Reads the bit field definitions of one equipment ID from a workbook and prepares how each
 * field's value is written. LoadDefinitions walks the sheet's rows, ReadDefinition turns a
 * matching row into a definition, and enabled ones are filed by label. A429FieldValue then works
 * out shift, mask, sign bit and number form once, so that its Write has little left to do for each
 * word.
 */
#include "arinc/A429Definitions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/NumberText.h"
#include "engine/Queryutil.h"
#include "engine/TextUtil.h"
#include "engine/ascbd/AscbdFormat.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbText.h"

namespace cvx {

void A429ChannelDefinitions::Clear() {
  for (auto& definitions : byLabel_) definitions.clear();
  count_ = 0;
}

void A429ChannelDefinitions::Add(const A429LabelDefinition& definition) {
  byLabel_[definition.label].push_back(definition);
  ++count_;
}

namespace {

bool IsWorkbookPath(const std::string& path) {
  const std::string extension = FoldCase(path.substr(PathWithoutExtension(path).size()));
  return extension == ".xls" || extension == ".xlsx";
}

bool ParseFieldType(const std::string& text, A429FieldType& type) {
  static constexpr struct {
    const char* name;
    A429FieldType type;
  } kTypes[] = {{"binary", A429FieldType::Binary},
                {"unsigned", A429FieldType::Unsigned},
                {"bcd", A429FieldType::Bcd},
                {"discrete", A429FieldType::Discrete}};
  for (const auto& known : kTypes) {
    if (text == known.name) {
      type = known.type;
      return true;
    }
  }
  return false;
}

template <std::size_t N>
void CopyCsvText(char (&field)[N], const std::string& utf8) {
  // Delimiters are replaced after the conversion to Windows-1252, so a comma or line break that
  // the conversion itself yields is caught too.
  CopyWideToAnsi(field, Utf8ToUtf16(utf8), N);
  ReplaceCsvDelimiters(field, ' ', N);
}

// The definition of a row of the wanted equipment ID; false when its bits are the wrong way round.
bool ReadDefinition(const DbQuery& query, std::uint8_t label, A429LabelDefinition& definition) {
  std::int32_t start = 0;
  std::int32_t stop = 0;
  std::string name;
  std::string units;
  std::string type;
  const bool hasStart = GetQueryFieldInt(query, "BITSTART", start) == 0;
  const bool hasStop = GetQueryFieldInt(query, "BITSTOP", stop) == 0;
  // Equal bits pass, as a field of one bit. False here ends the whole load, even for a row that
  // would not have been enabled.
  if (hasStart && hasStop && stop < start) return false;
  const bool hasName = GetQueryFieldText(query, "PARAMETER_NAME", name) == 0;
  const bool hasUnits = GetQueryFieldText(query, "UNITS", units) == 0;
  const bool hasType = GetQueryFieldLowerText(query, "PARM_TYPE", type) == 0;
  GetQueryFieldDouble(query, "RESOLUTION", definition.resolution);
  definition.label = label;
  definition.startBit = start;
  definition.stopBit = stop;
  CopyCsvText(definition.name, name);
  CopyCsvText(definition.units, units);
  // The resolution is not among the conditions, so a row can be enabled without one.
  definition.enabled = hasStart && hasStop && hasName && hasUnits && hasType && ParseFieldType(type, definition.type);
  return true;
}

}  // namespace

A429DefinitionsLoad LoadDefinitions(const std::string& path, std::uint32_t equipmentId,
                                    A429ChannelDefinitions& definitions) {
  definitions.Clear();
  if (!IsWorkbookPath(path)) return A429DefinitionsLoad::CannotOpen;
  DbConnection connection;
  if (!connection.Open(path)) return A429DefinitionsLoad::CannotOpen;
  DbQuery query(connection);
  if (!query.Open("SELECT * FROM " + QuoteIdentifier("Sheet1$"))) return A429DefinitionsLoad::QueryFailed;
  std::int32_t label = 0;
  for (; !query.Eof(); query.Next()) {
    std::int32_t rowLabel = 0;
    // Read before the equipment ID is tested, so a row of another equipment still passes its label
    // on to the rows below it.
    if (GetQueryFieldOctal(query, "LABEL", rowLabel) == 0) label = rowLabel;
    std::int32_t rowId = 0;
    if (GetQueryFieldHex(query, "EQUIP_ID", rowId) != 0) continue;
    if ((static_cast<std::uint32_t>(rowId) & 0xFFFF) != (equipmentId & 0xFFFF)) continue;
    A429LabelDefinition definition;
    if (!ReadDefinition(query, static_cast<std::uint8_t>(label), definition)) {
      // Definitions already added from earlier rows go too, so a failed load leaves none.
      definitions.Clear();
      return A429DefinitionsLoad::StartAfterStop;
    }
    if (definition.enabled) definitions.Add(definition);
  }
  return A429DefinitionsLoad::Loaded;
}

// Whole resolutions up to 2^31 give an exact product of a 32-bit field in 64 bits.
constexpr double kWholeProductLimit = 2147483648.0;

// The field is the word's bits startBit..stopBit (1-based), cut at bit 32; a start bit of 0 (or below)
// gives 0.
A429FieldValue::A429FieldValue(const A429LabelDefinition& definition)
    : type_(definition.type), resolution_(definition.resolution) {
  // Bits 11 to 29 give a width of 19, a shift of 10, a mask of 0x7FFFF and bit 28, counted from 0,
  // as the sign.
  const int low = std::max(definition.startBit, 1);
  const int high = std::min(definition.stopBit, 32);
  width_ = high >= low ? high - low + 1 : 0;
  // Otherwise the mask and sign bit stay 0 and the field reads as 0, though a discrete field keeps
  // its width.
  if (definition.startBit >= 1 && width_ > 0) {
    shift_ = low - 1;
    // Shifting a 32-bit 1 by 32 is undefined, so the full width has its own mask.
    mask_ = width_ == 32 ? 0xFFFFFFFFu : (1u << width_) - 1;
    if (definition.stopBit <= 32) signBit_ = 1u << (definition.stopBit - 1);
  }
  const bool whole = std::isfinite(resolution_) && resolution_ == std::trunc(resolution_);
  // A resolution of 0 means no scaling: the field is written as it is, not as 0.
  if (whole && resolution_ == 0) {
    number_ = Number::Field;
  } else if (whole && std::fabs(resolution_) < kWholeProductLimit) {
    // A field is below 2^32 in size and the resolution below 2^31, so the product stays under
    // 2^63.
    number_ = Number::WholeProduct;
    wholeResolution_ = static_cast<std::int64_t>(resolution_);
  } else {
    number_ = Number::Fixed;
    // Whole resolutions of 2^31 and more are written without decimals, fractions such as 0.25 with
    // six.
    precision_ = whole ? 0 : 6;
  }
}

// Works the form out anew at each call; a loop over many words should keep one A429FieldValue
// instead.
char* WriteA429FieldValue(char* out, const A429LabelDefinition& definition, std::uint32_t word) {
  return A429FieldValue(definition).Write(out, word);
}

}  // namespace cvx
