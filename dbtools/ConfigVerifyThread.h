// One run of the ZEB configuration verifier on a worker thread: the configuration file read whole, every
// row of the configuration's parameters queried on its own query over the main window's connection, each
// record checked against the first row with its four keys, and both reports written. Qt-free.
//
// The thread never waits for the user-interface thread: its progress goes there as queued snapshots, at
// most one per 50 ms besides the final states, through a link that the window lets go of when it ends the
// run; a stop request is honoured before each record and each database row.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbtools/ConfigVerifyReports.h"
#include "engine/channels/MapExports.h"
#include "platform/WorkerThread.h"
#include "platform/db/DbConnection.h"

namespace cvx {

inline constexpr std::int32_t kMaxConfigRecords = 65536;

// ReadCfgFile's failures.
inline constexpr std::int32_t kCfgLogNotCreated = -1;
inline constexpr std::int32_t kCfgFileNotOpened = -2;

// What a run checks: the configuration file, its reports, and the database and configuration shown.
struct ConfigVerifyRequest {
  std::string cfgPath;
  VerifierReportPaths reports;
  std::shared_ptr<const DbConnection> connection;
  std::uint32_t configurationId = 0;
  std::string configurationName;
  // The time the report heads give.
  std::function<std::time_t()> clock = [] { return std::time(nullptr); };
};

enum class VerifyStage {
  ReadingCfg,  // the records being read
  CfgRead,     // their count known (negative: ReadCfgFile's failure, the run is over)
  LoadingDb,   // the rows being read
  Checking,    // every row read; the records being checked
  Counted,     // every record checked
  Done,        // both reports written
  Failed,      // ended without reports, after the failure's box text
};

// A run's figures as its window shows them.
struct VerifyProgress {
  VerifyStage stage = VerifyStage::ReadingCfg;
  std::int32_t records = 0;  // the records to read and to check, or ReadCfgFile's failure
  std::int32_t recordsRead = 0;
  std::int32_t rowsReported = 0;  // the rows of the query's result, known once they are all read
  std::uint32_t rowsRead = 0;
  std::uint32_t recordsChecked = 0;
  std::uint32_t discrepancies = 0;
  std::string failure;  // Failed: the box to show, empty for none
};

// How a run reaches its window. Only the user-interface thread calls show or touches detached; a run
// whose window let go of it (detached) shows nothing more.
struct ConfigVerifyLink {
  std::function<void(const VerifyProgress&)> show;
  bool detached = false;
};

class ConfigVerifyThread final : public WorkerThread {
 public:
  ConfigVerifyThread(ConfigVerifyRequest request, std::shared_ptr<ConfigVerifyLink> link);
  ~ConfigVerifyThread() override;

  // Reads the configuration file: its whole records, at most kMaxConfigRecords, each logged in
  // RUNLOGS/ZEB_config_log.txt. The number of records, or kCfgLogNotCreated / kCfgFileNotOpened, each
  // with its run-log line.
  std::int32_t ReadCfgFile(const std::string& path);

  const std::vector<ZebCfgRecord>& Records() const { return records_; }
  const std::deque<DbParameterRecord>& Rows() const { return rows_; }

 protected:
  void Execute() override;

 private:
  // False when the run ends here (a stop, or a failure already shown).
  bool LoadDbParameters();
  bool CheckAndReport();
  void Publish(bool final);
  void Fail(std::string box);

  ConfigVerifyRequest request_;
  std::shared_ptr<ConfigVerifyLink> link_;
  std::vector<ZebCfgRecord> records_;
  // Their number is known only once they are all read, and a deque grows without moving them.
  std::deque<DbParameterRecord> rows_;
  VerifyProgress progress_;
  std::chrono::steady_clock::time_point lastPublished_{};
};

// The query of a configuration's parameters (:cfg_id), with the Access engine's names of its fields.
extern const std::string kConfigVerifyQuery;

}  // namespace cvx
