// What the ZEB configuration verifier compares and writes, without files or threads: the database row of a
// parameter, the type and size rules, the name rule that lets a map the system built itself pass, and
// the exact texts of the text report and the CSV report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/channels/MapExports.h"

namespace cvx {

// One row of the verifier's query. Texts are Windows-1252, cut one short of their field.
struct DbParameterRecord {
  std::int32_t Function_id = 0;
  std::int32_t Instance = 0;
  std::int32_t Channel = 0;
  std::int32_t FunctionParameterId = 0;
  std::int32_t Size = 0;  // as the database gives it
  double BusRate = 0;
  std::int32_t SizeInWords = 0;
  std::int32_t TypeCode = 0;
  std::int32_t Rate = 0;  // BusRate truncated
  char Name[64] = {};
  char Description[100] = {};
  char Datatype[50] = {};  // lower case
  char Units[50] = {};
};

// The reports beside the configuration file: the text report is its name with the extension ".rpt" in
// place of its own ("_report" before the extension when that would be the configuration file itself),
// the CSV report the text report's name with ".csv" added.
struct VerifierReportPaths {
  std::string text;
  std::string csv;
};
VerifierReportPaths ReportPathsFor(const std::string& cfgPath);

// The type code of a lower-cased database data type: float 1, binary 2, int 3, text 4, uint 5, the three
// status types 6, enum 7, bitfield 8, anything else 7.
std::int32_t DbTypeCode(std::string_view lowerDatatype);
// "Float", "Binary", "Int", "Text", "Unsigned Int", "Status", "Enumerated", else "Unknown".
std::string_view VerifierTypeText(std::int32_t code);

// Records that are not ASCB-D parameters: ARINC-429 (Ptype 100 to 106) and those with a negative key
// (ARINC-429, analog, ARINC-717). They are left out of the check.
bool IsCheckedRecord(const ZebCfgRecord& record);

// The database name part of a record's name: what follows a leading "<n>, <n>, <n>, <n> : " (the imports)
// or "<n>, " (the tree's add); the whole name when it has neither.
std::string_view NamePart(std::string_view cfgName);
// True when the first 47 characters of the name part and the database name agree, or, for a record
// whose name filled the channel map's 49-character field, when every character its name part kept agrees.
bool NamesAgree(std::string_view cfgName, std::string_view dbName);

// The run's figures that both report heads give.
struct VerifierReportHead {
  std::string timeText;  // the run log's 24-character time
  std::string cfgPath;
  std::int32_t records = 0;
  std::string databasePath;
  std::string configurationName;
  std::uint32_t rows = 0;
};
std::string TextReportHead(const VerifierReportHead& head);
std::string CsvReportHead(const VerifierReportHead& head);

// A record's lines of both reports (empty when it agrees with its row) and its discrepancies: one for a
// record without a row, else one per difference in the order type, rate, size, name.
struct RecordReportLines {
  std::string text;
  std::string csv;
  std::uint32_t discrepancies = 0;
};
RecordReportLines CheckRecord(const ZebCfgRecord& record, const DbParameterRecord* row);

// The closing texts, written only when no discrepancy was found.
extern const std::string_view kTextReportClose;
extern const std::string_view kCsvReportClose;

}  // namespace cvx
