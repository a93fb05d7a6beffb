// The formatter tests' common ground: a clean map, display table and source tables for each test, a
// registry with one parameter of every type whose read buffer the test writes, and entries of every
// source kind built directly, keys and all.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/channels/ChannelMapPeers.h"
#include "engine/channels/DisplayTable.h"
#include "tests/engine/ChannelMapFixture.h"
#include "tests/support/TestUiDispatcher.h"

namespace cvx::testing {

// The registry's parameters: one group (kValueGroup) holds a parameter of each type at its own offset;
// another (kOtherGroup) one Float, for a block in a different state.
inline constexpr std::uint32_t kValueGroup = 0;
inline constexpr std::uint32_t kOtherGroup = 1;
struct TestRegistryParameter {
  std::uint32_t id;
  const char* dataType;
  std::uint32_t byteOffset;  // in its group
};
// Float: the field x 0.5 - 100. Int12: a 12-bit field. OwnStatus: a Float whose own status parameter is
// the discrete status at kOwnStatusOffset. EnumWithText has state texts (EnumTexts below).
inline constexpr TestRegistryParameter kFloat{1, "Float", 0};
inline constexpr TestRegistryParameter kInt{2, "Int", 4};
inline constexpr TestRegistryParameter kInt12{3, "Int", 8};
inline constexpr TestRegistryParameter kUint{4, "Uint", 12};
inline constexpr TestRegistryParameter kStatus{5, "DiscreteStatus", 16};
inline constexpr TestRegistryParameter kEnum{6, "Enum", 20};
inline constexpr TestRegistryParameter kBinary{7, "Binary", 24};      // 12 bytes
inline constexpr TestRegistryParameter kText{8, "Text", 40};          // 8 characters
inline constexpr TestRegistryParameter kBitfield{9, "Bitfield", 60};  // 8 bytes
inline constexpr TestRegistryParameter kOwnStatus{10, "Float", 68};
inline constexpr std::uint32_t kOwnStatusOffset = 72;
inline constexpr TestRegistryParameter kEnumWithText{12, "Enum", 76};
inline constexpr TestRegistryParameter kOtherFloat{20, "Float", 0};  // in kOtherGroup

// State texts for kEnumWithText: value 0x1A reads "Armed, ready", every other value "Unknown State".
class EnumTexts final : public EnumStateTables {
 public:
  std::int32_t FindEnumStateTexts(std::int32_t functionId, std::int32_t functionParameterId) override;
  std::string_view StateText(std::int32_t reference, std::uint8_t value) const override;
};

inline constexpr std::int32_t kTestAdapter = 5;

class FormatterTest : public ChannelMapTest {
 protected:
  FormatterTest();
  ~FormatterTest() override;

  // Appends the entry at the next free channel, binds it and rebuilds the grid; its index.
  std::int32_t Add(ChannelMapEntry entry);
  // A new map: every entry gone, the display table cleared.
  void ClearMap();
  // The display row k of an entry.
  const DisplayTextRow& RowOf(std::int32_t entry, std::int32_t k = 0) const;
  // One pass, holding the mutex as the formatter's callers do.
  void Pass();

  TestUiDispatcher ui;
  EnumTexts enumTexts;
};

ChannelMapEntry AscbdEntry(const TestRegistryParameter& parameter, std::int32_t sourceKind, std::int32_t words = 1);
ChannelMapEntry Arinc429Entry(std::int32_t channel, std::int32_t label, std::int32_t kind, std::uint32_t wordTemplate);
ChannelMapEntry AnalogEntry(std::int32_t kind, double scale, double offset, double minimum, double maximum);
ChannelMapEntry Arinc717Entry();
ChannelMapEntry AbcEntry(std::int32_t messageId, std::int32_t typeCode);

// The adapter's status record with an analog count on input 2 and a frame count.
void StoreAnalogStatus(std::uint16_t count, std::uint32_t frameCount);

// The A/B/C variable of AbcEntry: message 17 at position 9 of slot kAbcTestSlot on bus 0, the word at
// message offset 2, start bit 4, 8 bits, resolution 0.5.
inline constexpr int kAbcTestSlot = 3;
void StoreAbcFrame(std::uint16_t word);

}  // namespace cvx::testing
