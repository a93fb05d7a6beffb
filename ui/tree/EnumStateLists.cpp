/*
 * Loads the state texts of enumeration parameters from the database and finds them by function,
 * parameter and value. A parameter's link leads to a set number, the reference, which then gives
 * the text of a value. New tables are built apart and swapped in under MappedParametersMutex, with
 * the channel map's references refreshed under the same lock. Sets have to be read before links,
 * since a link stores the number its set was given.
 */
#include "ui/tree/EnumStateLists.h"

#include <chrono>
#include <new>

#include "engine/Queryutil.h"
#include "engine/RunLog.h"
#include "engine/channels/ChannelGrid.h"
#include "platform/Dialogs.h"
#include "platform/NamedMutex.h"
#include "platform/db/DbQuery.h"
#include "ui/WaitCursor.h"
#include "ui/tree/DataSourceTree.h"

namespace cvx {

EnumStateLists EnumStates;

// The unknown-state text is placed first, at offset 0, where the states of a new set point. The
// memory resource must outlive these tables.
EnumStateData::EnumStateData(std::pmr::memory_resource* memory)
    : texts_(kUnknownStateText, memory), sets_(memory), setNumbers_(memory), links_(memory) {}

// Function 2 and parameter 5 give 0x0000000200000005. The casts to 32 bits unsigned stop a
// negative parameter id from spreading its sign into the function's half.
std::uint64_t EnumStateData::Key(std::int32_t functionId, std::int32_t functionParameterId) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(functionId)) << 32) |
         static_cast<std::uint32_t>(functionParameterId);
}

void EnumStateData::AddSet(std::int32_t setId) {
  Set& set = sets_.emplace_back();
  set.id = setId;
  set.states.fill(TextSpan{0, static_cast<std::uint32_t>(kUnknownStateText.size())});
  // Numbers start at 1, which leaves 0 for no set. If an id comes twice, the first number is kept.
  setNumbers_.try_emplace(setId, static_cast<std::int32_t>(sets_.size()));
}

void EnumStateData::SetLastSetState(int value, std::string_view text) {
  if (sets_.empty() || value < 0 || value >= kEnumStateCount) return;
  char field[kEnumStateTextMost + 1];
  CopyUtf8ToAnsi(field, text, sizeof field);
  const std::string_view cut(field);
  // An offset is stored rather than a pointer, because the text buffer may move as it grows. When
  // a value comes again, the later text takes its place.
  sets_.back().states[static_cast<std::size_t>(value)] =
      TextSpan{static_cast<std::uint32_t>(texts_.size()), static_cast<std::uint32_t>(cut.size())};
  texts_ += cut;
}

void EnumStateData::AddLink(std::int32_t functionId, std::int32_t functionParameterId, std::int32_t setId) {
  const auto set = setNumbers_.find(setId);
  // A set not found is linked as 0. A repeated pair keeps its first link, though its row is still
  // counted.
  links_.try_emplace(Key(functionId, functionParameterId), set != setNumbers_.end() ? set->second : 0);
  ++linkRows_;
}

std::int32_t EnumStateData::FindReference(std::int32_t functionId, std::int32_t functionParameterId) const {
  const auto link = links_.find(Key(functionId, functionParameterId));
  return link != links_.end() ? link->second : 0;
}

// Reference 3 reads sets_[2]. A reference outside the sets gives an empty text, while a state that
// was not filled gives the unknown-state text. The view points into these tables and ends with
// them.
std::string_view EnumStateData::StateText(std::int32_t reference, std::uint8_t value) const {
  if (reference <= 0 || static_cast<std::size_t>(reference) > sets_.size()) return {};
  const TextSpan span = sets_[static_cast<std::size_t>(reference) - 1].states[value];
  return std::string_view(texts_).substr(span.offset, span.length);
}

EnumStateLists::EnumStateLists() : data_(std::make_unique<EnumStateData>()) {}

std::int32_t EnumStateLists::FindEnumStateTexts(std::int32_t functionId, std::int32_t functionParameterId) {
  return data_->FindReference(functionId, functionParameterId);
}

std::string_view EnumStateLists::StateText(std::int32_t reference, std::uint8_t value) const {
  return data_->StateText(reference, value);
}

bool EnumStateLists::Replace(std::unique_ptr<EnumStateData> data) {
  {
    MutexLock lock("MappedParametersMutex", std::chrono::milliseconds(5000));
    if (!lock) return false;
    data_.swap(data);
    // References are numbers into the tables just swapped out, so they are renewed before the lock
    // is released. If the lock is not had within 5 seconds, the old tables stay in use.
    if (ChannelMapPeers.enumStates == this) RefreshEnumReferences();
  }
  // data now holds the old tables, freed here, after the lock.
  return true;
}

void InstallEnumStateLists() { ChannelMapPeers.enumStates = &EnumStates; }

namespace {

const char* const kEnumStateQuery = "SELECT * FROM EnumState ORDER BY EnumSet_id;";
const char* const kEnumLinkQuery =
    "SELECT DISTINCT  Function_id, FunctionParameterId, EnumSet_id FROM ParameterClass"
    " WHERE (EnumSet_Id IS NOT NULL)  AND (Function_id IS NOT NULL)  AND (FunctionParameterId IS NOT NULL);";

DbStatus ReadEnumStates(DbQuery& query, EnumStateData& data) {
  if (DbStatus status = query.Open(kEnumStateQuery); !status) return status;
  // A set id may be 0, the starting value of lastSetId, so the first set needs its own flag. The
  // query's order keeps a set's rows together: ids 4, 4, 7 make two sets.
  bool anySet = false;
  std::int32_t lastSetId = 0;
  for (; !query.Eof(); query.Next()) {
    std::int32_t setId = 0;
    if (GetQueryFieldInt(query, "EnumSet_id", setId) != 0) continue;
    if (!anySet || setId != lastSetId) {
      data.AddSet(setId);
      anySet = true;
      lastSetId = setId;
    }
    std::int32_t value = 0;
    const DbValue* text = query.Field("Text");
    // The set exists by now, so a state skipped here keeps the unknown-state text.
    if (GetQueryFieldInt(query, "Value", value) != 0 || text == nullptr || text->IsNull()) continue;
    std::string stateText;
    (void)GetQueryFieldText(query, "Text", stateText);  // an empty text is a text
    data.SetLastSetState(value, stateText);
  }
  return DbStatus::Success();
}

DbStatus ReadEnumLinks(DbQuery& query, EnumStateData& data) {
  if (DbStatus status = query.Open(kEnumLinkQuery); !status) return status;
  for (; !query.Eof(); query.Next()) {
    std::int32_t functionId = 0;
    std::int32_t parameterId = 0;
    std::int32_t setId = 0;
    (void)GetQueryFieldInt(query, "Function_id", functionId);
    (void)GetQueryFieldInt(query, "FunctionParameterId", parameterId);
    (void)GetQueryFieldInt(query, "EnumSet_id", setId);
    data.AddLink(functionId, parameterId, setId);
  }
  return DbStatus::Success();
}

void PutInUse(std::unique_ptr<EnumStateData> data) {
  if (!EnumStates.Replace(std::move(data))) {
    RunLogWrite("\n%-25s Enumeration tables not replaced: MappedParametersMutex not available", LogTimeNow().text);
  }
}

}  // namespace

int LoadEnumStateLists(const DbConnection& connection, std::pmr::memory_resource* memory) {
  WaitCursor cursor;
  DbStatus status;
  std::unique_ptr<EnumStateData> data;
  try {
    data = std::make_unique<EnumStateData>(memory);
    DbQuery query(connection);
    status = ReadEnumStates(query, *data);
    if (status) status = ReadEnumLinks(query, *data);
  } catch (const std::bad_alloc&) {
    // The half-built tables are released before the empty ones are allocated. The cursor is put
    // back early here, and below before the error box opens.
    data.reset();
    cursor.Restore();
    RunLogWrite("\n%-25s Enumeration tables could not be allocated; Enum parameters show no state texts",
                LogTimeNow().text);
    FreeEnumStateLists();
    return -1;
  }
  cursor.Restore();
  if (!status) {
    data.reset();
    ShowError(status.message, "Corvexanth");
    FreeEnumStateLists();
    return -1;
  }
  PutInUse(std::move(data));
  return 0;
}

// Empty tables take the place of the old ones, so lookups then give reference 0 rather than
// meeting a null pointer.
void FreeEnumStateLists() { PutInUse(std::make_unique<EnumStateData>()); }

std::int32_t FindEnumStateTexts(std::int32_t functionId, std::int32_t functionParameterId) {
  return EnumStates.FindEnumStateTexts(functionId, functionParameterId);
}

}  // namespace cvx
