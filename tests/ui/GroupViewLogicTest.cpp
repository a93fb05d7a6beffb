// The group check without a window, stepped by hand as the display refresh steps it and timed by a
// clock the test moves: the marks a group's statuses leave and the lists they give, each way a check
// ends (160 frames across the frame number's wrap, 10 s of frames that stopped, a silent display refresh,
// a close), the refresh let go at every end, and the snapshot's lines and file.
#include "ui/inspector/GroupViewLogic.h"

#include <filesystem>

#include "engine/FolderTree.h"
#include "engine/channels/DisplayUpdateThread.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempBaseFolder.h"
#include "tests/ui/InspectorFixture.h"

namespace cvx::testing {
namespace {

using namespace std::chrono_literals;
using Clock = GroupStatusCheck::Clock;

class GroupViewLogicTest : public ::testing::Test {
 protected:
  ~GroupViewLogicTest() override {
    SingleStep.StepModeActive = false;
    SingleStep.StepGoEvent.Reset();
    SingleStep.StepDoneEvent.Reset();
  }

  // "<application key>/<group parameter id>", so a test sees the keys the names are asked by.
  static std::string Name(std::uint32_t applicationKey, std::uint32_t groupKey) {
    return std::to_string(applicationKey >> 16) + "/" + std::to_string(groupKey & 0xFFFFFF);
  }
  // The display refresh's side of one step: the go taken, a pass with the frame number moved on by one,
  // the step answered; then the check's turn of the event loop.
  bool AnswerStep(std::uint32_t frames = 1) {
    EXPECT_TRUE(SingleStep.StepGoEvent.WaitFor(0ms)) << "each step gives one go";
    Frames.DisplayFrameNumber += frames;
    SingleStep.StepDoneEvent.Set();
    return check_.Poll();
  }
  void Statuses(std::uint32_t g0, std::uint32_t g1, std::uint32_t g2, std::uint32_t g3) {
    const std::uint32_t statuses[] = {g0, g1, g2, g3};
    for (std::uint32_t g = 0; g < kInspectedGroups; ++g) SetReadStatus(g, statuses[g]);
  }
  // Every end lets the display refresh go and leaves step mode.
  static void ExpectRefreshRunsFreely() {
    EXPECT_FALSE(SingleStep.StepModeActive);
    EXPECT_TRUE(SingleStep.StepGoEvent.WaitFor(0ms));
  }

  InspectedRegistryScope registry_;
  Clock::time_point now_{};
  GroupStatusCheck check_{[this] { return now_; }, Name};
};

TEST_F(GroupViewLogicTest, EachGroupKeepsTheFirstBadStatusSeenAndTheListsFollowTheTableOrder) {
  Statuses(0, 0, 0, 0);
  Frames.DisplayFrameNumber = 5000;
  check_.Start();
  EXPECT_TRUE(check_.Running());
  EXPECT_TRUE(SingleStep.StepModeActive);
  // Group 1 stale for one frame, group 2 corrupt and then stale, group 3 both at once.
  const std::uint32_t steps[][4] = {{0, 8, 0, 0}, {0, 0, 4, 12}, {0, 0, 8, 0}};
  for (const auto& s : steps) {
    Statuses(s[0], s[1], s[2], s[3]);
    ASSERT_TRUE(AnswerStep());
  }
  Statuses(0, 0, 0, 0);
  int answered = 3;
  while (AnswerStep()) ++answered;
  EXPECT_EQ(answered, 159) << "the 160th frame ends the check";
  EXPECT_EQ(check_.LastEnd(), GroupCheckEnd::Frames);
  EXPECT_FALSE(SingleStep.StepModeActive);
  EXPECT_EQ(check_.Lists().freshAndValid, std::vector<std::string>{"7/0"});
  EXPECT_EQ(check_.Lists().staleOrCorrupt, (std::vector<std::string>{"7/1 [S]", "7/2 [C]", "7/3 [SC]"}));
  // The last step's go, then the one that lets the refresh run freely: one set event.
  ExpectRefreshRunsFreely();
}

TEST_F(GroupViewLogicTest, TheFrameCountCarriesOnAcrossTheFrameNumbersWrap) {
  Frames.DisplayFrameNumber = 0xFFFFFFF0u;
  check_.Start();
  ASSERT_TRUE(check_.Running());
  for (int step = 1; step < 10; ++step) ASSERT_TRUE(AnswerStep(10)) << step;
  EXPECT_FALSE(AnswerStep(70));
  EXPECT_EQ(check_.LastEnd(), GroupCheckEnd::Frames);
  EXPECT_EQ(Frames.DisplayFrameNumber, 0x00000090u);
}

TEST_F(GroupViewLogicTest, FramesThatStopEndTheCheckAt10SecondsAndASilentRefreshAfterASecond) {
  Statuses(0, 4, 0, 0);
  check_.Start();
  for (int step = 0; step < 99; ++step) {
    now_ += 100ms;
    ASSERT_TRUE(AnswerStep(0)) << step;
  }
  now_ += 100ms;
  EXPECT_FALSE(AnswerStep(0));
  EXPECT_EQ(check_.LastEnd(), GroupCheckEnd::TimeLimit);
  EXPECT_EQ(check_.Lists().staleOrCorrupt, std::vector<std::string>{"7/1 [C]"});
  ExpectRefreshRunsFreely();

  check_.Start();
  EXPECT_TRUE(check_.Lists().staleOrCorrupt.empty()) << "the lists start empty";
  now_ += 999ms;
  EXPECT_TRUE(check_.Poll());
  now_ += 1ms;
  EXPECT_FALSE(check_.Poll());
  EXPECT_EQ(check_.LastEnd(), GroupCheckEnd::Silence);
  EXPECT_EQ(check_.Lists().staleOrCorrupt, std::vector<std::string>{"7/1 [C]"});
  ExpectRefreshRunsFreely();
}

TEST_F(GroupViewLogicTest, ACloseMidCheckLetsTheRefreshGoAndWithoutARegistryTheListsStayEmpty) {
  PddReceive = PddReceiveState{};
  check_.Start();
  ASSERT_TRUE(AnswerStep());
  check_.Cancel();
  EXPECT_FALSE(check_.Running());
  EXPECT_EQ(check_.LastEnd(), GroupCheckEnd::Closed);
  EXPECT_TRUE(check_.Lists().freshAndValid.empty());
  EXPECT_TRUE(check_.Lists().staleOrCorrupt.empty());
  ExpectRefreshRunsFreely();
  EXPECT_FALSE(check_.Poll());
}

TEST(GroupViewSnapshot, TheBlockHoldsTheUtcDateTimeAndBothListsWithCrLfLineEnds) {
  std::tm utc{};
  utc.tm_year = 2024 - 1900;
  utc.tm_mon = 2;
  utc.tm_mday = 9;
  utc.tm_hour = 7;
  utc.tm_min = 5;
  utc.tm_sec = 3;
  const GroupLists lists{{"APP\\FAST", "APP\\SLOW"}, {"APP\\BAD [SC]"}};
  EXPECT_EQ(GroupViewSnapshot(lists, utc),
            "\r\n\r\n\r\n--------------------------------------------------------- \r\n"
            "Group View Snap Shot \r\n"
            "Date: 03-09-2024 (mm-dd-yyyy) \r\n"
            "Time: 07:05:03 (hr:min:sec)\r\n"
            "--------------------------------------------------------- \r\n"
            "\r\nGroups with VALID status\r\n"
            "------------------------\r\n"
            "APP\\FAST\r\nAPP\\SLOW\r\n"
            "\r\nGroups with STALE or CORRUPT status\r\n"
            "-----------------------------------\r\n"
            "APP\\BAD [SC]\r\n"
            "\r\n\r\n");
}

TEST(GroupViewSnapshot, EachSaveAppendsABlockAndAFailedWriteNamesTheFile) {
  TempBaseFolder folder;
  ScriptedDialogs dialogs;
  const std::string path = Paths.outputFolder + "GroupView_Status.txt";
  const GroupLists lists{{"APP\\FAST"}, {}};
  ASSERT_TRUE(SaveGroupViewSnapshot(lists));
  const std::size_t once = ReadFileText(path).size();
  ASSERT_TRUE(SaveGroupViewSnapshot(lists));
  EXPECT_EQ(ReadFileText(path).size(), 2 * once);
  for (const ShownMessage& shown : dialogs.Messages()) {
    EXPECT_EQ(shown.text, "Successfully saved group status into the file");
    EXPECT_EQ(shown.caption, "ASCB Diz Adazez");
    EXPECT_EQ(shown.buttons, DialogButtons::Ok);
  }

  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
  EXPECT_FALSE(SaveGroupViewSnapshot(lists));
  const ShownMessage failure = dialogs.Messages().back();
  EXPECT_EQ(failure.text.rfind("The group status could not be saved into the file " + path + ": ", 0), 0u)
      << failure.text;
  EXPECT_EQ(failure.caption, "ASCB Diz Adazez");
  EXPECT_EQ(failure.icon, DialogIcon::Error);
  EXPECT_EQ(dialogs.Messages().size(), 3u);
}

}  // namespace
}  // namespace cvx::testing
