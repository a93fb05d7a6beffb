#include "dbtools/ConfigVerifyThread.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "engine/FolderTree.h"
#include "engine/FormatText.h"
#include "engine/Queryutil.h"
#include "engine/RunLog.h"
#include "engine/channels/AscbdEntry.h"
#include "platform/ByteRecord.h"
#include "platform/RegularFile.h"
#include "platform/db/DbQuery.h"

namespace cvx {

const std::string kConfigVerifyQuery =
    "SELECT DISTINCT * FROM ApplicationInstance INNER JOIN ((ConfiguredParameterGroup INNER JOIN "
    "ScheduledParameterGroup ON ConfiguredParameterGroup.id = ScheduledParameterGroup.ConfiguredParameterGroup_id) "
    "INNER JOIN ScheduledParameterGroupMembers ON ConfiguredParameterGroup.id = "
    "ScheduledParameterGroupMembers.ConfiguredParameterGroup_id) ON ApplicationInstance.id = "
    "ScheduledParameterGroup.ApplicationInstance_id WHERE ConfiguredParameterGroup.Configuration_id = :cfg_id ORDER BY "
    "ScheduledParameterGroupMembers.Name;";

namespace {

constexpr std::chrono::milliseconds kPublishInterval{50};

// The four keys of a record or a row, for finding a record's first row.
struct ParameterKeys {
  std::int32_t func, inst, chan, param;
  bool operator==(const ParameterKeys&) const = default;
};

struct ParameterKeysHash {
  std::size_t operator()(const ParameterKeys& k) const {
    std::uint64_t h = static_cast<std::uint32_t>(k.func);
    h = h * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint32_t>(k.inst);
    h = h * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint32_t>(k.chan);
    h = h * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint32_t>(k.param);
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

std::string LogTime() { return LogTimeNow().text; }

// A report written in binary mode, every write checked. It goes to a regular file, made or overwritten,
// or to a FIFO that a program reads; a FIFO that none reads, a device or a folder is refused at once.
class ReportFile {
 public:
  explicit ReportFile(std::string path) : path_(std::move(path)) {}
  ~ReportFile() {
    if (file_ != nullptr) std::fclose(file_);
  }
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;

  bool Create() {
    int error = 0;
    // A new report replaces the old one.
    file_ = OpenOutputStream(path_, OutputStart::Emptied, error);
    if (file_ == nullptr) {
      error_ = OpenErrorText(error);
      return false;
    }
    struct stat info {};
    if (::fstat(::fileno(file_), &info) != 0) {
      error_ = std::strerror(errno);
      std::fclose(file_);
      file_ = nullptr;
      return false;
    }
    regular_ = S_ISREG(info.st_mode);
    return true;
  }
  bool Write(std::string_view text) {
    if (text.empty() || std::fwrite(text.data(), 1, text.size(), file_) == text.size()) return true;
    error_ = std::strerror(errno);
    return false;
  }
  bool Close() {
    const bool closed = std::fclose(file_) == 0;
    if (!closed) error_ = std::strerror(errno);
    file_ = nullptr;
    return closed;
  }
  // Removes the report this opened when it is a regular file; a FIFO, and whatever it could not open, stay.
  void Remove() {
    if (file_ == nullptr) return;
    std::fclose(file_);
    file_ = nullptr;
    if (regular_) std::remove(path_.c_str());
  }
  const std::string& Path() const { return path_; }
  const std::string& Error() const { return error_; }

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
  bool regular_ = false;
  std::string error_;
};

// The fields of the query's rows, found once for all of them.
struct RowFields {
  explicit RowFields(const DbQuery& q)
      : functionId(q.FindField("ConfiguredParameterGroup.Function_id")),
        instance(q.FindField("Instance")),
        channel(q.FindField("Channel")),
        parameterId(q.FindField("ScheduledParameterGroupMembers.FunctionParameterId")),
        size(q.FindField("ScheduledParameterGroupMembers.Size")),
        busRate(q.FindField("BusRate")),
        name(q.FindField("Name")),
        description(q.FindField("Description")),
        datatype(q.FindField("Datatype")),
        units(q.FindField("Units")) {}
  int functionId, instance, channel, parameterId, size, busRate, name, description, datatype, units;
};

template <std::size_t N>
void SetFieldText(char (&field)[N], const DbQuery& query, int index, bool lower = false) {
  std::string text;
  (void)(lower ? GetQueryFieldLowerText(query, index, text) : GetQueryFieldText(query, index, text));
  SetFixedText(field, AnsiText(text));
}

void ReadRow(const DbQuery& query, const RowFields& f, DbParameterRecord& row) {
  (void)GetQueryFieldInt(query, f.functionId, row.Function_id);
  (void)GetQueryFieldInt(query, f.instance, row.Instance);
  (void)GetQueryFieldInt(query, f.channel, row.Channel);
  (void)GetQueryFieldInt(query, f.parameterId, row.FunctionParameterId);
  (void)GetQueryFieldInt(query, f.size, row.Size);
  (void)GetQueryFieldDouble(query, f.busRate, row.BusRate);
  SetFieldText(row.Name, query, f.name);
  SetFieldText(row.Description, query, f.description);
  SetFieldText(row.Datatype, query, f.datatype, true);
  SetFieldText(row.Units, query, f.units);
  row.TypeCode = DbTypeCode(FixedText(row.Datatype));
  row.Rate = TruncSaturated<std::int32_t>(row.BusRate);
  row.SizeInWords = AscbdWordCount(FixedText(row.Datatype), row.Size);
}

}  // namespace

ConfigVerifyThread::ConfigVerifyThread(ConfigVerifyRequest request, std::shared_ptr<ConfigVerifyLink> link)
    : request_(std::move(request)), link_(std::move(link)) {}

// The base class would wait only after this class's members are gone.
ConfigVerifyThread::~ConfigVerifyThread() { Stop(); }

std::int32_t ConfigVerifyThread::ReadCfgFile(const std::string& path) {
  records_.clear();
  const std::string logPath = Paths.runLogFolder + "ZEB_config_log.txt";
  std::FILE* log = std::fopen(logPath.c_str(), "wbe");
  if (log == nullptr) {
    RunLogWrite("\n%-25s Cannot create the ZEB configuration log %s: %s", LogTime().c_str(), logPath.c_str(),
                std::strerror(errno));
    return kCfgLogNotCreated;
  }
  std::fprintf(log, "Configuration File: %s\n", path.c_str());
  int error = 0;
  std::FILE* cfg = OpenRegularFileStream(path, error);
  if (cfg == nullptr) {
    std::fclose(log);
    RunLogWrite("\n%-25s Failure during open of Configuration File: %s (%s)", LogTime().c_str(), path.c_str(),
                OpenErrorText(error).c_str());
    return kCfgFileNotOpened;
  }
  std::uint32_t fileCount = 0;
  if (std::fread(&fileCount, sizeof fileCount, 1, cfg) != 1) fileCount = 0;
  std::fprintf(log, "\nDMap Entries: %u  MAX_CONFIG_RECORDS: %d\n\n", fileCount, kMaxConfigRecords);
  std::int32_t count = static_cast<std::int32_t>(std::min<std::uint32_t>(fileCount, kMaxConfigRecords));
  // A file shorter than its count holds fewer whole records.
  if (std::fseek(cfg, 0, SEEK_END) == 0) {
    const long size = std::ftell(cfg);
    if (size >= 4) count = std::min<std::int32_t>(count, static_cast<std::int32_t>((size - 4) / sizeof(ZebCfgRecord)));
    std::fseek(cfg, 4, SEEK_SET);
  }
  progress_.records = count;
  Publish(true);
  records_.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    ZebCfgRecord record;
    if (std::fread(&record, sizeof record, 1, cfg) != 1) break;
    records_.push_back(record);
    ++progress_.recordsRead;
    Publish(false);
    std::fprintf(log, "\nFunc: %d  Inst: %d  Chan: %d  Param: %d  ", record.Func, record.Inst, record.Chan, record.Param);
    std::fprintf(log, "Ptype: %d  PRate: %d  DPADR: %d  DPSIZE: %d  ", record.Ptype, record.PRate, record.DPADR,
                 record.DPSIZE);
  }
  std::fclose(cfg);
  std::fclose(log);
  count = static_cast<std::int32_t>(records_.size());
  RunLogWrite("\n%-25s Read %d config file entries", LogTime().c_str(), count);
  return count;
}

void ConfigVerifyThread::Execute() {
  progress_ = VerifyProgress{};
  rows_.clear();
  const std::int32_t count = ReadCfgFile(request_.cfgPath);
  progress_.records = count;
  progress_.stage = VerifyStage::CfgRead;
  Publish(true);
  if (count < 0) {
    progress_.stage = VerifyStage::Failed;
    Publish(true);
    return;
  }
  if (!LoadDbParameters()) return;
  progress_.stage = VerifyStage::Checking;
  Publish(true);
  if (!CheckAndReport()) return;
  progress_.stage = VerifyStage::Done;
  Publish(true);
}

bool ConfigVerifyThread::LoadDbParameters() {
  progress_.stage = VerifyStage::LoadingDb;
  Publish(true);
  if (!request_.connection) {
    Fail("Error performing database query.");
    return false;
  }
  // Read as they come: a whole result held by the query beside the rows would cost more than the SQL.
  DbQuery query(*request_.connection);
  std::optional<RowFields> fields;
  const DbStatus status = query.ReadEach(
      kConfigVerifyQuery, {{"cfg_id", static_cast<std::int64_t>(request_.configurationId)}}, [&] {
        if (Terminated()) return false;
        if (!fields) fields.emplace(query);
        ReadRow(query, *fields, rows_.emplace_back());
        ++progress_.rowsRead;
        Publish(false);
        return true;
      });
  if (!status) {
    RunLogWrite("\n%-25s ZEB configuration check: %s", LogTime().c_str(), status.message.c_str());
    Fail("Error performing database query.");
    return false;
  }
  if (Terminated()) return false;
  progress_.rowsReported = static_cast<std::int32_t>(progress_.rowsRead);
  return true;
}

bool ConfigVerifyThread::CheckAndReport() {
  std::unordered_map<ParameterKeys, std::size_t, ParameterKeysHash> firstRow;
  firstRow.reserve(rows_.size());
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const DbParameterRecord& r = rows_[i];
    firstRow.emplace(ParameterKeys{r.Function_id, r.Instance, r.Channel, r.FunctionParameterId}, i);
  }
  ReportFile text(request_.reports.text);
  ReportFile csv(request_.reports.csv);
  for (ReportFile* report : {&text, &csv}) {
    if (!report->Create()) {
      text.Remove();
      csv.Remove();
      Fail(FormatText("The report %s cannot be created: %s", report->Path().c_str(), report->Error().c_str()));
      return false;
    }
  }
  char time[32] = {};
  FormatLogTime(request_.clock(), time);
  const VerifierReportHead head{time, request_.cfgPath, progress_.records, request_.connection->Path(),
                                request_.configurationName, progress_.rowsRead};
  auto writeBoth = [&](std::string_view textPart, std::string_view csvPart) {
    for (auto [report, part] : {std::pair{&text, textPart}, std::pair{&csv, csvPart}}) {
      if (!report->Write(part)) {
        RunLogWrite("\n%-25s Verifier report write failed: %s: %s", LogTime().c_str(), report->Path().c_str(),
                    report->Error().c_str());
        Fail(FormatText("The report %s cannot be written: %s", report->Path().c_str(), report->Error().c_str()));
        return false;
      }
    }
    return true;
  };
  if (!writeBoth(TextReportHead(head), CsvReportHead(head))) return false;
  for (const ZebCfgRecord& record : records_) {
    if (Terminated()) return false;
    if (IsCheckedRecord(record)) {
      const auto found = firstRow.find(ParameterKeys{record.Func, record.Inst, record.Chan, record.Param});
      const RecordReportLines lines = CheckRecord(record, found == firstRow.end() ? nullptr : &rows_[found->second]);
      if (lines.discrepancies != 0 && !writeBoth(lines.text, lines.csv)) return false;
      progress_.discrepancies += lines.discrepancies;
    }
    ++progress_.recordsChecked;
    Publish(false);
  }
  progress_.stage = VerifyStage::Counted;
  Publish(true);
  if (progress_.discrepancies == 0 && !writeBoth(kTextReportClose, kCsvReportClose)) return false;
  for (ReportFile* report : {&text, &csv}) {
    if (!report->Close()) {
      Fail(FormatText("The report %s cannot be written: %s", report->Path().c_str(), report->Error().c_str()));
      return false;
    }
  }
  return true;
}

void ConfigVerifyThread::Publish(bool final) {
  const auto now = std::chrono::steady_clock::now();
  if (!final && now - lastPublished_ < kPublishInterval) return;
  lastPublished_ = now;
  Queue([link = link_, progress = progress_] {
    if (!link->detached && link->show) link->show(progress);
  });
}

void ConfigVerifyThread::Fail(std::string box) {
  progress_.stage = VerifyStage::Failed;
  progress_.failure = std::move(box);
  Publish(true);
}

}  // namespace cvx
