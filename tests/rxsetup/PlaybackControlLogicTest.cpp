/*
 * Exercises playback start, stop, live mode and the file listing without a window, judging them by
 * what they leave behind: message boxes, commands armed for the adapter, and values in an
 * in-memory registry store. The fixture installs that store as the application's registry and
 * selects adapter 12. A test then gives the adapter a status of a chosen level and flags, clicks,
 * and takes the armed commands out of the mailboxes. The status has to be stored before the click,
 * because the logic decides from it what to allow. The start time parser is tested by itself.
 */
#include "rxsetup/PlaybackControlLogic.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/rxsetup/AdapterFixture.h"

namespace cvx::testing {
namespace {

constexpr int kAdapter = 12;
// Status bits that allow raw receive and raw transmit playback. The refusal cases below clear one
// of them at a time: 0xFE is 0xFF without 0x01, 0xEF is 0xFF without 0x10.
constexpr std::uint8_t kRxRaw = 0x01, kTxRaw = 0x10;

class PlaybackControlLogicTest : public AdapterFixture {
 protected:
  PlaybackControlLogicTest() {
    SetAppRegistry(&store_);
    AdapterLink.SelectedAdapterId = kAdapter;
  }
  // The body runs before store_ is destroyed, so the global registry pointer is cleared while the
  // store still exists.
  ~PlaybackControlLogicTest() override { SetAppRegistry(nullptr); }

  MemoryRegistryStore store_;
  PlaybackControlLogic logic_;
};

TEST(PlaybackIrigStart, TakesFourDecimalNumbersInRangeAndNothingElse) {
  // Leading zeros are optional, but the whole text must be used up: trailing letters, a fifth
  // field, a leading space, an empty field and a sign are refused. 99999999999 is more than a
  // 32-bit number holds and must fail, not wrap into range.
  const struct {
    const char* text;
    bool taken;
  } cases[] = {
      {"001:00:00:00", true},  {"045:13:07:59", true},   {"366:23:59:59", true},  {"1:2:3:4", true},
      {"367:00:00:00", false}, {"000:00:00:00", false},  {"001:24:00:00", false}, {"001:00:60:00", false},
      {"1:2:3", false},        {"1:2:3:4xyz", false},    {"1:2:3:4:5", false},    {" 1:2:3:4", false},
      {"1::2:3", false},       {"-1:2:3:4", false},      {"1:+2:3:4", false},     {"99999999999:0:0:0", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseIrigStart(c.text).has_value(), c.taken) << c.text;
  const std::optional<IrigStart> start = ParseIrigStart("045:13:07:59");
  ASSERT_TRUE(start);
  // Packs the four fields into one decimal number, so a single comparison catches a swapped or
  // lost field: 45 * 1000000 + 13 * 10000 + 7 * 100 + 59.
  EXPECT_EQ(start->day * 1000000 + start->hour * 10000 + start->minute * 100 + start->second, 45130759);
}

TEST_F(PlaybackControlLogicTest, StartChecksTheAdapterItsSoftwareAndTheEntriesBeforeArmingThePlayback) {
  AdapterStatusRecord abc = StatusOfLevel(6, kRxRaw | kTxRaw);
  // With this flag set, transmit is refused although its status bit is on, while receive is still
  // armed.
  abc.ModeFlags = 0x08;
  const struct {
    const char* name;
    AdapterStatusRecord status;
    PlaybackEntries entries;
    const char* refusal;  // null: armed
  } cases[] = {
      {"receive, level 5", StatusOfLevel(5, 0xFF), {"001:00:00:00", PlaybackType::RxRaw, "Rec1.01"},
       "Raw Playback is not supported in this version of the Kestrel-10."},
      {"receive without 0x01", StatusOfLevel(6, 0xFE), {"001:00:00:00", PlaybackType::RxRaw, "Rec1.01"},
       "Raw Playback is not supported in this version of the Kestrel-10."},
      {"transmit without 0x10", StatusOfLevel(6, 0xEF), {"001:00:00:00", PlaybackType::TxRaw, "Rec1.01"},
       "Tx Raw Playback is not supported in this version of the Kestrel-10."},
      {"transmit on A/B/C", abc, {"001:00:00:00", PlaybackType::TxRaw, "Rec1.01"},
       "Tx Raw Playback is not supported for ASCB-C."},
      {"receive on A/B/C", abc, {"001:00:00:00", PlaybackType::RxRaw, "Rec1.01"}, nullptr},
      {"bad time", StatusOfLevel(6, 0xFF), {"001:24:00:00", PlaybackType::RxRaw, "Rec1.01"}, "Invalid IRIG time format."},
      {"no extension", StatusOfLevel(6, 0xFF), {"001:00:00:00", PlaybackType::RxRaw, "Rec1"},
       "Invalid playback file specified."},
      {"extension not digits", StatusOfLevel(6, 0xFF), {"001:00:00:00", PlaybackType::RxRaw, "Rec1.dat"},
       "Invalid playback file specified."},
      {"digits then text", StatusOfLevel(6, 0xFF), {"001:00:00:00", PlaybackType::RxRaw, "Rec1.01abc"},
       "Invalid playback file specified."},
      {"one digit", StatusOfLevel(6, 0xFF), {"001:00:00:00", PlaybackType::TxRaw, "Rec1.7"}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own recorder, so the count of one message does not include those of
    // earlier cases.
    ScriptedDialogs dialogs;
    MakeLive(kAdapter, c.status);
    EXPECT_EQ(logic_.StartButtonClick(c.entries), c.refusal == nullptr);
    // Taken before the branch, so a command armed by one case cannot turn up in the next.
    const std::vector<ArmedCommand> armed = TakeArmedCommands();
    if (c.refusal) {
      ASSERT_EQ(dialogs.Messages().size(), 1u);
      EXPECT_EQ(dialogs.Messages()[0].text, c.refusal);
      EXPECT_EQ(dialogs.Messages()[0].icon, DialogIcon::Error);
      EXPECT_TRUE(armed.empty());
    } else {
      EXPECT_TRUE(dialogs.Messages().empty());
      const std::uint32_t mode = c.entries.type == PlaybackType::RxRaw ? 1 : 16;
      // The second word is the start in BCD with the day in its upper half: 001:00:00 gives
      // 0x00010000. The first word is 1 or 16, the same values as the two status bits.
      EXPECT_EQ(armed, (std::vector<ArmedCommand>{{kAdapter, 17, {mode, 0x00010000, 0}}}));
    }
  }
}

TEST_F(PlaybackControlLogicTest, StartSendsTheBcdStartAndTheNameCutTo83AndRemembersARefusedEntry) {
  MakeLive(kAdapter, StatusOfLevel(7, kRxRaw));
  // 87 letters and ".01" make 90 characters. The extension check passes on the full name, while
  // the name sent keeps its first 83 and so loses the extension.
  const std::string longName = std::string(87, 'N') + ".01";
  ASSERT_TRUE(logic_.StartButtonClick({"045:13:07:59", PlaybackType::RxRaw, longName}));
  ArmedCommands armed{};
  ASSERT_EQ(AdapterCommandMailboxes.TakeArmed(armed), 1u);
  std::uint32_t words[3];
  std::memcpy(words, armed[0].Payload, sizeof words);
  EXPECT_EQ(words[0], 1u);
  EXPECT_EQ(words[1], 0x00451307u) << "day, hours, minutes";
  EXPECT_EQ(words[2], 0x59000000u) << "seconds, microseconds";
  // The name follows the three words, at byte 12, and is read as a C string, so it must still be
  // terminated after the cut.
  const char* name = reinterpret_cast<const char*>(armed[0].Payload + 12);
  EXPECT_EQ(std::string(name), longName.substr(0, 83));

  // A refused start keeps what was typed.
  ScriptedDialogs dialogs;
  // Each entry is wrong here: a time of three fields, transmit on an adapter with the receive bit
  // alone, and an extension that is no number. All are still found in the store, so saving does
  // not wait for a check to pass.
  EXPECT_FALSE(logic_.StartButtonClick({"1:2:3", PlaybackType::TxRaw, "Flight.dat"}));
  PlaybackEntries loaded;
  LoadPlaybackSettings(store_, loaded);
  EXPECT_EQ(loaded.irigTime, "1:2:3");
  EXPECT_EQ(loaded.type, PlaybackType::TxRaw);
  EXPECT_EQ(loaded.fileName, "Flight.dat");
}

TEST_F(PlaybackControlLogicTest, SettingsLoadOnlyWhatIsStoredAndAFileTypeOutOfRangeIsReceive) {
  PlaybackEntries entries{"100:00:00:00", PlaybackType::TxRaw, "kept.01"};
  LoadPlaybackSettings(store_, entries);
  EXPECT_EQ(entries.fileName, "kept.01") << "no key: nothing changes";
  for (const char* type : {"5", "-1", "x"}) {
    store_.WriteString(kPlaybackKey, "FileType", type);
    store_.WriteString(kPlaybackKey, "PlaybackName", "Rec2.10");
    // Set back to transmit, so that receive can come from this load and not from the previous
    // round.
    entries.type = PlaybackType::TxRaw;
    LoadPlaybackSettings(store_, entries);
    EXPECT_EQ(entries.type, PlaybackType::RxRaw) << type;
    EXPECT_EQ(entries.irigTime, "100:00:00:00") << "a missing IRIG time keeps the edit's text";
    EXPECT_EQ(entries.fileName, "Rec2.10");
  }
}

TEST_F(PlaybackControlLogicTest, StopLiveModeAndTheListingNeedAnAdapterAndLiveModeItsSoftware) {
  AdapterLink.SelectedAdapterId = 0;
  logic_.StopButtonClick();
  logic_.LiveModeButtonClick();
  EXPECT_TRUE(logic_.PlaybackFileDropDown().empty());
  EXPECT_EQ(BoxTexts(), std::vector<std::string>(3, "No Kestrel-10s connected."));
  EXPECT_TRUE(TakeArmedCommands().empty());

  AdapterLink.SelectedAdapterId = kAdapter;
  MakeLive(kAdapter, StatusOfLevel(6, kRxRaw | kTxRaw));
  logic_.StopButtonClick();
  // Stop goes out under the same command number as start, with 4 in the first word and no start
  // time.
  EXPECT_EQ(TakeArmedCommands(), (std::vector<ArmedCommand>{{kAdapter, 17, {4, 0, 0}}}));
  logic_.LiveModeButtonClick();
  EXPECT_EQ(BoxTexts().back(),
            "Switch to Live Mode is not supported in this version of the Kestrel-10 software.  Please update the "
            "Kestrel-10 to the latest Kestrel-10 software.");
  // Listing needs level 6 with passive FTP.
  logic_.PlaybackFileDropDown();
  EXPECT_EQ(BoxTexts().back().substr(0, 60), "Retrieving the list of available recordings is not supported");
  // Three refusals without an adapter, then live mode and the listing; the accepted stop showed
  // none.
  EXPECT_EQ(dialogs_.Messages().size(), 5u);
}

}  // namespace
}  // namespace cvx::testing
