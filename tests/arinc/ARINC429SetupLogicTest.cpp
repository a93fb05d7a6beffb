/*
 * Tests the ARINC-429 setup form's logic from the typed controls to the adapter commands, the
 * settings in memory and the settings file. A show selects an adapter and fills the controls; an
 * apply checks the edits, stores them, sends one command per channel and saves the file. The tests
 * look at all of these, also to prove that a refused apply changed none of them. The adapter link,
 * the command mailboxes and the settings are shared by the process, so the fixture resets them
 * before and after each test.
 */
#include "arinc/ARINC429SetupLogic.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "arinc/Arinc429Commands.h"
#include "engine/FolderTree.h"
#include "engine/adapter/AdapterTables.h"
#include "engine/adapter/KEST10Cmd.h"
#include "tests/arinc/CommandCapture.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/TempBaseFolder.h"

namespace cvx {
namespace {

using Clock = std::chrono::steady_clock;
using Words = std::array<std::uint32_t, 5>;

class ARINC429SetupLogicTest : public ::testing::Test {
 protected:
  ARINC429SetupLogicTest() {
    AdapterLink.Reset();
    AdapterCommandMailboxes.DisarmAll();
    A429Settings.SetDefaultSettings();
  }
  ~ARINC429SetupLogicTest() override {
    AdapterLink.Reset();
    AdapterCommandMailboxes.DisarmAll();
    A429Settings.SetDefaultSettings();
  }

  // Asks the mailboxes directly, without a capture, so a test can see at once that an apply armed
  // nothing.
  static std::size_t ArmedCount() {
    ArmedCommands armed;
    return AdapterCommandMailboxes.TakeArmed(armed);
  }
  // The whole file as bytes, for comparing before and after an apply that must not save.
  std::vector<std::uint8_t> File() const { return testing::ReadFileBytes(Paths.a429SettingsFile); }

  testing::TempBaseFolder base_;
  testing::ScriptedDialogs dialogs_;
  ARINC429SetupLogic logic_;
};

// Runs an apply that arms the number of commands, and returns when it began; the apply pauses behind each
// command it arms, so it returns no sooner than a pause a command after it began.
Clock::time_point Applied(const std::function<bool()>& apply, int commands) {
  // Taken before the apply, because the lower limits on time here and in ExpectCommands are both
  // measured from it. Four commands must take at least four spacings.
  const Clock::time_point began = Clock::now();
  EXPECT_TRUE(apply());
  EXPECT_GE(Clock::now() - began, commands * kA429CommandSpacing) << "a pause behind each command";
  return began;
}

// Every command of an apply came, in order: as each kind has one mailbox, none was armed over one still
// waiting. Load can hold a command back on its way but never send it early, so the n-th of them, armed
// after the pauses behind the n before it, arrived no sooner than n pauses after the apply began.
void ExpectCommands(const std::vector<testing::CapturedCommand>& sent, Clock::time_point applied, int adapter,
                    std::uint32_t code, const std::vector<Words>& words) {
  // Fatal, since the loop indexes both lists with the same i.
  ASSERT_EQ(sent.size(), words.size());
  for (std::size_t i = 0; i < sent.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sent[i].adapter, adapter);
    EXPECT_EQ(sent[i].code, code);
    EXPECT_EQ(sent[i].words, words[i]);
    // Only a lower limit: command 2 may come late but not before two spacings have passed.
    EXPECT_GE(sent[i].at - applied, static_cast<int>(i) * kA429CommandSpacing) << "armed before the pause ended";
  }
}

TEST_F(ARINC429SetupLogicTest, WithoutAnAdapterRecordZeroIsShownAndNothingIsStoredOrSent) {
  logic_.OnFormShow();
  EXPECT_TRUE(logic_.AdapterLines().empty());
  EXPECT_EQ(logic_.SelectedLine(), -1);
  EXPECT_EQ(A429Settings.SelectedAdapter(), 0u);
  EXPECT_EQ(logic_.Controls().rx[0].pollRate, "50");
  const std::vector<std::uint8_t> file = File();
  // 4 bytes and then 256 records of 160, one for each adapter number from 0 to 255: 4 + 40960.
  ASSERT_EQ(file.size(), 40964u) << "the show wrote the missing file";

  A429SetupControls typed = logic_.Controls();
  // Differs from the stored 50, so a store into record 0 would show both in memory and in the
  // file.
  typed.rx[0].pollRate = "20";
  EXPECT_FALSE(logic_.ApplyRxButtonClick(typed));
  EXPECT_FALSE(logic_.ApplyTxButtonClick(typed));
  // One refusal from each of the two applies.
  ASSERT_EQ(dialogs_.Messages().size(), 2u);
  EXPECT_EQ(dialogs_.Messages()[0].text, "No Kestrel-10 Present or Selected");
  EXPECT_EQ(dialogs_.Messages()[0].caption, "Corvexanth");
  EXPECT_EQ(ArmedCount(), 0u);
  EXPECT_EQ(A429Settings.Adapter(0).Rx[0].PollRateMs, 50.0);
  EXPECT_EQ(File(), file);
}

TEST_F(ARINC429SetupLogicTest, AppliesSendEachChannelInOrderSaveTheFileAndFollowTheListedAdapter) {
  // Listens to both adapters, so a command sent to the wrong one would be caught and not just
  // missed.
  testing::CommandCapture capture({17, 254});
  logic_.OnFormShow();
  EXPECT_EQ(logic_.AdapterLines(), (std::vector<std::string>{"KestrelID: 017", "KestrelID: 254"}));
  EXPECT_EQ(logic_.SelectedLine(), 0);
  EXPECT_EQ(A429Settings.SelectedAdapter(), 17u);

  A429SetupControls typed = logic_.Controls();
  EXPECT_EQ(typed.tx[0].masterRate, "100");
  EXPECT_EQ(typed.tx[0].wordGap, "4");
  // Rates go out in whole microseconds: 2.5 ms is 2500, and 0.0009 ms is 0.9 us, which becomes 0.
  // The second word holds 1 for an active or 2 for an inactive channel, plus 4 for speed 0 or 8
  // for speed 1, on top of 0x10: active at speed 1 gives 0x19, inactive at speed 0 gives 0x16.
  typed.rx[0] = {true, 0, "2.5"};
  typed.rx[1] = {true, 1, ""};  // an empty edit keeps the stored rate
  typed.rx[2] = {false, 0, "0.0009"};
  // The blanks around the number are accepted.
  typed.rx[3] = {false, 1, " 125 "};
  const Clock::time_point rxApplied = Applied([&] { return logic_.ApplyRxButtonClick(typed); }, 4);
  ExpectCommands(capture.Commands(4), rxApplied, 17, 9,
                 {{0, 0x15, 2500, 0, 0}, {1, 0x19, 50000, 0, 0}, {2, 0x16, 0, 0, 0}, {3, 0x1A, 125000, 0, 0}});

  capture.Clear();
  // The transmit words are channel, control bits, master rate in microseconds, slot count and word
  // gap: 12.5 ms gives 12500, with a gap of 8.
  typed.tx[0] = {true, 1, 1, "12.5", "8"};
  // Empty edits keep the stored 100 ms and gap 4, which are sent all the same.
  typed.tx[1] = {false, 0, 0, "", ""};
  const Clock::time_point txApplied = Applied([&] { return logic_.ApplyTxButtonClick(typed); }, 2);
  // Slot count 0 goes with a configuration, which the adapter does not take as one.
  ExpectCommands(capture.Commands(2), txApplied, 17, 7, {{0, 0x59, 12500, 0, 8}, {1, 0x56, 100000, 0, 4}});

  // The next show reads back what the applies saved.
  A429Settings.SetDefaultSettings();
  // A second form over settings just put back to their defaults, so whatever it shows beyond them
  // can only have come from the file.
  ARINC429SetupLogic next;
  next.OnFormShow();
  const A429SetupControls shown = next.Controls();
  EXPECT_TRUE(shown.rx[0].active);
  EXPECT_EQ(shown.rx[0].pollRate, "2.5");
  EXPECT_EQ(shown.rx[1].speed, 1);
  EXPECT_EQ(shown.rx[1].pollRate, "50");
  // The file keeps the rate as typed, although the command carried 0 microseconds.
  EXPECT_EQ(shown.rx[2].pollRate, "0.0009");
  EXPECT_FALSE(shown.rx[3].active);
  EXPECT_EQ(shown.rx[3].pollRate, "125");
  EXPECT_EQ(shown.tx[0].parity, 1);
  EXPECT_EQ(shown.tx[0].masterRate, "12.5");
  EXPECT_EQ(shown.tx[0].wordGap, "8");

  // A click on the second adapter shows its record, and the next apply goes to it alone.
  capture.Clear();
  next.UseKestrel10DblClick(1);
  EXPECT_EQ(A429Settings.SelectedAdapter(), 254u);
  EXPECT_EQ(next.Controls().rx[0].pollRate, "50");
  A429SetupControls second = next.Controls();
  // Only one channel is edited, yet the apply sends all four, the others with their defaults.
  second.rx[2] = {true, 0, "10"};
  const Clock::time_point secondApplied = Applied([&] { return next.ApplyRxButtonClick(second); }, 4);
  ExpectCommands(capture.Commands(4), secondApplied, 254, 9,
                 {{0, 0x16, 50000, 0, 0}, {1, 0x16, 50000, 0, 0}, {2, 0x15, 10000, 0, 0}, {3, 0x16, 50000, 0, 0}});
  EXPECT_EQ(A429Settings.Adapter(254).Rx[2].PollRateMs, 10.0);
  EXPECT_EQ(A429Settings.Adapter(17).Rx[2].PollRateMs, 0.0009);
  const std::vector<std::uint8_t> file = File();
  double stored = 0;
  // Finds the rate of RX2 of adapter 254: the 4 leading bytes, 254 records of 160, two receive
  // channels of 24 bytes, and 16 bytes into the third, at byte 40708.
  std::memcpy(&stored, file.data() + 4 + 160 * 254 + 16 + 24 * 2, 8);
  EXPECT_EQ(stored, 10.0);
  EXPECT_TRUE(dialogs_.Messages().empty());
}

TEST_F(ARINC429SetupLogicTest, ABadEditIsShownAndNothingIsStoredSentOrSaved) {
  testing::MakeAdapterLive(17);
  logic_.OnFormShow();
  // Taken after the show, which has already written the file, so any later difference is the work
  // of an apply.
  const std::vector<std::uint8_t> file = File();
  const std::string floatError = "' is not a valid floating point value";
  const std::string range = "ARINC-429 Rate must be above 0 MS, Please correct";
  const struct {
    bool transmit;
    std::size_t channel;
    bool wordGap;
    const char* text;
    std::string message;
  } cases[] = {
      {false, 2, false, "abc", "'abc" + floatError},
      {false, 3, false, "2,5", "'2,5" + floatError},
      {false, 0, false, "inf", "'inf" + floatError},
      {false, 0, false, "0", range},
      {false, 1, false, "-5", range},
      {false, 3, false, "5e6", range},
      {true, 1, false, "nan", "'nan" + floatError},
      {true, 1, false, "0.0", range},
      {true, 1, true, "9x", "'9x' is not a valid integer value"},
      {true, 0, true, "   ", "'   ' is not a valid integer value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A new set of dialogs for each row, so the message count starts at zero.
    testing::ScriptedDialogs dialogs;
    A429SetupControls typed = logic_.Controls();
    // Every receive channel is switched on, so if the good channels ahead of the bad edit were
    // stored, channel 0 would read as active below.
    for (auto& rx : typed.rx) rx.active = true;
    typed.tx[0].active = true;
    // The three leading fields of a row choose the one edit that gets the bad text; the others
    // keep valid values.
    std::string& edit = c.transmit ? (c.wordGap ? typed.tx[c.channel].wordGap : typed.tx[c.channel].masterRate)
                                   : typed.rx[c.channel].pollRate;
    edit = c.text;
    EXPECT_FALSE(c.transmit ? logic_.ApplyTxButtonClick(typed) : logic_.ApplyRxButtonClick(typed));
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_EQ(dialogs.Messages()[0].text, c.message);
    EXPECT_EQ(ArmedCount(), 0u);
    EXPECT_EQ(A429Settings.Adapter(17).Rx[0].Active, 0) << "no channel before the bad one was stored";
    EXPECT_EQ(A429Settings.Adapter(17).Tx[0].Active, 0);
    EXPECT_EQ(File(), file);
  }
}

TEST_F(ARINC429SetupLogicTest, ASaveThatFailsIsToldWithTheFileAndWhy) {
  testing::MakeAdapterLive(17);
  const std::string root = base_.Root() + "/";
  // Opening a fifo for writing can block until someone reads it, so the save has to look at the
  // kind of file before it opens it.
  ASSERT_EQ(::mkfifo((root + "fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((root + "folder").c_str(), 0700), 0);
  std::vector<std::pair<std::string, std::string>> cases = {{root + "missing/Last429Settings.log", "No such file or directory"},
                                                            {root + "fifo", "not a regular file"},
                                                            {root + "folder", "not a regular file"}};
  // Making a device node needs rights the test may not have; without them this case is left out.
  if (testing::MakeCharacterDevice(root + "device")) cases.emplace_back(root + "device", "not a regular file");
  for (const auto& [path, why] : cases) {
    SCOPED_TRACE(path);
    Paths.a429SettingsFile = path;
    // Counted before the show, so the single new message also proves that the show itself reports
    // nothing for a path it can't use.
    const std::size_t shown = dialogs_.Messages().size();
    logic_.OnFormShow();
    EXPECT_FALSE(logic_.ApplyTxButtonClick(logic_.Controls()));
    ASSERT_EQ(dialogs_.Messages().size(), shown + 1);
    EXPECT_EQ(dialogs_.Messages().back().text, "The ARINC-429 settings could not be saved to " + path + ": " + why);
  }
  // The failed saves must not have replaced the fifo or the folder with a plain file.
  EXPECT_TRUE(std::filesystem::is_fifo(root + "fifo"));
  EXPECT_TRUE(std::filesystem::is_directory(root + "folder"));
}

}  // namespace
}  // namespace cvx
