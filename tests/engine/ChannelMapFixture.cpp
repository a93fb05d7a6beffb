/*
 * Gives each channel-map test a known starting state and the means to fill the map. The fixture's
 * constructor puts the global settings, map, grid and run state back to their defaults and points
 * ChannelMapPeers at its own recording objects, and the destructor takes those pointers away
 * again. The helper functions work on the same globals, so they need a live fixture. BuildSmallMap
 * uses them to add its entries one after another, and the order of its calls decides the order of
 * the map.
 */
#include "tests/engine/ChannelMapFixture.h"

#include <cstring>

#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "engine/ascbd/PddDecoder.h"
#include "engine/channels/ChannelDecode.h"
#include "engine/channels/MapEditState.h"
#include "platform/ByteRecord.h"
#include "tests/support/ChildProcess.h"

namespace cvx::testing {

double RecordingTxWords::TxMasterRate(std::uint32_t, std::uint32_t) const { return masterRate; }

std::optional<std::uint32_t> RecordingTxWords::DefineArinc429TxWord(std::uint32_t slot, std::uint32_t txChannel,
                                                                    std::uint32_t rateMultiple, std::uint32_t word,
                                                                    std::uint8_t adapterId) {
  // The request is recorded and the hook runs before the answer is chosen, so refused requests are
  // in the list too. A slot below 256 is a redefinition and comes back unchanged; a higher one
  // asks for a new slot, the first being 7, until slotsLeft runs out.
  definitions.push_back({slot, txChannel, rateMultiple, word, adapterId});
  if (onDefine) onDefine();
  if (slot < 256) return slot;
  if (slotsLeft == 0) return std::nullopt;
  --slotsLeft;
  return nextSlot++;
}

void RecordingTxWords::RestartTxSlots(std::uint8_t adapterId, std::uint32_t txChannel) {
  restarts.emplace_back(adapterId, txChannel);
}

std::array<std::int32_t, 256> FixedAbcLengths::MessageLengths() const {
  std::array<std::int32_t, 256> lengths{};
  // The two message ids that BuildSmallMap uses have a length; every other id reads 0.
  lengths[17] = 12;
  lengths[42] = 30;
  return lengths;
}

std::optional<std::string> ScriptedByteCount::AskBytesToCopy(const std::string& parameterName, std::int32_t bytes) {
  asked.emplace_back(parameterName, bytes);
  return answer;
}

ChannelMapTest::ChannelMapTest() {
  LastSettings = DefaultLastSettings();
  UpdateGridColumnNumbers();
  MapEditing = MapEditingState{};
  PddReceive = PddReceiveState{};
  ResetRunControlState();
  // The map is emptied before the grid is reset on it, so the grid starts out without entries.
  ClearChannelMap();
  ChannelMap.TotalStatusErrorCount = 0;
  ChannelGrid.Reset(ChannelMap);
  ChannelMapPeers = {&txWords, nullptr, nullptr, &abcLengths, &byteCount};
}

// The peers are pointers to members of this fixture, which are destroyed right after this body, so
// they must be cleared here.
ChannelMapTest::~ChannelMapTest() { ChannelMapPeers = {}; }

AscbdParameterToAdd AscbdParameter(const std::string& name, const std::string& dataType, std::int32_t parameterId,
                                   std::int32_t words) {
  AscbdParameterToAdd p;
  p.Name = name;
  p.DataType = dataType;
  p.Words = words;
  p.PathText = "FMS\\ADC1\\AirData\\" + name;
  // Function, instance, channel and parameter id end up as the four keys of the map entry, in that
  // order.
  p.FunctionId = 7;
  p.Channel = 1;
  p.FunctionParameterId = parameterId;
  p.Instance = 1;
  p.GroupText = "AirData";
  return p;
}

int AddAscbd(const AscbdParameterToAdd& parameter) {
  // The row is the one the addition chose, with 0 for a refusal. It is taken before the sort, so
  // it need not be the entry's row afterwards if the sort moves it.
  const int row = AddAscbdParameterToMap(parameter, parameter.Words);
  SortChannelMap();
  BuildChannelGrid();
  return row;
}

void BuildSmallMap() {
  AscbdParameterToAdd altRate = AscbdParameter("ALT_RATE", "Float", 101);
  altRate.Size = 32;
  altRate.Description = "Altitude rate, filtered";
  altRate.Offset = 2.5;
  altRate.Units = "ft/min";
  altRate.MinScale = -6000;
  altRate.MaxScale = 6000;
  altRate.Resolution = 0.5;
  altRate.BusRate = 25;
  AddAscbd(altRate);

  AscbdParameterToAdd discretes = AscbdParameter("DISC_WORDS", "Bitfield", 102, 2);
  discretes.Size = 8;
  discretes.Description = "Discrete words";
  discretes.Units = "  ";
  discretes.BusRate = 50;
  AddAscbd(discretes);

  // A type text in another case: an Int to the decoder, not one to the ZEB configuration's exact match.
  AscbdParameterToAdd mode = AscbdParameter("MODE_CNT", "int", 103);
  mode.Size = 8;
  mode.Description = "Mode counter";
  mode.Units = "cnt";
  mode.MaxScale = 255;
  mode.Resolution = 1;
  mode.BusRate = 100;
  AddAscbd(mode);

  // Labels are octal literals: 0203 is 131. The second label is a transmit one, so it asks the
  // recording peer for a slot, and the addition depends on the answer.
  AddArinc429ParameterToMap(5, 0203, "Baro altitude", 1, 0, 0, 50.0);
  AddArinc429ParameterToMap(5, 0310, "Test word TX", 2, 1, 5, 100.0);

  AnalogChannelToAdd volts;
  volts.AdapterId = 5;
  volts.InputChannel = 2;
  volts.Name = "Bus volts";
  volts.Description = "28V bus";
  volts.DataType = "Float";
  volts.Units = "V";
  volts.Offset = 0.5;
  volts.Scale = 2.0;
  volts.Resolution = 0.000305;
  volts.Minimum = -10;
  volts.Maximum = 10;
  volts.Rate = 50;
  AddAnalogChannelToMap(volts);

  const Arinc717ParameterRecord n1{0.125, "%RPM", "BNR"};
  AddArinc717ParameterToMap("FDR", "ENGINE", "N1_LEFT", &n1);
  AddArinc717ParameterToMap("FDR", "ENGINE", "N2_LEFT", nullptr);

  AbcVariableDefinition alt;
  // The record is declared without initial values, so all its bytes are zeroed before the fields
  // are filled in.
  std::memset(&alt, 0, sizeof alt);
  alt.Bus = 0;
  alt.MessageId = 17;
  SetFixedText(alt.VariableName, "ALT,FINE");
  SetFixedText(alt.MessageName, "ADC_MSG");
  SetFixedText(alt.Units, "ft");
  alt.MessageOffset = 4;
  alt.StartBit = 2;
  alt.BitCount = 12;
  alt.TypeCode = 0;
  alt.Resolution = 0.0625f;
  alt.Offset = -3;
  AddAscbAbcParameterToMap("LEFT SIDE", "ADC_MSG", "ALT,FINE", alt);

  AbcVariableDefinition trim = alt;
  trim.Bus = 1;
  trim.MessageId = 42;
  // The copy brought the units "ft" along, so they are emptied here. Its variable and message
  // names stay those of alt, as the entry's names come from the arguments of the call below.
  SetFixedText(trim.Units, "");
  trim.MessageOffset = 10;
  trim.StartBit = 0;
  trim.BitCount = 16;
  trim.TypeCode = 3;
  trim.Resolution = 0.1f;
  trim.Offset = 0;
  // The side, a backslash and this 40-character message name make 51 characters, two more than the
  // entry's name holds, so the name loses its final "_2".
  AddAscbAbcParameterToMap("RIGHT SIDE", "FLIGHT_CONTROL_COMPUTER_STATUS_MESSAGE_2", "PITCH_TRIM", trim);

  AscbdParameterToAdd flaps = AscbdParameter("FLAP_POS", "Enum", 104);
  flaps.Size = 4;
  flaps.Description = "Flap position";
  flaps.BusRate = 25;
  const int row = AddAscbd(flaps);
  // The row leads to the entry because AddAscbd has just rebuilt the grid. Changing the channel
  // directly calls for the sort and rebuild that follow.
  ChannelMap.EditEntry(ChannelGrid.EntryOfRow(row)).ChannelNumber = kUnassignedChannel;
  SortChannelMap();
  BuildChannelGrid();
  Frames.CurrentFrameNumber = kSmallMapFrameNumber;
}

std::string GoldenPath(const std::string& name) { return SourcePath("tests/engine/golden/" + name); }

std::vector<std::uint8_t> GoldenBytes(const std::string& name) { return ReadFileBytes(GoldenPath(name)); }

}  // namespace cvx::testing
