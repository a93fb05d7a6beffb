// The enumeration-state tables of the ESCAPE database: per enumeration set the texts of states 0..255,
// and the link from each Enum parameter (function id, function parameter id) to its set. They are the
// channel map's EnumStateTables peer: entries keep a reference (a set number), never a pointer.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/channels/ChannelMapPeers.h"
#include "platform/db/DbConnection.h"

namespace cvx {

inline constexpr std::string_view kUnknownStateText = "Unknown State";
inline constexpr int kEnumStateCount = 256;
// A state text holds at most this many 8-bit characters.
inline constexpr std::size_t kEnumStateTextMost = 99;

// One load's sets and links, read whole before it replaces the tables in use.
class EnumStateData {
 public:
  explicit EnumStateData(std::pmr::memory_resource* memory = std::pmr::get_default_resource());

  // Appends a set whose states all read "Unknown State"; a second set of the same id is not found by links.
  void AddSet(std::int32_t setId);
  // Sets the state of the last set made (Windows-1252, cut to 99 characters); no set yet: nothing.
  void SetLastSetState(int value, std::string_view text);
  // Links the parameter to the first set of that id (none: no table); the first link of a parameter holds.
  void AddLink(std::int32_t functionId, std::int32_t functionParameterId, std::int32_t setId);

  std::size_t SetCount() const { return sets_.size(); }
  std::size_t LinkCount() const { return linkRows_; }
  // 0 (no table) or the set number from 1.
  std::int32_t FindReference(std::int32_t functionId, std::int32_t functionParameterId) const;
  // Empty for a reference that is no set.
  std::string_view StateText(std::int32_t reference, std::uint8_t value) const;

 private:
  struct TextSpan {
    std::uint32_t offset;
    std::uint32_t length;
  };
  struct Set {
    std::int32_t id;
    std::array<TextSpan, kEnumStateCount> states;
  };
  static std::uint64_t Key(std::int32_t functionId, std::int32_t functionParameterId);

  std::pmr::string texts_;
  std::pmr::vector<Set> sets_;
  std::pmr::unordered_map<std::int32_t, std::int32_t> setNumbers_;
  std::pmr::unordered_map<std::uint64_t, std::int32_t> links_;
  std::size_t linkRows_ = 0;
};

class EnumStateLists final : public EnumStateTables {
 public:
  EnumStateLists();

  std::int32_t FindEnumStateTexts(std::int32_t functionId, std::int32_t functionParameterId) override;
  std::string_view StateText(std::int32_t reference, std::uint8_t value) const override;

  // Puts the data in use, the channel map's references renewed, under "MappedParametersMutex" (the
  // formatter reads the texts under it); the old data is freed after the lock. False when the mutex
  // could not be had: the old data stays.
  bool Replace(std::unique_ptr<EnumStateData> data);
  const EnumStateData& Data() const { return *data_; }

 private:
  std::unique_ptr<EnumStateData> data_;
};

// The tables of the main window, installed as ChannelMapPeers.enumStates.
extern EnumStateLists EnumStates;
void InstallEnumStateLists();

// Reads the enumeration sets and links of the database into new tables, then puts them in use. 0 on
// success; -1 when a query fails (its reason shown before any lock is taken) or the tables cannot be
// allocated (a run-log line): the tables are then empty and the program goes on. Call without
// "MappedParametersMutex" held.
int LoadEnumStateLists(const DbConnection& connection,
                       std::pmr::memory_resource* memory = std::pmr::get_default_resource());
// Empties the tables (the channel map's references to them become 0).
void FreeEnumStateLists();
// The state-text table of an Enum parameter, 0 when it has none.
std::int32_t FindEnumStateTexts(std::int32_t functionId, std::int32_t functionParameterId);

}  // namespace cvx
