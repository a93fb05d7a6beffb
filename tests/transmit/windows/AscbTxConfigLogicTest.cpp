// The transmit configuration window's logic without widgets: its settings, the states of its controls, the
// Start refusals (each with its box, nothing started or sent), a live start without sockets and the NIC IDs
// command, the NIC IDs of registries, Get First, and a playback to its end with the end notices that must
// and must not stop it.
#include "transmit/windows/AscbTxConfigLogic.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/adapter/AdapterTables.h"
#include "engine/adapter/KEST10Cmd.h"
#include "engine/ascbd/EscapeRegistry.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestUiDispatcher.h"
#include "tests/transmit/TransmitFixture.h"
#include "tests/transmit/TxPlaybackFixture.h"

namespace cvx {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;

constexpr int kAdapter = 9;
constexpr const char* kAdapterAddress = "127.0.0.9";
// The same address as the text above, in host order as AdapterLink takes it; its last byte, 9, is
// the adapter ID.
constexpr std::uint32_t kAdapterHostOrder = 0x7F000009;

// The defaults are just enough for a playback start: the refusal table shows that level 5 is
// turned down even with all capability bits, and level 6 with 0xBF, which lacks bit 0x40 alone.
struct AdapterStatus {
  std::uint32_t level = 6;
  std::uint8_t capabilities = 0x40;
  std::uint8_t modeFlags = 0;
};

void StoreStatus(std::uint32_t address, const AdapterStatus& s) {
  AdapterStatusRecord record{};
  record.SoftwareLevel = s.level;
  record.CapabilityBits = s.capabilities;
  record.ModeFlags = s.modeFlags;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
  AdapterLink.StoreStatusDatagram(address, {bytes, sizeof record});
}

std::size_t ArmedCommandCount() {
  ArmedCommands armed{};
  return AdapterCommandMailboxes.TakeArmed(armed);
}

// A registry file of six words: the endian marker, then word 5 with the NIC ID in its middle byte.
std::string NicIdRegistry(const std::string& path, std::uint32_t marker, std::uint32_t nicId, std::size_t bytes = 24) {
  // The ID is shifted into bits 16 to 23 and the byte below it is set to 1, so reading the wrong
  // byte gives a wrong ID: 33 makes the word 0x00210100. A smaller byte count cuts the file short,
  // and 0 makes it empty; it must not exceed the 24 bytes of the array.
  const std::uint32_t words[6] = {marker, 100, 3, 0, 7, nicId << 16 | 0x0100};
  testing::WriteFileBytes(path, words, bytes);
  return path;
}

// Runs the window's logic with its controls as plain data. Registry, adapter table and command
// mailboxes are process-wide, so they are set up and cleared around each test, and two local
// receivers catch the frames and commands that would go to an adapter.
class AscbTxLogicTest : public ::testing::Test {
 protected:
  AscbTxLogicTest() {
    SetAppRegistry(&store_);
    AdapterLink.Reset();
    AdapterCommandMailboxes.DisarmAll();
    // Adapter 7 is stored so that adapter 9 is not the first item; a start that ignored the chosen
    // index would go to the wrong one.
    StoreStatus(0x7F000007, {});
    StoreStatus(kAdapterHostOrder, {});
    std::filesystem::create_directories(folder_);
  }
  ~AscbTxLogicTest() override {
    // Destroying the logic first ends whatever it still runs while the registry and adapter table
    // are in place. Tests can therefore finish with a playback going.
    logic_.reset();
    AdapterLink.Reset();
    AdapterCommandMailboxes.DisarmAll();
    SetAppRegistry(nullptr);
  }

  // Created on first use and kept until the test resets it. The ports are those of the fixture's
  // receivers, so playback frames and commands arrive in separate places and can be checked apart.
  AscbTxConfigLogic& Logic() {
    if (!logic_) {
      AscbTxPorts ports;
      ports.playback = frames_.Port();
      ports.command = commands_.Port();
      logic_ = std::make_unique<AscbTxConfigLogic>(ports);
    }
    return *logic_;
  }
  // Start on adapter 9, the second item of the list.
  void StartOnAdapter9() {
    // The list must be filled before a start, since the start takes an index into it. A failed
    // ASSERT returns from this helper alone, so callers check the mode afterwards.
    const std::vector<AscbTxAdapterItem>& items = Logic().FillAdapterList();
    ASSERT_EQ(items.size(), 2u);
    ASSERT_EQ(items[1].id, kAdapter);
    Logic().StartButtonClick(1);
  }
  std::string LastBox() const {
    const std::vector<testing::ShownMessage> shown = dialogs_.Messages();
    return shown.empty() ? "(none)" : shown.back().text;
  }
  std::string Set(const std::string& name, const std::string& fields = "") {
    // EXPECT is used because the function returns a value, and ASSERT works only in functions
    // returning void. The path given back is that of the first segment.
    EXPECT_TRUE(testing::WriteTxSet(folder_, name, fields));
    return folder_ + "/" + name + ".01";
  }
  // Checks the idle mode together with both bus threads, the playback thread and the armed
  // commands, so a refusal that came halfway through a start would show.
  void ExpectNothingRuns() {
    EXPECT_EQ(Logic().Mode(), AscbTxMode::Idle);
    EXPECT_EQ(Logic().StartCaption(), "Start");
    EXPECT_EQ(Logic().BusThread(0), nullptr);
    EXPECT_EQ(Logic().BusThread(1), nullptr);
    EXPECT_EQ(Logic().PlaybackThread(), nullptr);
    EXPECT_EQ(ArmedCommandCount(), 0u);
  }

  testing::TempBaseFolder base_;
  MemoryRegistryStore store_;
  testing::ScriptedDialogs dialogs_;
  testing::TestUiDispatcher dispatcher_;
  testing::FrameReceiver frames_{kAdapterAddress};
  testing::FrameReceiver commands_{kAdapterAddress};
  std::string folder_ = base_.Root() + "/v1.2";
  std::unique_ptr<AscbTxConfigLogic> logic_;
};

TEST_F(AscbTxLogicTest, TheControlsTakeTheStoredSettingsOnlyWhereTheyHoldSomething) {
  struct SettingsCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> values;
    std::function<void(const AscbTxControls&)> expect;
  };
  // An empty store and a store without WriteNicIds differ: the first leaves the box checked, the
  // second clears it. The enable boxes accept TRUE in capitals alone. An empty stored text does
  // not replace the default, and an unknown mode counts as Live.
  const SettingsCase cases[] = {
      {"nothing stored", {},
       [](const AscbTxControls& c) {
         EXPECT_TRUE(c.live);
         EXPECT_TRUE(c.writeNicIds);
         EXPECT_EQ(c.nicIds[0], "0x00000000");
         EXPECT_EQ(c.irigStart, "001:00:00:00");
       }},
      {"playback",
       {{"TxMode", "Playback"}, {"TxPlaybackFile", "/rec/Flight.01"}, {"IrigStartTime", "123:14:00:00"},
        {"Bus0TxEnable", "TRUE"}, {"Bus1TxEnable", "true"}, {"WriteNicIds", "TRUE"}, {"Bus0NicIds", "0x00000004"},
        {"Bus1NicIds", ""}, {"Bus0TxRegistryPath", "/r0.le_reg"}, {"Bus1TxConfigFilePath", "/c1.cfg"}},
       [](const AscbTxControls& c) {
         EXPECT_FALSE(c.live);
         EXPECT_EQ(c.playbackFile, "/rec/Flight.01");
         EXPECT_EQ(c.irigStart, "123:14:00:00");
         EXPECT_TRUE(c.txEnable[0]);
         EXPECT_FALSE(c.txEnable[1]) << "only TRUE checks";
         EXPECT_TRUE(c.writeNicIds);
         EXPECT_EQ(c.nicIds[0], "0x00000004");
         EXPECT_EQ(c.nicIds[1], "0x00000000") << "an empty value keeps the text";
         EXPECT_EQ(c.registryPath[0], "/r0.le_reg");
         EXPECT_EQ(c.configPath[1], "/c1.cfg");
       }},
      {"live, no WriteNicIds", {{"TxMode", "Live"}, {"IrigStartTime", ""}},
       [](const AscbTxControls& c) {
         EXPECT_TRUE(c.live);
         EXPECT_FALSE(c.writeNicIds) << "absent from a stored key";
         EXPECT_EQ(c.irigStart, "001:00:00:00");
       }},
      {"unknown mode", {{"TxMode", "Remote"}}, [](const AscbTxControls& c) { EXPECT_TRUE(c.live); }},
  };
  for (const SettingsCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own store, because values left by an earlier case would turn the empty
    // store into one that holds something.
    MemoryRegistryStore store;
    for (const auto& [name, value] : c.values) store.WriteString("", name, value);
    SetAppRegistry(&store);
    const AscbTxConfigLogic logic;
    c.expect(logic.Controls());
    // The shared store is put back before the local one goes out of scope; otherwise the global
    // pointer would refer to a destroyed object.
    SetAppRegistry(&store_);
  }
}

TEST_F(AscbTxLogicTest, EachEditAndModeClickWritesItsValueAndStartWritesTheRestBeforeItsChecks) {
  // The reference reaches into the logic's own controls. A test changes the data as a widget would
  // and then calls the matching handler, which does the storing.
  AscbTxControls& c = Logic().Controls();
  c.registryPath = {"/a.le_reg", "/b.le_reg"};
  c.configPath = {"/a.cfg", "/b.cfg"};
  c.playbackFile = "/x.02";
  c.irigStart = "200:00:00:00";
  c.live = false;
  for (int bus = 0; bus < 2; ++bus) {
    Logic().RegistryEditChange(bus);
    Logic().ConfigEditChange(bus);
  }
  Logic().PBFileEditChange();
  Logic().IrigStartEditChange();
  Logic().ModeButtonClick();
  // No handler is called for the enable boxes, the NIC ID texts and the write box. Their values
  // reach the store through Start.
  c.txEnable = {true, false};
  c.nicIds = {"1", "0x2"};
  c.writeNicIds = false;
  // Index -1 means that no adapter is selected. The start is refused, yet the values are already
  // stored by then, which is the order this test fixes.
  Logic().StartButtonClick(-1);
  EXPECT_EQ(LastBox(), "No Kestrel-10 Selected");
  const std::pair<const char*, const char*> written[] = {
      {"Bus0TxRegistryPath", "/a.le_reg"}, {"Bus1TxRegistryPath", "/b.le_reg"}, {"Bus0TxConfigFilePath", "/a.cfg"},
      {"Bus1TxConfigFilePath", "/b.cfg"},  {"TxPlaybackFile", "/x.02"},         {"IrigStartTime", "200:00:00:00"},
      {"TxMode", "Playback"},              {"Bus0TxEnable", "TRUE"},            {"Bus1TxEnable", "FALSE"},
      {"Bus0NicIds", "1"},                 {"Bus1NicIds", "0x2"},               {"WriteNicIds", "FALSE"},
  };
  for (const auto& [name, value] : written) EXPECT_EQ(store_.ReadString("", name), value) << name;
  c.live = true;
  Logic().ModeButtonClick();
  EXPECT_EQ(store_.ReadString("", "TxMode"), "Live");
}

TEST_F(AscbTxLogicTest, ARefusedStartShowsItsBoxAndStartsOrSendsNothing) {
  // Four frames at 12.5 ms cover only 50 ms from 14:05:59, so the start time 14:06:00 in the last
  // case lies beyond the recording.
  const std::string playable = Set("Flight", R"("segments": [4], "irig": {"start": "123:14:05:59.000000"})");
  testing::WriteFileBytes(folder_ + "/Foreign.01", "not a recording at all", 22);
  // The status and icon defaults fit the ordinary case, an able adapter and an error box, so a row
  // names just what differs.
  struct Refusal {
    const char* name;
    std::function<void(AscbTxControls&)> setup;
    std::string text;
    AdapterStatus status{};
    bool adapterGone = false;
    DialogIcon icon = DialogIcon::Error;
  };
  const auto playback = [&](const std::string& file, const char* start) {
    // The file path is captured by value: some callers pass a temporary string that no longer
    // exists when the setup runs.
    return [file, start](AscbTxControls& c) {
      c.live = false;
      c.playbackFile = file;
      c.irigStart = start;
    };
  };
  // Live with NIC IDs written and no bus enabled is where each control starts.
  const auto live = [](AscbTxControls&) {};
  const char* const kInvalidIrig = "Invalid IRIG Time Specified.";
  const std::string kNotSupported =
      "Host Transmit Playback is not supported in this version of the Kestrel-10 software."
      "\n\nPlease update the Kestrel-10 software to the latest version.";
  // The rows sit on the edges of the accepted ranges: 0x100000000 is the first value that does not
  // fit in 32 bits, day 367, hour 24, minute 60 and second 60 are each one too many, and day 0 is
  // one too few. The bus 1 registry is given as an existing folder, which counts as not found.
  const Refusal refusals[] = {
      {"adapter gone", live, "Invalid Kestrel-10 IP Address", {}, true},
      {"bus 0 registry", [](AscbTxControls& c) { c.txEnable[0] = true; },
       "Bus 0 ESCAPE Registry Not Specified or Not Found"},
      {"bus 1 registry",
       [&](AscbTxControls& c) {
         c.txEnable[1] = true;
         c.registryPath[1] = folder_;
       },
       "Bus 1 ESCAPE Registry Not Specified or Not Found"},
      {"hardware PDD", live,
       "The Kestrel-10 has the Hardware PDD enabled, which replaces the functionality of this ASCB Transmit "
       "Configuration window and results in the transmit data generated by Corvexanth to be ignored by the "
       "Kestrel-10. Typically this window should NOT be used when the Hardware PDD is enabled.\n\nContinue anyways?",
       {6, 0x40, 0x10}, false, DialogIcon::Warning},
      {"bus 0 NIC IDs", [](AscbTxControls& c) { c.nicIds[0] = "12z"; },
       "Bus 0 NIC IDs must be a number, decimal or 0x hexadecimal."},
      {"bus 1 NIC IDs", [](AscbTxControls& c) { c.nicIds[1] = "0x100000000"; },
       "Bus 1 NIC IDs must be a number, decimal or 0x hexadecimal."},
      {"level 5", playback(playable, "001:00:00:00"), kNotSupported, {5, 0xFF, 0}},
      {"no capability", playback(playable, "001:00:00:00"), kNotSupported, {6, 0xBF, 0}},
      {"foreign file", playback(folder_ + "/Foreign.01", "001:00:00:00"), "Playback File Not Found or is Invalid"},
      {"missing file", playback(folder_ + "/Gone.01", "001:00:00:00"), "Playback File Not Found or is Invalid"},
      {"IRIG not BCD", playback(playable, "001:1A:00:00"), kInvalidIrig},
      {"IRIG three fields", playback(playable, "1:0:0"), kInvalidIrig},
      {"IRIG trailing text", playback(playable, "001:00:00:00x"), kInvalidIrig},
      {"IRIG day 0", playback(playable, "000:10:00:00"), kInvalidIrig},
      {"IRIG day 367", playback(playable, "367:00:00:00"), kInvalidIrig},
      {"IRIG hour 24", playback(playable, "123:24:00:00"), kInvalidIrig},
      {"IRIG minute 60", playback(playable, "123:14:60:00"), kInvalidIrig},
      {"IRIG second 60", playback(playable, "123:14:05:60"), kInvalidIrig},
      {"past the end", playback(playable, "123:14:06:00"), "IRIG Time Exceeds End of Recording."},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    StoreStatus(kAdapterHostOrder, r.status);
    // Back to the default controls, so that nothing a previous row set can cause this row's
    // refusal.
    Logic().Controls() = AscbTxControls{};
    r.setup(Logic().Controls());
    Logic().FillAdapterList();
    // The table is emptied after the list was filled. Index 1 still names an item, but the adapter
    // behind it is no longer known.
    if (r.adapterGone) AdapterLink.Reset();
    // The warning is a question, unlike the error boxes, so its answer must be queued before the
    // click. No has to leave everything stopped.
    if (r.icon == DialogIcon::Warning) dialogs_.AnswerNext(DialogResult::No);
    Logic().StartButtonClick(1);
    const std::vector<testing::ShownMessage> shown = dialogs_.Messages();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().text, r.text);
    EXPECT_EQ(shown.back().caption, "Corvexanth");
    EXPECT_EQ(shown.back().icon, r.icon);
    ExpectNothingRuns();
    // The adapter gone case removed adapter 7 too. It is stored again so that index 1 keeps
    // meaning adapter 9, whose own status is renewed at the top of the loop.
    StoreStatus(0x7F000007, {});
  }
  // Datagrams need a moment to arrive, so checking at once could find the receivers empty although
  // something had been sent.
  std::this_thread::sleep_for(150ms);
  EXPECT_TRUE(commands_.Take().empty()) << "no command went to the adapter";
  EXPECT_TRUE(frames_.Take().empty());
}

TEST_F(AscbTxLogicTest, AStartTimeIsFourFieldsOfDecimalDigitsOfAValidTime) {
  // The time is packed as decimal digits, one per four bits: four digits of day, then two each for
  // hour, minute and second, with the low 24 bits left zero. Day 366 is accepted without regard to
  // the year.
  EXPECT_EQ(ParseTxIrigStart("366:23:59:59"), std::uint64_t{0x0366'23'59'59} << 24);
  // Fields may have fewer digits than the usual form; 1:2:3:4 is day 1, 02:03:04.
  EXPECT_EQ(ParseTxIrigStart("1:2:3:4"), std::uint64_t{0x0001'02'03'04} << 24);
  // The refused forms include a leading blank, a fifth field, an empty field and a sign, so the
  // whole text has to match and not just its beginning.
  for (const char* refused : {"", "001:1A:00:00", "1:0:0", "001:00:00:00x", " 001:00:00:00", "001:00:00:00:00",
                              "001::00:00", "000:00:00:00", "367:00:00:00", "001:24:00:00", "001:00:60:00",
                              "001:00:00:60", "-01:00:00:00"}) {
    EXPECT_FALSE(ParseTxIrigStart(refused)) << refused;
  }
}

TEST_F(AscbTxLogicTest, EachStateEnablesItsControls) {
  AscbTxControls& c = Logic().Controls();
  c.live = true;
  c.writeNicIds = true;
  // The result is a copy of the states at the time of the call, so it has to be fetched again
  // after a change to the controls.
  AscbTxControlStates s = Logic().UpdateControlStates();
  EXPECT_TRUE(s.modeButtons && s.liveSetup && s.nicIds);
  EXPECT_FALSE(s.playbackFile || s.irigStart);
  c.writeNicIds = false;
  EXPECT_FALSE(Logic().UpdateControlStates().nicIds) << "they follow the box in Live";
  EXPECT_TRUE(Logic().UpdateControlStates().liveSetup);
  c.live = false;
  s = Logic().UpdateControlStates();
  EXPECT_TRUE(s.modeButtons && s.playbackFile && s.irigStart);
  EXPECT_FALSE(s.liveSetup || s.nicIds);

  // Live with no bus enabled still runs: it shows Stop and everything it uses is locked.
  c.live = true;
  c.txEnable = {false, false};
  StartOnAdapter9();
  ASSERT_EQ(Logic().Mode(), AscbTxMode::Live) << LastBox();
  EXPECT_EQ(Logic().StartCaption(), "Stop");
  s = Logic().UpdateControlStates();
  EXPECT_FALSE(s.modeButtons || s.liveSetup || s.nicIds || s.playbackFile || s.irigStart);
  // The same button stops a running transmission, and after that the mode buttons must be usable
  // again.
  Logic().StartButtonClick(1);
  EXPECT_EQ(Logic().Mode(), AscbTxMode::Idle);
  EXPECT_TRUE(Logic().UpdateControlStates().modeButtons);

  c.live = false;
  // With 300 frames the playback is still under way when the states are read; its end would unlock
  // them. It is left running, and the fixture's destructor ends it.
  c.playbackFile = Set("Long", R"("nic": "zeros", "segments": [300])");
  StartOnAdapter9();
  ASSERT_EQ(Logic().Mode(), AscbTxMode::Playback) << LastBox();
  s = Logic().UpdateControlStates();
  EXPECT_FALSE(s.modeButtons || s.liveSetup || s.nicIds || s.playbackFile || s.irigStart);
}

TEST_F(AscbTxLogicTest, ALiveStartSendsTheNicIdsAndABusThatCannotStartSaysWhy) {
  // Builds a valid registry, so that the bus 0 refusal further down can come from the
  // configuration file alone.
  const testing::BuiltTransmitJob job(testing::TransmitJob("", R"({"first": 0, "count": 1})"));
  ASSERT_TRUE(job.Built());
  AscbTxControls& c = Logic().Controls();
  // One mask is hexadecimal and uses the top bit of 32, the other is decimal; both forms have to
  // reach the payload as numbers.
  c.nicIds = {"0x80000000", "1"};
  StartOnAdapter9();
  ASSERT_EQ(Logic().Mode(), AscbTxMode::Live) << LastBox();
  ArmedCommands armed{};
  ASSERT_EQ(AdapterCommandMailboxes.TakeArmed(armed), 1u);
  // The adapter ID occupies the top byte and the command number 14 the low end: for adapter 9 the
  // word is 0x0900000E.
  EXPECT_EQ(armed[0].Word0, std::uint32_t{kAdapter} << 24 | 14);
  std::uint32_t masks[2];
  // Copied out byte by byte, which avoids reading the payload through a pointer of another type.
  // The bus 0 mask comes first.
  std::memcpy(masks, armed[0].Payload, sizeof masks);
  EXPECT_EQ(masks[0], 0x80000000u);
  EXPECT_EQ(masks[1], 1u);
  Logic().StartButtonClick(1);

  // Unchecked, the NIC ID texts are neither read nor sent.
  c.writeNicIds = false;
  // This text would refuse the start if it were read, as the refusal table shows, so reaching Live
  // proves that it was skipped.
  c.nicIds[0] = "12z";
  StartOnAdapter9();
  EXPECT_EQ(Logic().Mode(), AscbTxMode::Live) << LastBox();
  EXPECT_EQ(ArmedCommandCount(), 0u);
  Logic().StartButtonClick(1);

  // A produce configuration that is named but cannot be opened refuses bus 0, and nothing runs.
  c.txEnable = {true, false};
  c.registryPath[0] = job.RegistryPath();
  c.configPath[0] = folder_ + "/missing.cfg";
  StartOnAdapter9();
  EXPECT_EQ(LastBox(), "Error initializing PDD 0: -2");
  ExpectNothingRuns();

  // Bus 1 failing leaves the transmission running with what it has; the NIC IDs still go.
  testing::WriteFileBytes(folder_ + "/bad.le_reg", "\x00\x01\xFE\xFF junk", 9);
  c.txEnable = {false, true};
  c.registryPath[1] = folder_ + "/bad.le_reg";
  c.writeNicIds = true;
  c.nicIds[0] = "4";
  StartOnAdapter9();
  // Just the beginning of the message is compared, so the test accepts any negative code for a
  // broken registry. Bus 0, in contrast, is checked for -2.
  EXPECT_EQ(LastBox().rfind("Error initializing PDD 1: -", 0), 0u) << LastBox();
  EXPECT_EQ(Logic().Mode(), AscbTxMode::Live);
  EXPECT_EQ(Logic().BusThread(1), nullptr);
  EXPECT_EQ(ArmedCommandCount(), 1u);
}

TEST_F(AscbTxLogicTest, ExtractFillsTheBusMaskFromTheRegistryWithAWarningForTheOtherBus) {
  const char* const kIsBus1 = "Extracted NIC ID indicates registry is associated with ASCB Bus 1.";
  const char* const kIsBus0 = "Extracted NIC ID indicates registry is associated with ASCB Bus 0.";
  const std::string f = folder_ + "/";
  struct ExtractCase {
    std::string registry;
    int bus;
    std::string mask;     // empty: the edit keeps its text
    std::string box;      // the last box, empty for none
    DialogIcon icon = DialogIcon::Warning;
  };
  // An ID of 1 to 32 sets bit ID - 1 and belongs to bus 0; 33 to 63 sets bit ID - 33 and belongs
  // to bus 1. So 32 gives 0x80000000, 33 gives 1 and 63 gives 0x40000000, while 0 and 64 are
  // invalid. A registry of the other bus still fills the mask and adds the warning. Rows are built
  // in order, so a file written by one row exists for the rows after it.
  const ExtractCase cases[] = {
      {NicIdRegistry(f + "1.le_reg", kRegistryEndianMarker, 1), 0, "0x00000001", ""},
      {f + "1.le_reg", 1, "0x00000001", kIsBus0},
      {NicIdRegistry(f + "32.le_reg", kRegistryEndianMarker, 32), 0, "0x80000000", ""},
      {f + "32.le_reg", 1, "0x80000000", kIsBus0},
      {NicIdRegistry(f + "33.le_reg", kRegistryEndianMarker, 33), 0, "0x00000001", kIsBus1},
      {f + "33.le_reg", 1, "0x00000001", ""},
      {NicIdRegistry(f + "63.le_reg", kRegistryEndianMarker, 63), 1, "0x40000000", ""},
      {NicIdRegistry(f + "64.le_reg", kRegistryEndianMarker, 64), 1, "", "Extracted NIC ID invalid.", DialogIcon::Error},
      {NicIdRegistry(f + "0.le_reg", kRegistryEndianMarker, 0), 0, "", "Extracted NIC ID invalid.", DialogIcon::Error},
      {NicIdRegistry(f + "marker.le_reg", 0x0001FEFF, 1), 0, "", "Invalid Endian Marker of specified registry.",
       DialogIcon::Error},
      {NicIdRegistry(f + "short.le_reg", kRegistryEndianMarker, 1, 10), 0, "", "Error reading registry.",
       DialogIcon::Error},
      {NicIdRegistry(f + "empty.le_reg", kRegistryEndianMarker, 1, 0), 0, "", "Error reading registry.",
       DialogIcon::Error},
      {"", 0, "", "A registry must be specified.", DialogIcon::Error},
      {f + "none.le_reg", 1, "", "Unable to open registry. Please check file path.", DialogIcon::Error},
      {folder_, 1, "", "Unable to open registry. Please check file path.", DialogIcon::Error},
  };
  for (const ExtractCase& c : cases) {
    SCOPED_TRACE(c.registry + " bus " + std::to_string(c.bus));
    AscbTxControls& controls = Logic().Controls();
    controls.registryPath[static_cast<std::size_t>(c.bus)] = c.registry;
    // A text that no extraction could produce shows whether the edit was left alone when the
    // registry is refused.
    controls.nicIds[static_cast<std::size_t>(c.bus)] = "kept";
    const std::size_t boxes = dialogs_.Messages().size();
    Logic().ExtractButtonClick(c.bus);
    EXPECT_EQ(controls.nicIds[static_cast<std::size_t>(c.bus)], c.mask.empty() ? "kept" : c.mask);
    const std::vector<testing::ShownMessage> shown = dialogs_.Messages();
    // The number of boxes is compared as well as the text, so an unexpected extra box fails, and a
    // success has to stay silent.
    ASSERT_EQ(shown.size(), boxes + (c.box.empty() ? 0 : 1));
    if (c.box.empty()) continue;
    EXPECT_EQ(shown.back().text, c.box);
    EXPECT_EQ(shown.back().icon, c.icon);
  }
}

TEST_F(AscbTxLogicTest, GetFirstShowsTheFirstFramesTimeAndANewFileWithoutOneStartsFromTheBeginning) {
  const char* const kStart = R"("irig": {"start": "366:23:59:58.250000"})";
  AscbTxControls& c = Logic().Controls();
  // Covers the 5mb header, the headerless set and four other layouts; the same start time must be
  // read from each, with its quarter second dropped. The set is written under one name again and
  // again, replacing the files of the previous round.
  for (const std::string& fields : {std::string(R"("header": "5mb", )") + kStart,
                                    std::string(R"("layout": "max", )") + kStart,
                                    std::string(R"("layout": "eascb-prefixed", )") + kStart,
                                    std::string(R"("layout": "max-prefixed", )") + kStart,
                                    std::string(R"("layout": "untagged", )") + kStart,
                                    std::string(R"("header": "none", )") + kStart}) {
    SCOPED_TRACE(fields);
    c.playbackFile = Set("Set", fields);
    // Put back to the default first, so a time left by the previous layout cannot pass for a
    // successful extraction.
    c.irigStart = "001:00:00:00";
    Logic().ExtractIrigButtonClick();
    EXPECT_EQ(c.irigStart, "366:23:59:58");
    EXPECT_EQ(store_.ReadString("", "IrigStartTime"), "366:23:59:58");
  }
  EXPECT_TRUE(dialogs_.Messages().empty()) << LastBox();

  // A first frame without a valid time, and a foreign file: Get First says so and keeps the text.
  c.playbackFile = Set("NotBcd", R"("raw_irig": [{"frame": 0, "words": [0, 0, 0, 874]}])");
  Logic().ExtractIrigButtonClick();
  EXPECT_EQ(LastBox(), "Unable to extract IRIG time.");
  EXPECT_EQ(c.irigStart, "366:23:59:58");

  // A file chosen or typed anew takes its own time, or the beginning.
  dialogs_.ChooseFileNext(Set("Next", R"("irig": {"start": "100:01:02:03"})"));
  Logic().PBFileChangeButtonClick();
  EXPECT_EQ(c.irigStart, "100:01:02:03");
  EXPECT_EQ(store_.ReadString("", "TxPlaybackFile"), folder_ + "/Next.01");
  const std::size_t boxes = dialogs_.Messages().size();
  // Choosing a file without a usable time both resets the start time to the beginning and shows
  // one box. Get First above left the old time in place on the same file.
  dialogs_.ChooseFileNext(folder_ + "/NotBcd.01");
  Logic().PBFileChangeButtonClick();
  EXPECT_EQ(c.irigStart, "001:00:00:00");
  EXPECT_EQ(dialogs_.Messages().size(), boxes + 1);
  EXPECT_EQ(dialogs_.FileRequests().back().filter, "ZEB Recording Files|*.01|All Files|*");

  c.irigStart = "100:00:00:00";
  // Entering and leaving must come as a pair, with any text change between them: the time is
  // extracted on leaving only if the text changed since entering.
  Logic().PBFileEditEnter();
  Logic().PBFileEditExit();
  EXPECT_EQ(c.irigStart, "100:00:00:00") << "leaving the edit unchanged extracts nothing";
  Logic().PBFileEditEnter();
  c.playbackFile = folder_ + "/Next.01";
  Logic().PBFileEditChange();
  Logic().PBFileEditExit();
  EXPECT_EQ(c.irigStart, "100:01:02:03");
  Logic().PBFileEditEnter();
  // A file that does not exist resets the time as well, so a start time from the previous
  // recording cannot be applied to another file. In contrast to the Change button, leaving the
  // edit does this without a box.
  c.playbackFile = folder_ + "/Gone.01";
  Logic().PBFileEditChange();
  Logic().PBFileEditExit();
  EXPECT_EQ(c.irigStart, "001:00:00:00") << "the last file's time does not stay";
  EXPECT_EQ(dialogs_.Messages().size(), boxes + 1) << "leaving the edit shows no box";
}

TEST_F(AscbTxLogicTest, APlaybackSendsTheHostPlaybackModeThenItsFramesAndItsEndStopsItWithTheEndBox) {
  const std::string file = Set("Flight", R"("segments": [3, 2], "irig": {"start": "010:00:00:00"})");
  AscbTxControls& c = Logic().Controls();
  c.live = false;
  c.playbackFile = file;
  c.irigStart = "010:00:00:00";
  std::vector<std::string> heard;
  // Notes the button caption and the last box at the moment of the call, which makes the order
  // visible: Start with no box yet means that the controls were updated before the box opened. The
  // single entry also shows that starting did not call the listener.
  Logic().SetChangeListener([&] { heard.push_back(Logic().StartCaption() + " after " + LastBox()); });
  StartOnAdapter9();
  ASSERT_EQ(Logic().Mode(), AscbTxMode::Playback) << LastBox();
  EXPECT_EQ(Logic().StartCaption(), "Stop");
  ASSERT_TRUE(dispatcher_.RunUntil([&] { return Logic().Mode() == AscbTxMode::Idle; }, 10s));
  EXPECT_EQ(heard, std::vector<std::string>{"Start after (none)"}) << "the controls change before the box";
  const std::vector<testing::ShownMessage> shown = dialogs_.Messages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "End of Transmit Playback Recording");
  EXPECT_EQ(shown[0].icon, DialogIcon::Information);
  EXPECT_EQ(Logic().PlaybackThread(), nullptr);
  // The logic may be idle again before the last datagrams have been received, so the frames get
  // their own wait.
  ASSERT_TRUE(dispatcher_.RunUntil([&] { return frames_.Take().size() == 5; }, 2s));
  EXPECT_TRUE(frames_.Take() == testing::SentFrames(folder_, "Flight", 0x6200));
  const std::vector<Bytes> commands = commands_.Take();
  ASSERT_EQ(commands.size(), 1u);
  ASSERT_EQ(commands[0].size(), 100u);
  // The helper for frame numbers is applied to a command here and yields 17, the number expected
  // of the mode command. It must be sent exactly once, in a packet of 100 bytes.
  EXPECT_EQ(testing::FrameNumbers(commands)[0], 17u);
  EXPECT_EQ(commands[0][4], 0x20);
}

TEST_F(AscbTxLogicTest, AnEndNoticeOfAnEarlierPlaybackLeavesTheCurrentOneRunning) {
  AscbTxControls& c = Logic().Controls();
  c.live = false;
  c.playbackFile = Set("Short", R"("segments": [2])");
  StartOnAdapter9();
  ASSERT_EQ(Logic().Mode(), AscbTxMode::Playback) << LastBox();
  // The number identifies this playback, so that its late notice can be told from one of the
  // playback started after it.
  const std::uint64_t first = Logic().CurrentPlayback();
  // Its end notice waits in the queue while the operator stops and starts again.
  while (!Logic().PlaybackThread()->Finished()) std::this_thread::sleep_for(5ms);
  // The waiting loop above sleeps without running the dispatcher, so the notice is still
  // undelivered when the playback is stopped here.
  Logic().StartButtonClick(1);
  c.playbackFile = Set("Long", R"("nic": "zeros", "segments": [400])");
  StartOnAdapter9();
  ASSERT_EQ(Logic().Mode(), AscbTxMode::Playback) << LastBox();
  // Delivers the waiting notice while the second playback runs. The direct call that follows
  // repeats it with the old number, which must have no effect either.
  dispatcher_.RunFor(50ms);
  Logic().PlaybackFinished(first);
  EXPECT_EQ(Logic().Mode(), AscbTxMode::Playback);
  EXPECT_NE(Logic().CurrentPlayback(), first);
  EXPECT_TRUE(dialogs_.Messages().empty()) << LastBox();

  // A notice still queued when the logic goes is served while its thread is waited for, and does nothing.
  c.playbackFile = folder_ + "/Short.01";
  Logic().StartButtonClick(1);
  StartOnAdapter9();
  while (!Logic().PlaybackThread()->Finished()) std::this_thread::sleep_for(5ms);
  // Destroys the logic while the short playback's notice is undelivered. The dispatcher run
  // afterwards would bring up anything left in the queue, and no end box may appear.
  logic_.reset();
  dispatcher_.RunFor(30ms);
  EXPECT_TRUE(dialogs_.Messages().empty()) << LastBox();
}

}  // namespace
}  // namespace cvx
