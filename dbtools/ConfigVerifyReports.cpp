#include "dbtools/ConfigVerifyReports.h"

#include <cctype>
#include <cstring>

#include "engine/FormatText.h"
#include "platform/ByteRecord.h"

namespace cvx {

namespace {

// Significant characters of a name, as the report's title line says.
constexpr std::size_t kSignificantNameCharacters = 47;
// A channel-map name holds at most this many characters; a record name this long may have been cut.
constexpr std::size_t kMapNameCharacters = 49;

const std::string kRule(177, '_');
const std::string kTitleLines =
    "Parameter Name (47 significant characters from .CFG file)          ZEB   FUNC   INST   CHAN   PARAM     TYPE"
    "                  RATE  PARAM       Discrepency\r\n"
    "Format n, Name where n = Escape instance                           CHAN   ID                   ID          "
    "                    ms   SIZE        DATA\r\n";

// Moves past "<optional minus><digits>" and the literal that follows; false when either is missing.
bool SkipNumberThen(std::string_view text, std::size_t& at, std::string_view literal) {
  std::size_t pos = at;
  if (pos < text.size() && text[pos] == '-') ++pos;
  const std::size_t digits = pos;
  while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) ++pos;
  if (pos == digits || text.substr(pos, literal.size()) != literal) return false;
  at = pos + literal.size();
  return true;
}

std::string Text(std::string_view view) { return std::string(view); }

// The part of a record line both reports share after the name: the differences, in their order.
struct Differences {
  std::string text;
  std::uint32_t count = 0;
};

Differences DifferencesOf(const ZebCfgRecord& record, const DbParameterRecord& row) {
  Differences found;
  if (row.TypeCode != record.Ptype) {
    found.text += FormatText("Types Differ: %d  %-15s  ", row.TypeCode, Text(VerifierTypeText(row.TypeCode)).c_str());
    ++found.count;
  }
  if (row.Rate != record.PRate) {
    found.text += FormatText("Rates Differ: Database Rate: %d  ", row.Rate);
    ++found.count;
  }
  if (row.SizeInWords != record.DPSIZE) {
    found.text += FormatText("Sizes Differ: Database Size: %d  ", row.SizeInWords);
    ++found.count;
  }
  if (!NamesAgree(FixedText(record.Name), FixedText(row.Name))) {
    found.text += FormatText("Names Differ: Database Name: %-65s  ", Text(FixedText(row.Name)).c_str());
    ++found.count;
  }
  return found;
}

std::string TextRecordStart(const ZebCfgRecord& r) {
  return FormatText("%-65.64s  %-6d %-6d %-6d %-6d %-6d    %-5d %-15s %-6d %-6d    ", Text(FixedText(r.Name)).c_str(),
                    r.DPADR >> 3, r.Func, r.Inst, r.Chan, r.Param, r.Ptype, Text(VerifierTypeText(r.Ptype)).c_str(),
                    r.PRate, r.DPSIZE);
}

std::string CsvRecordStart(const ZebCfgRecord& r) {
  return FormatText("%-65.64s,%-6d,", Text(NamePart(FixedText(r.Name))).c_str(), r.DPADR >> 3);
}

}  // namespace

const std::string_view kTextReportClose =
    "\r\n\nNO Differences Detected, CFG file is still valid for this load.\r\n\n\n\nEND OF REPORT\r\n\n";
const std::string_view kCsvReportClose = "\nNO Differences Detected - CFG file is still valid for this load.\nEND OF REPORT";

VerifierReportPaths ReportPathsFor(const std::string& cfgPath) {
  const std::size_t slash = cfgPath.find_last_of('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = cfgPath.find_last_of('.');
  const std::string stem = (dot == std::string::npos || dot < nameStart) ? cfgPath : cfgPath.substr(0, dot);
  auto report = [&](const char* extension) {
    const std::string path = stem + extension;
    return path == cfgPath ? stem + "_report" + extension : path;
  };
  const std::string text = report(".rpt");
  // "<name>.csv" is the MAP's own listing when the configuration came with a MAP.
  return {text, text + ".csv"};
}

std::int32_t DbTypeCode(std::string_view lowerDatatype) {
  struct Code {
    std::string_view text;
    std::int32_t code;
  };
  static constexpr Code kCodes[] = {{"float", 1},      {"binary", 2},         {"int", 3},
                                    {"text", 4},       {"uint", 5},           {"flagstatus", 6},
                                    {"discretestatus", 6}, {"numericstatus", 6}, {"enum", 7},
                                    {"bitfield", 8}};
  for (const Code& c : kCodes) {
    if (c.text == lowerDatatype) return c.code;
  }
  return 7;
}

std::string_view VerifierTypeText(std::int32_t code) {
  static constexpr std::string_view kTexts[] = {"Float", "Binary", "Int", "Text", "Unsigned Int", "Status", "Enumerated"};
  return (code >= 1 && code <= 7) ? kTexts[code - 1] : "Unknown";
}

bool IsCheckedRecord(const ZebCfgRecord& record) {
  if (record.Ptype >= 100 && record.Ptype <= 106) return false;
  return record.Func >= 0 && record.Inst >= 0 && record.Chan >= 0 && record.Param >= 0;
}

std::string_view NamePart(std::string_view cfgName) {
  std::size_t at = 0;
  if (SkipNumberThen(cfgName, at, ", ") && SkipNumberThen(cfgName, at, ", ") && SkipNumberThen(cfgName, at, ", ") &&
      SkipNumberThen(cfgName, at, " : ")) {
    return cfgName.substr(at);
  }
  at = 0;
  if (SkipNumberThen(cfgName, at, ", ")) return cfgName.substr(at);
  return cfgName;
}

bool NamesAgree(std::string_view cfgName, std::string_view dbName) {
  const std::string_view part = NamePart(cfgName);
  if (part.substr(0, kSignificantNameCharacters) == dbName.substr(0, kSignificantNameCharacters)) return true;
  return cfgName.size() >= kMapNameCharacters && part.size() < kSignificantNameCharacters &&
         dbName.substr(0, part.size()) == part;
}

std::string TextReportHead(const VerifierReportHead& h) {
  return "\r\n\nNVB Configuration File Checker Report           Generated: " + FormatText("%-25s", h.timeText.c_str()) +
         FormatText("\r\n\n\nZEB Configuration File: %s\r\n", h.cfgPath.c_str()) +
         FormatText("Read %d ZEB Configuration records\r\n", h.records) +
         FormatText("\nESCAPE %s\r\n", h.databasePath.c_str()) +
         FormatText("Selected ESCAPE Configuration: %s\r\n", h.configurationName.c_str()) +
         FormatText("Queried %u Unique ESCAPE Configuration Parameters\r\n", h.rows) + "\n\nDiscrepency List\r\n" + kRule +
         "\r\n" + kTitleLines + kRule + "\r\n";
}

std::string CsvReportHead(const VerifierReportHead& h) {
  return "NVB Configuration File Checker CSV Report Generated: " + FormatText("%-25s\n", h.timeText.c_str()) +
         FormatText("ZEB Configuration File: %s\n", h.cfgPath.c_str()) +
         FormatText("Read %d ZEB Configuration records\n", h.records) +
         FormatText("ESCAPE %s\n", h.databasePath.c_str()) +
         FormatText("Selected ESCAPE Configuration: %s\n", h.configurationName.c_str()) +
         FormatText("Queried %u Unique ESCAPE Configuration Parameters\n", h.rows) +
         " \nZEB .CFG PARAMETER NAME, ZEB CHAN, DISCREPENCY DATA\n";
}

RecordReportLines CheckRecord(const ZebCfgRecord& record, const DbParameterRecord* row) {
  RecordReportLines lines;
  if (row == nullptr) {
    lines.text = TextRecordStart(record) + "Not Found in Database\r\n";
    lines.csv = CsvRecordStart(record) + " Not Found in Database\n";
    lines.discrepancies = 1;
    return lines;
  }
  const Differences found = DifferencesOf(record, *row);
  if (found.count == 0) return lines;
  lines.text = TextRecordStart(record) + found.text + "\r\n";
  lines.csv = CsvRecordStart(record) + found.text + "\n";
  lines.discrepancies = found.count;
  return lines;
}

}  // namespace cvx
