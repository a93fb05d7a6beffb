/*
 * Runs the program's start and close against a temporary base folder and checks the files, window
 * state and registry values they leave. A size test first puts values in the registry with
 * StoreSize where it needs them, then starts the program, looks at MainForm, closes it and
 * compares StoredSize with the four values expected. The close is part of what is tested, because
 * that is when the size is written back. The last two tests cover a repeated activation, which
 * must add nothing to the journal, and the splash window by itself.
 */
#include <QTableView>
#include <filesystem>
#include <regex>

#include "engine/FolderTree.h"
#include "engine/LastSettings.h"
#include "tests/ui/ProgramFixture.h"
#include "ui/main/Splash.h"

namespace cvx::testing {
namespace {

using SizeValues = std::vector<std::optional<std::string>>;
// In a list given to StoreSize this leaves the name unwritten; in an expected list it matches a
// name that has no stored value.
std::optional<std::string> None() { return std::nullopt; }

// "SaveWindowSize", "IsMaximized", "WindowWidth", "WindowHeight" as stored.
SizeValues StoredSize() {
  SizeValues values;
  for (const char* name : {"SaveWindowSize", "IsMaximized", "WindowWidth", "WindowHeight"}) {
    values.push_back(AppRegistry().ReadString("", name));
  }
  return values;
}

// Takes the values in the order StoredSize returns them, four at most, since the position picks
// the name. An absent value is skipped, not deleted, so it only stays absent if nothing was stored
// under that name before.
void StoreSize(const SizeValues& values) {
  const char* names[] = {"SaveWindowSize", "IsMaximized", "WindowWidth", "WindowHeight"};
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values[i]) AppRegistry().WriteString("", names[i], *values[i]);
  }
}

// Each rule brings its own line break in front and none follows the last, so Rules(3) is 3 * 74 =
// 222 characters.
std::string Rules(int count) {
  std::string rules;
  for (int i = 0; i < count; ++i) rules += "\n" + std::string(73, '=');
  return rules;
}

TEST_F(ProgramFixture, StartsInAnEmptyBaseFolderAtTheDefaultSizeAndStoresItAtClose) {
  // The folder must be missing beforehand, or the folder checks below would not show that the
  // start creates it.
  ASSERT_FALSE(std::filesystem::exists(folder_.Base()));
  Start();

  for (const char* sub : {"CONFIG", "INSTALL", "OUTPUT", "RECORDINGS", "RUNLOGS"}) {
    EXPECT_TRUE(std::filesystem::is_directory(folder_.Base() + "/" + sub)) << sub;
  }
  // Rules(3) begins with a line break itself, so the log has to open with three of them before the
  // first rule. The day of the month may be padded with a space, as in "Jun  5". The search lets
  // other log text follow the banner.
  const std::regex banner("^\n\n" + Rules(3) +
                          "\n\n\n[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}  "
                          "Corvexanth Software ENTRY" +
                          Rules(3));
  EXPECT_TRUE(std::regex_search(RunLogText(), banner)) << RunLogText();
  // The settings file holds exactly one record, with nothing before or after it.
  EXPECT_EQ(std::filesystem::file_size(folder_.Base() + "/LastSettings.log"), sizeof(LastSettingsRecord));

  EXPECT_TRUE(std::regex_match(MainForm->windowTitle().toStdString(),
                               std::regex(R"(Corvexanth \[Version 15\.4\] [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4}  )"
                                          R"([0-9]{2}:[0-9]{2}:[0-9]{2})")))
      << MainForm->windowTitle().toStdString();
  EXPECT_EQ(MainForm->width(), 1280);
  EXPECT_EQ(MainForm->height(), 600);
  EXPECT_FALSE(MainForm->isMaximized());
  EXPECT_TRUE(MainForm->CreateDone);
  EXPECT_TRUE(MainForm->RemoteCommandsReady());
  EXPECT_EQ(RunControl.DisplayStopped, 0);
  ASSERT_NE(AboutBox, nullptr);
  EXPECT_FALSE(AboutBox->isVisible());
  AboutBox->show();
  EXPECT_FALSE(SaveScreenshot(*AboutBox, "about-box").empty());
  AboutBox->AboutBoxOkBtnClick();
  EXPECT_FALSE(AboutBox->isVisible());
  EXPECT_TRUE(dialogs_.Messages().empty());
  EXPECT_FALSE(SaveScreenshot(*MainForm, "main-window").empty());

  EXPECT_TRUE(MainForm->close());
  // Nothing was stored before the start, so the close has to write all four values, with saving
  // switched on by default.
  EXPECT_EQ(StoredSize(), (SizeValues{"TRUE", "FALSE", "1280", "600"}));
}

TEST_F(ProgramFixture, WithSavingOffTheStoredSizeIsUsedButOnlyTheSwitchIsWritten) {
  StoreSize({"FALSE", None(), "1000", "500"});
  Start();
  EXPECT_EQ(MainForm->size(), QSize(1000, 500));
  // A size different from the stored one, so that a close that saved it would show up as 900 and
  // 450 below.
  MainForm->resize(900, 450);
  EXPECT_TRUE(MainForm->close());
  // IsMaximized is still absent, which shows that the close did not write it either.
  EXPECT_EQ(StoredSize(), (SizeValues{"FALSE", None(), "1000", "500"}));
}

TEST_F(ProgramFixture, MaximizesOnlyAtTheFirstActivationAndAMaximizedCloseKeepsTheNormalSize) {
  StoreSize({None(), "TRUE", "1100", "550"});
  // The steps are taken one by one here so that the window can be checked before its first
  // activation, while it still has its normal size.
  PrepareProcess();
  windows_ = std::make_unique<ProgramWindows>(application_.Get(), kTestStartupWindows);
  EXPECT_FALSE(MainForm->isMaximized());
  EXPECT_EQ(MainForm->size(), QSize(1100, 550));
  // Waiting runs the event loop, which the activation needs in order to arrive.
  ASSERT_TRUE(QTest::qWaitFor([] { return MainForm->FirstActivationDone(); }, 5000));
  EXPECT_TRUE(MainForm->isMaximized());

  EXPECT_TRUE(MainForm->close());
  // The size stored is the normal 1100 by 550, not that of the maximized window; otherwise
  // restoring the window after the next start would have no smaller size to go back to.
  EXPECT_EQ(StoredSize(), (SizeValues{"TRUE", "TRUE", "1100", "550"}));
}

// The search goes on one character after each hit, so overlapping hits count too: "aa" occurs
// twice in "aaa".
std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A stored size the window cannot take: the program starts at the default size, each note written once
// (the size is restored twice), no box; the close saves the size the window has.
class StoredSizeTest : public ProgramFixture {
 protected:
  void ExpectDefaultSizeWithNotes(const std::string& width, const std::string& height,
                                  const std::vector<std::string>& notes) {
    StoreSize({None(), None(), width, height});
    Start();
    EXPECT_EQ(MainForm->size(), QSize(1280, 600));
    // Exactly one is asked for: none would mean a silent fallback, two that the second restore
    // repeated the note.
    for (const std::string& note : notes) EXPECT_EQ(Occurrences(RunLogText(), note), 1u) << note;
    EXPECT_TRUE(dialogs_.Messages().empty());
    EXPECT_TRUE(MainForm->close());
    EXPECT_EQ(StoredSize(), (SizeValues{"TRUE", "FALSE", "1280", "600"}));
  }
};

TEST_F(StoredSizeTest, ASizeThatIsNoNumberGivesTheDefaultAndANote) {
  ExpectDefaultSizeWithNotes("12ab", "-40", {"Stored WindowWidth \"12ab\" is not a number of pixels; the window uses 1280",
                                             "Stored WindowHeight \"-40\" is not a number of pixels; the window uses 600"});
}

// The height of 1081 is one pixel above the screen's 1080 and so tests the limit itself, while the
// width is far beyond it.
TEST_F(StoredSizeTest, ASizeLargerThanTheScreenGivesTheDefaultAndANote) {
  ExpectDefaultSizeWithNotes("20000", "1081",
                             {"Stored WindowWidth 20000 is larger than the screen (1920); the window uses 1280",
                              "Stored WindowHeight 1081 is larger than the screen (1080); the window uses 600"});
}

TEST_F(ProgramFixture, ALaterActivationMakesNothingAgain) {
  BackgroundThreads.entries = EveryFakeThread();
  Journal().Clear();
  Start();
  // The journal as the start left it is the measure; the direct call, the activation event and the
  // second thread start below must not add a line.
  const auto afterStart = Journal().Lines();
  MainForm->FormActivate();
  QEvent activation(QEvent::ActivationChange);
  QCoreApplication::sendEvent(MainForm, &activation);
  StartBackgroundThreads();
  EXPECT_EQ(Journal().Lines(), afterStart);
}

TEST(Splash, ClosesItselfAtTheFirstTimerTick) {
  // Qt needs the application object before any widget; declared first, it is also destroyed after
  // the splash.
  QtTestApplication application;
  TSplash1 splash;
  splash.show();
  EXPECT_EQ(splash.windowTitle(), QStringLiteral("Splash Screen"));
  EXPECT_TRUE(splash.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(splash.isVisible());
  EXPECT_FALSE(SaveScreenshot(splash, "splash").empty());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !splash.isVisible(); }, 5000));
}

}  // namespace
}  // namespace cvx::testing
