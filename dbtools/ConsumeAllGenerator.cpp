#include "dbtools/ConsumeAllGenerator.h"

#include <functional>

#include "dbtools/ConsumeAllRows.h"
#include "platform/Dialogs.h"

namespace cvx {

namespace {

struct Step {
  std::function<int()> run;
  const char* failure;
};

bool Stopped(ConsumeAllProgress* progress) { return progress != nullptr && progress->StopRequested(); }

void Advance(ConsumeAllProgress* progress, int position) {
  if (progress != nullptr) progress->Position(position);
}

}  // namespace

int TGenConsumeAllForm1::GenerateConsumeAllRegistry(const std::string& databasePath, std::int32_t configurationId,
                                                    ConsumeAllProgress* progress, const std::string& registryFileName,
                                                    std::uint16_t bus2Base, std::uint16_t otherBusDisplacement) {
  messages_.clear();
  int result = OpenStep(databasePath, progress);
  if (result == 0) result = TableSteps(configurationId, progress, registryFileName, bus2Base, otherBusDisplacement);
  // A failed run keeps nothing for the next one.
  FreeRegistryTables();
  return result;
}

int TGenConsumeAllForm1::GenerateFromOpenDatabase(std::int32_t configurationId, ConsumeAllProgress* progress,
                                                  const std::string& registryFileName, std::uint16_t bus2Base,
                                                  std::uint16_t otherBusDisplacement) {
  messages_.clear();
  const int result = TableSteps(configurationId, progress, registryFileName, bus2Base, otherBusDisplacement);
  FreeRegistryTables();
  return result;
}

int TGenConsumeAllForm1::OpenStep(const std::string& databasePath, ConsumeAllProgress* progress) {
  Advance(progress, 0);
  if (Stopped(progress)) return -1;
  // A database that cannot be read ends the run with the query layer's reason alone.
  if (const DbStatus opened = OpenEscapeDatabase(databasePath); !opened) {
    LogConsumeAllFailure("database", "", opened.message);
    messages_.push_back(opened.message);
    return -1;
  }
  Advance(progress, 1);
  return 0;
}

int TGenConsumeAllForm1::TableSteps(std::int32_t configurationId, ConsumeAllProgress* progress,
                                    const std::string& registryFileName, std::uint16_t bus2Base,
                                    std::uint16_t otherBusDisplacement) {
  std::uint64_t registryLength = 0;
  const std::int32_t id = configurationId;
  const Step steps[] = {
      {[&] { return CreateSourceTable(id); }, "Error creating Source Table"},
      {[&] { return CreateRateTable(); }, "Error creating Rate Table"},
      {[&] { return CreateStatusParameterTable(id); }, "Error creating Status Parameter Table"},
      {[&] { return CreateGroupTable(id); }, "Error creating Group Table"},
      {[&] { return AssignGroupsToStatusTable(); }, "Error assigning a group to the Status table."},
      {[&] { return CreateByteParameterTable(id, "Binary", tables_.binaries); },
       "Error creating Binary Parameter Table"},
      {[&] { return CreateByteParameterTable(id, "Bitfield", tables_.bitfields); },
       "Error creating Bitfield Parameter Table"},
      {[&] { return CreateByteParameterTable(id, "Text", tables_.texts); }, "Error creating Text Parameter Table"},
      {[&] { return CreateIntegerParameterTable(id, "Int", tables_.ints); }, "Error creating Integer Parameter Table"},
      {[&] { return CreateIntegerParameterTable(id, "Uint", tables_.uints); },
       "Error creating Unsigned Parameter Table"},
      {[&] { return CreateFloatParameterTable(id); }, "Error creating Float Parameter Table"},
      {[&] { return CreateEnumParameterTable(id); }, "Error creating Enum Parameter Table"},
      {[&] { return CreateParameterElementTable(id); }, "Error creating Parameter Element Table"},
      {[&] { return CreateMessage2ElementTable(id); }, "Error creating Message2Element Table"},
      {[&] { return CreateMessageTable(id); }, "Error creating Message Table"},
      {[&] { return CreateFrame2MessageTable(id, bus2Base, otherBusDisplacement); },
       "Error creating Frame2Message Table"},
      {[&] { return CreateFrameTable(); }, "Error creating Frame Table"},
      {[&] { return CreateBufferSizesTable(); }, "Error creating Buffer Sizes Table"},
      {[&] { return CreateTableDefinitionTable(registryLength); }, "Error creating Table Definition Table"},
      {[&] { return CreateRegistryHeader(registryLength, id); }, "Error creating Registry Header"},
      {[&] { return WriteRegistryFile(registryFileName); }, "Error writing Registry to file"},
  };
  static_assert(std::size(steps) + 1 == kConsumeAllSteps);
  int position = 1;
  for (const Step& step : steps) {
    if (Stopped(progress)) return -1;
    if (step.run() != 0) {
      messages_.push_back(step.failure);
      return -1;
    }
    Advance(progress, ++position);
  }
  return 0;
}

void TGenConsumeAllForm1::ShowMessages() const {
  for (const std::string& text : messages_) AppDialogs().MessageBox(text, "", DialogButtons::Ok, DialogIcon::Error);
}

DbStatus TGenConsumeAllForm1::OpenEscapeDatabase(const std::string& databasePath) {
  query1_.Close();
  return connection_.Open(databasePath);
}

bool TGenConsumeAllForm1::OpenQuery(std::string_view table, const std::string& sql, const DbParams& params,
                                    const char* failureMessage) {
  const DbStatus status = query1_.Open(sql, params);
  if (status) return true;
  LogConsumeAllFailure(table, "", status.message);
  messages_.push_back(failureMessage);
  return false;
}

}  // namespace cvx
