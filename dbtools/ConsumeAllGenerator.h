// The Consume-All registry generator: one configuration of the ESCAPE configuration database turned into a
// registry file that schedules every parameter group of that configuration for decoding. Qt-free; a run
// may go on a worker thread, its progress and its stop through a sink, its boxes shown afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dbtools/ConsumeAllTables.h"
#include "platform/db/DbQuery.h"

namespace cvx {

inline constexpr int kConsumeAllSteps = 22;

// Where a run reports how far it got. Called on the run's own thread.
class ConsumeAllProgress {
 public:
  virtual ~ConsumeAllProgress() = default;
  // The bar's position: 0 when the run starts, then the number of each step as it succeeds.
  virtual void Position(int position) = 0;
  // Asked before every step; true ends the run at once with -1, no box and nothing written.
  virtual bool StopRequested() { return false; }
};

class TGenConsumeAllForm1 {
 public:
  // The 22 steps in order; 0 when the registry file was written, -1 after the first failure (or a stop).
  // The boxes of the run are in Messages() afterwards, in the order they are to be shown. The database is
  // opened on the generator's own connection; the registry file replaces an older one only once written
  // whole.
  int GenerateConsumeAllRegistry(const std::string& databasePath, std::int32_t configurationId,
                                 ConsumeAllProgress* progress, const std::string& registryFileName,
                                 std::uint16_t bus2Base, std::uint16_t otherBusDisplacement);

  // Steps 2 to 22 on the database the last OpenEscapeDatabase opened, the bar moving from 2: the run
  // without its open, for a caller that keeps one database open across runs. Boxes and tables as above.
  int GenerateFromOpenDatabase(std::int32_t configurationId, ConsumeAllProgress* progress,
                               const std::string& registryFileName, std::uint16_t bus2Base,
                               std::uint16_t otherBusDisplacement);

  // The texts of the boxes the last run leaves to show, each with an empty caption and the error icon.
  const std::vector<std::string>& Messages() const { return messages_; }
  // Shows them through the Dialogs service, in order (on the UI thread, once the run has ended).
  void ShowMessages() const;

  // Step 1: the query layer opens .mdb, .accdb and SQLite files by their contents, read-only.
  DbStatus OpenEscapeDatabase(const std::string& databasePath);

  // Steps 2 to 13 (parameter side). Each returns 0, or -1 with the run log told why.
  int CreateSourceTable(std::int32_t configurationId);
  int CreateRateTable();
  int CreateStatusParameterTable(std::int32_t configurationId);
  int CreateGroupTable(std::int32_t configurationId);
  int AssignGroupsToStatusTable();
  int CreateByteParameterTable(std::int32_t configurationId, std::string_view datatype,
                               std::vector<SizedParameterRecord>& table);
  int CreateIntegerParameterTable(std::int32_t configurationId, std::string_view datatype,
                                  std::vector<IntegerParameterRecord>& table);
  int CreateFloatParameterTable(std::int32_t configurationId);
  int CreateEnumParameterTable(std::int32_t configurationId);

  // Steps 14 to 18 (messages and frames) and their finders: the first record that matches, or -1.
  int CreateParameterElementTable(std::int32_t configurationId);
  std::int32_t FindParameterElement(std::uint32_t scheduledParameterGroupId, std::uint32_t chunkNumber) const;
  int CreateMessage2ElementTable(std::int32_t configurationId);
  // The first record of the message, with the count of the records that follow it with the same id.
  std::int32_t FindMessageElements(std::uint32_t messageId, std::uint32_t& count) const;
  int CreateMessageTable(std::int32_t configurationId);
  std::int32_t FindMessage(std::uint32_t messageId) const;
  int CreateFrame2MessageTable(std::int32_t configurationId, std::uint16_t bus2Base,
                               std::uint16_t otherBusDisplacement);
  // Counted from the Frame2Message rows, which hold every placement of a message in frame order.
  int CreateFrameTable();

  // Steps 19 to 22 (the file).
  int CreateBufferSizesTable();
  int CreateTableDefinitionTable(std::uint64_t& registryLength);
  int CreateRegistryHeader(std::uint64_t registryLength, std::int32_t configurationId);
  // Four numbers a.b.c.d, one byte each, the first in the high byte. Each number is its digits kept in 8
  // bits (300 gives 44) up to a '.', which is passed over; any other character ends it where it stands, so
  // every later number is 0 too ("3.1.x.9" gives 0x03010000).
  static std::uint32_t PackVersionString(std::string_view text);
  // Checks the whole image as every registry reader will, then writes it with its CRC in one atomic save.
  int WriteRegistryFile(const std::string& fileName);
  int FreeRegistryTables();

  const ConsumeAllTables& Tables() const { return tables_; }
  // The generator's own connection, open on the database of the last OpenEscapeDatabase.
  const DbConnection& Connection() const { return connection_; }

 private:
  int OpenStep(const std::string& databasePath, ConsumeAllProgress* progress);
  int TableSteps(std::int32_t configurationId, ConsumeAllProgress* progress, const std::string& registryFileName,
                 std::uint16_t bus2Base, std::uint16_t otherBusDisplacement);
  // Runs one statement on Query1; on failure "Error running query." (or the given text) and a run-log line.
  bool OpenQuery(std::string_view table, const std::string& sql, const DbParams& params,
                 const char* failureMessage = "Error running query.");

  DbConnection connection_;
  DbQuery query1_{connection_};
  ConsumeAllTables tables_;
  // Finder indexes of the schedule tables: (scheduled group, chunk) and message id to their first record.
  std::unordered_map<std::uint64_t, std::int32_t> pieceIndex_;
  std::unordered_map<std::uint32_t, std::int32_t> firstElement_;
  std::unordered_map<std::uint32_t, std::int32_t> messageIndex_;
  std::vector<std::string> messages_;
};

}  // namespace cvx
