// Steps 14 to 18 of a Consume-All run: where each piece of a group travels, from the chunks of each group
// to the messages each of the 80 frames carries.
#include <string>

#include "dbtools/ConsumeAllGenerator.h"
#include "dbtools/ConsumeAllQueries.h"
#include "dbtools/ConsumeAllRows.h"

namespace cvx {

namespace {

constexpr std::string_view kPieceTable = "Parameter Element Table";
constexpr std::string_view kElementTable = "Message2Element Table";
constexpr std::string_view kMessageTable = "Message Table";
constexpr std::string_view kFrameMessageTable = "Frame2Message Table";
constexpr std::string_view kFrameTable = "Frame Table";
constexpr std::uint32_t kNone = 0xFFFFFFFFu;
constexpr std::uint32_t kBus2 = 2;

constexpr std::uint64_t PieceKey(std::uint32_t scheduledParameterGroupId, std::uint32_t chunkNumber) {
  return std::uint64_t{scheduledParameterGroupId} << 32 | chunkNumber;
}

}  // namespace

int TGenConsumeAllForm1::CreateParameterElementTable(std::int32_t configurationId) {
  if (!OpenQuery(kPieceTable, ParameterElementTableSql(), {{"id", configurationId}})) return -1;
  tables_.pieces.clear();
  pieceIndex_.clear();
  std::uint32_t offset = 0;
  std::uint32_t previousGroup = 0;
  std::uint32_t previousScheduledGroup = 0;
  for (; !query1_.Eof(); query1_.Next()) {
    RowReader row(query1_);
    const ApplicationFields application = row.Application();
    const std::uint32_t groupId = row.Identifier("FunctionParameterId");
    const auto scheduledGroup = static_cast<std::uint32_t>(row.Key("ScheduledParameterGroup_id"));
    const auto chunk = static_cast<std::uint32_t>(row.Key("ChunkNumber"));
    const std::uint32_t bytes = static_cast<std::uint32_t>(row.Int("Size")) * 4u;
    if (row.Failed()) return RefuseTable(kPieceTable, row.Keys(), row.Cause());
    const std::int32_t group =
        FindRecordByKey(tables_.groups, application.OwnKey(groupId), application.ApplicationKey());
    if (group < 0) return RefuseTable(kPieceTable, row.Keys(), "no Group record of group " + std::to_string(groupId));
    const auto groupIndex = static_cast<std::uint32_t>(group);
    // Each group's pieces, and each schedule's pieces of a group, run from the group's start.
    if (groupIndex != previousGroup || scheduledGroup != previousScheduledGroup) offset = 0;
    pieceIndex_.try_emplace(PieceKey(scheduledGroup, chunk), static_cast<std::int32_t>(tables_.pieces.size()));
    tables_.pieces.push_back({{offset, bytes, groupIndex}, chunk, scheduledGroup});
    offset += bytes;
    previousGroup = groupIndex;
    previousScheduledGroup = scheduledGroup;
  }
  return 0;
}

std::int32_t TGenConsumeAllForm1::FindParameterElement(std::uint32_t scheduledParameterGroupId,
                                                       std::uint32_t chunkNumber) const {
  const auto found = pieceIndex_.find(PieceKey(scheduledParameterGroupId, chunkNumber));
  return found == pieceIndex_.end() ? -1 : found->second;
}

int TGenConsumeAllForm1::CreateMessage2ElementTable(std::int32_t configurationId) {
  if (!OpenQuery(kElementTable, Message2ElementTableSql(), {{"id", configurationId}})) return -1;
  tables_.messageElements.clear();
  firstElement_.clear();
  for (; !query1_.Eof(); query1_.Next()) {
    RowReader row(query1_);
    const auto messageId = static_cast<std::uint32_t>(row.Key("id"));
    // A message without any chunk has a NULL starting word: a broken configuration.
    const auto startingWord = static_cast<std::uint32_t>(row.Int("StartingWord"));
    const auto scheduledGroup = static_cast<std::uint32_t>(row.Key("ScheduledParameterGroup_id"));
    const auto chunk = static_cast<std::uint32_t>(row.Key("ChunkNumber"));
    if (row.Failed()) return RefuseTable(kElementTable, row.Keys(), row.Cause());
    const std::int32_t piece = FindParameterElement(scheduledGroup, chunk);
    if (piece < 0) return RefuseTable(kElementTable, row.Keys(), "no Parameter Element record of that chunk");
    firstElement_.try_emplace(messageId, static_cast<std::int32_t>(tables_.messageElements.size()));
    tables_.messageElements.push_back({{startingWord * 4u, static_cast<std::uint32_t>(piece), kNone}, messageId});
  }
  return 0;
}

std::int32_t TGenConsumeAllForm1::FindMessageElements(std::uint32_t messageId, std::uint32_t& count) const {
  count = 0;
  const auto found = firstElement_.find(messageId);
  if (found == firstElement_.end()) return -1;
  const auto& elements = tables_.messageElements;
  for (auto i = static_cast<std::size_t>(found->second); i < elements.size() && elements[i].MessageId == messageId;
       ++i) {
    ++count;
  }
  return found->second;
}

int TGenConsumeAllForm1::CreateMessageTable(std::int32_t configurationId) {
  if (!OpenQuery(kMessageTable, MessageTableSql(), {{"id", configurationId}})) return -1;
  tables_.messages.clear();
  messageIndex_.clear();
  for (; !query1_.Eof(); query1_.Next()) {
    RowReader row(query1_);
    const auto messageId = static_cast<std::uint32_t>(row.Key("id"));
    const ApplicationFields application = row.Application();
    const std::uint32_t applicationId = row.Identifier("FunctionApplicationId");
    if (row.Failed()) return RefuseTable(kMessageTable, row.Keys(), row.Cause());
    std::uint32_t count = 0;
    const std::int32_t first = FindMessageElements(messageId, count);
    if (first < 0) return RefuseTable(kMessageTable, row.Keys(), "no Message2Element record of the message");
    const std::int32_t source =
        FindRecordByKey(tables_.sources, application.OwnKey(applicationId), application.ApplicationKey());
    if (source < 0) return RefuseTable(kMessageTable, row.Keys(), "no Source record of the application");
    messageIndex_.try_emplace(messageId, static_cast<std::int32_t>(tables_.messages.size()));
    tables_.messages.push_back(
        {{static_cast<std::uint32_t>(source), count, static_cast<std::uint32_t>(first)}, messageId});
  }
  return 0;
}

std::int32_t TGenConsumeAllForm1::FindMessage(std::uint32_t messageId) const {
  const auto found = messageIndex_.find(messageId);
  return found == messageIndex_.end() ? -1 : found->second;
}

int TGenConsumeAllForm1::CreateFrame2MessageTable(std::int32_t configurationId, std::uint16_t bus2Base,
                                                  std::uint16_t otherBusDisplacement) {
  if (!OpenQuery(kFrameMessageTable, Frame2MessageTableSql(), {{"id", configurationId}})) return -1;
  tables_.frameMessages.clear();
  tables_.frameNumbers.clear();
  for (; !query1_.Eof(); query1_.Next()) {
    RowReader row(query1_);
    const auto messageId = static_cast<std::uint32_t>(row.Key("Message_id"));
    const auto frame = static_cast<std::uint32_t>(row.Key("FrameNumber"));
    const auto bus = static_cast<std::uint32_t>(row.Int("BusNumber"));
    const auto startingWord = static_cast<std::uint32_t>(row.Int("StartingWord"));
    if (row.Failed()) return RefuseTable(kFrameMessageTable, row.Keys(), row.Cause());
    const std::int32_t message = FindMessage(messageId);
    if (message < 0) return RefuseTable(kFrameMessageTable, row.Keys(), "no Message record of the message");
    const std::uint32_t base = bus == kBus2 ? bus2Base : std::uint32_t{bus2Base} + otherBusDisplacement;
    tables_.frameMessages.push_back({base + startingWord * 4u, static_cast<std::uint32_t>(message)});
    tables_.frameNumbers.push_back(frame);
  }
  return 0;
}

int TGenConsumeAllForm1::CreateFrameTable() {
  const auto close = [this](std::uint32_t frame, std::uint32_t count, std::uint32_t first) {
    tables_.frames[frame] = {count, first, 0, kNone};
  };
  const auto empty = [this](std::uint32_t frame) { tables_.frames[frame] = {0, kNone, 0, kNone}; };
  std::uint32_t current = 0;
  std::uint32_t count = 0;
  std::uint32_t first = 0;
  for (std::uint32_t row = 0; row < tables_.frameNumbers.size(); ++row) {
    const std::uint32_t frame = tables_.frameNumbers[row];
    if (frame >= kRegistryFrameSlots) {
      return RefuseTable(kFrameTable, "Frame2Message record " + std::to_string(row),
                         "FrameNumber " + std::to_string(static_cast<std::int32_t>(frame)) + " is outside 0..79");
    }
    if (frame == current) {
      ++count;
      continue;
    }
    // Frame 0 keeps first index 0 when it carries nothing.
    close(current, count, first);
    for (std::uint32_t gap = current + 1; gap < frame; ++gap) empty(gap);
    current = frame;
    count = 1;
    first = row;
  }
  close(current, count, first);
  for (std::uint32_t rest = current + 1; rest < kRegistryFrameSlots; ++rest) empty(rest);
  return 0;
}

}  // namespace cvx
