/*
 * Puts the engine's global tables into a known state for each formatter test and builds the inputs
 * the tests feed them. The constructor clears the shared tables, loads an in-memory registry and
 * marks both of its groups readable. A test then makes an entry with one of the builders, passes
 * it to Add, stores source data in the registry's read buffer, the adapter status or the A/B/C
 * frame ring, and calls Pass to format it. Builders and store functions share fixed keys, such as
 * kTestAdapter and analog input 2, and must change together.
 */
#include "tests/engine/FormatterFixture.h"

#include <array>
#include <chrono>
#include <cstring>

#include "engine/A429LabelTable.h"
#include "engine/Arinc717Values.h"
#include "engine/RunControl.h"
#include "engine/abc/AbcFrameRing.h"
#include "engine/adapter/AdapterTables.h"
#include "engine/ascbd/PddParameters.h"
#include "engine/channels/ChannelFormatter.h"
#include "engine/channels/CsvCapture.h"
#include "platform/ByteRecord.h"
#include "platform/NamedMutex.h"
#include "tests/engine/FormatterRegistry.h"

namespace cvx::testing {

namespace {

// The two groups take the indices 0 and 1 in order of adding, which is what kValueGroup and
// kOtherGroup hold; swapping the calls would give the larger buffer to the wrong one.
std::vector<std::uint8_t> MakeTestRegistry() {
  FormatterRegistry registry;
  registry.AddGroup(4096);
  registry.AddGroup(64);
  // Type, id, group and offset are overwritten here, so a caller's fields carry just the rest:
  // mask, scale, size or status.
  const auto add = [&](const TestRegistryParameter& p, std::uint32_t type, RegistryParameter fields = {}) {
    fields.type = type;
    fields.id = p.id;
    fields.group = kValueGroup;
    fields.byteOffset = p.byteOffset;
    return registry.Add(fields);
  };
  add(kFloat, kPddTypeFloat, {.scale = 0.5f, .offset = -100.0f});
  add(kInt, kPddTypeInt);
  add(kInt12, kPddTypeInt, {.mask = 0xFFF});
  add(kUint, kPddTypeUint);
  add(kStatus, kPddTypeStatus, {.mask = 3, .statusKind = kStatusKindDiscrete});
  add(kEnum, kPddTypeEnum, {.mask = 0xFF});
  add(kBinary, kPddTypeBinary, {.size = 12});
  add(kText, kPddTypeText, {.size = 8});
  add(kBitfield, kPddTypeBitfield, {.size = 8});
  // Must be added before kOwnStatus, which needs the returned index. Status parameters count from
  // 1 and kStatus took 1, so this one is 2.
  const std::uint32_t ownStatus =
      add({11, "DiscreteStatus", kOwnStatusOffset}, kPddTypeStatus, {.mask = 3, .statusKind = kStatusKindDiscrete});
  add(kOwnStatus, kPddTypeFloat, {.statusIndex = ownStatus});
  add(kEnumWithText, kPddTypeEnum, {.mask = 0xFF});
  // Added without the lambda, which would force the parameter into kValueGroup.
  registry.Add(
      {.type = kPddTypeFloat, .id = kOtherFloat.id, .group = kOtherGroup, .byteOffset = kOtherFloat.byteOffset});
  return registry.Build();
}

// Gives the defaults for a one-word, 32-bit source; the builders below then set keys and override
// what differs.
ChannelMapEntry EntryNamed(std::string_view name, std::string_view dataType, std::int32_t sourceKind) {
  ChannelMapEntry entry = DefaultChannelMapEntry();
  SetFixedText(entry.Name, name);
  SetFixedText(entry.DataType, dataType);
  entry.SourceKind = sourceKind;
  entry.SourceSize = 32;
  entry.SizeInWords = 1;
  return entry;
}

}  // namespace

// Returns 1 as the reference for kEnumWithText and 0 for other parameters; StateText gives text
// for reference 1 alone.
std::int32_t EnumTexts::FindEnumStateTexts(std::int32_t, std::int32_t functionParameterId) {
  return functionParameterId == static_cast<std::int32_t>(kEnumWithText.id) ? 1 : 0;
}

std::string_view EnumTexts::StateText(std::int32_t reference, std::uint8_t value) const {
  if (reference != 1) return {};
  return value == 0x1A ? "Armed, ready" : "Unknown State";
}

// The tables are globals that outlive a test, so whatever an earlier one left is cleared first.
// The statuses come after LoadRegistry because they are written into the blocks looked up in the
// decoder's state.
FormatterTest::FormatterTest() {
  ChannelMapPeers.enumStates = &enumTexts;
  A429LabelTable.Clear();
  Arinc717Values.Close();
  AbcFrames.Clear();
  AdapterLink.Reset();
  ClearDisplayTable();
  DisplayReaders.GridGone();
  EXPECT_EQ(LoadRegistry(MakeTestRegistry()), 0);
  SetReadStatus(kValueGroup, 0);
  SetReadStatus(kOtherGroup, 0);
  RunControl.AcquisitionReady = true;
}

FormatterTest::~FormatterTest() {
  StopCsvCapture();
  DisplayReaders.GridGone();
}

// Channel numbers follow the count before appending: 100, 110, 120 and so on, replacing the number
// the caller set. The decode item is resolved before the sort and grid build, and the index
// returned is the one Append gave.
std::int32_t FormatterTest::Add(ChannelMapEntry entry) {
  entry.ChannelNumber = static_cast<std::uint32_t>(100 + 10 * ChannelMap.Count());
  const std::int32_t index = ChannelMap.Append(entry, DataTypeCodeOf(FixedText(entry.DataType)));
  ResolveChannelDecodeItem(index);
  SortChannelMap();
  BuildChannelGrid();
  return index;
}

void FormatterTest::ClearMap() {
  ClearChannelMap();
  BuildChannelGrid();
  ClearDisplayTable();
}

const DisplayTextRow& FormatterTest::RowOf(std::int32_t entry, std::int32_t k) const {
  return DisplayTable.Row(ShownDisplayRows(entry).first + k);
}

// A failed ASSERT_TRUE leaves only this function, so the test body goes on with unformatted rows
// after the failure is recorded.
void FormatterTest::Pass() {
  MutexLock lock("MappedParametersMutex", std::chrono::milliseconds(5000));
  ASSERT_TRUE(lock);
  FormatChannelValues();
}

// The keys run function, instance, channel, parameter, here 7, 1, 1 and the id, matching the
// constants the registry's records are built from.
ChannelMapEntry AscbdEntry(const TestRegistryParameter& parameter, std::int32_t sourceKind, std::int32_t words) {
  ChannelMapEntry entry = EntryNamed("1, P" + std::to_string(parameter.id), parameter.dataType, sourceKind);
  entry.Key[0] = static_cast<std::int32_t>(kRegistryFunctionId);
  entry.Key[1] = static_cast<std::int32_t>(kRegistryInstance);
  entry.Key[2] = static_cast<std::int32_t>(kRegistryChannel);
  entry.Key[3] = static_cast<std::int32_t>(parameter.id);
  entry.SizeInWords = words;
  SetFixedText(entry.Units, "ft");
  return entry;
}

// The kind's distance from kSourceArinc429 selects the format text, so kind must not lie below
// that base. The blanks around the name are part of the entry.
ChannelMapEntry Arinc429Entry(std::int32_t channel, std::int32_t label, std::int32_t kind, std::uint32_t wordTemplate) {
  ChannelMapEntry entry = EntryNamed(" A429 ", Arinc429FormatText(kind - kSourceArinc429), kind);
  entry.Key[1] = kTestAdapter;
  entry.Key[2] = channel;
  entry.Key[3] = label;
  entry.WordTemplate = static_cast<std::int32_t>(wordTemplate);
  entry.Rate = 50.0;
  return entry;
}

ChannelMapEntry AnalogEntry(std::int32_t kind, double scale, double offset, double minimum, double maximum) {
  ChannelMapEntry entry = EntryNamed("Bus volts", "ANALOG IN +/-10 VDC", kind);
  entry.Key[1] = kTestAdapter;
  // The same input that StoreAnalogStatus fills; a different number here would miss the stored
  // count.
  entry.Key[2] = 2;
  entry.Scale = scale;
  entry.Offset = offset;
  entry.Minimum = minimum;
  entry.Maximum = maximum;
  entry.Rate = 50.0;
  SetFixedText(entry.Units, "V");
  return entry;
}

ChannelMapEntry Arinc717Entry() {
  ChannelMapEntry entry = EntryNamed("N1_LEFT", "BNR", kSourceArinc717Entry);
  SetFixedText(entry.FullName, "FDR\\ENGINE\\N1_LEFT");
  return entry;
}

// The type code goes both into the source kind, as an offset from kSourceAscbAbc, and into
// TypeCode, so the two agree. SourceSize replaces the 32 bits set by EntryNamed.
ChannelMapEntry AbcEntry(std::int32_t messageId, std::int32_t typeCode) {
  ChannelMapEntry entry = EntryNamed("PITCH", "BNR", kSourceAscbAbc + typeCode);
  entry.Key[0] = messageId;
  entry.Key[1] = 4;
  entry.Key[2] = 0;
  entry.Key[3] = 2;
  entry.SourceSize = 8;
  entry.TypeCode = typeCode;
  entry.Resolution = 0.5;
  return entry;
}

// The record is zeroed first, so fields other than the frame count and input 2 read as 0. The low
// byte of the sender value is kTestAdapter, the number the entries hold in Key[1].
void StoreAnalogStatus(std::uint16_t count, std::uint32_t frameCount) {
  AdapterStatusRecord record{};
  record.FrameCount = frameCount;
  record.AnalogInputCounts[2] = count;
  std::array<std::uint8_t, sizeof record> bytes;
  std::memcpy(bytes.data(), &record, sizeof record);
  AdapterLink.StoreStatusDatagram(127u << 24 | static_cast<std::uint32_t>(kTestAdapter), bytes);
}

// The word goes low byte first: 0x1234 puts 0x34 at offset 2 of the message and 0x12 at offset 3.
// The 9 in both indices must equal positions[17], so an entry needs message id 17 to refer to this
// data.
void StoreAbcFrame(std::uint16_t word) {
  std::array<std::uint8_t, kAbcFrameBytes> frame{};
  frame[kAbcSlotByte] = kAbcTestSlot;
  frame[kAbcStreamStart + 9 + 2] = static_cast<std::uint8_t>(word);
  frame[kAbcStreamStart + 9 + 3] = static_cast<std::uint8_t>(word >> 8);
  AbcMessagePositions positions{};
  positions[17] = 9;
  AbcFrames.StoreFrame(0, frame, positions);
}

}  // namespace cvx::testing
