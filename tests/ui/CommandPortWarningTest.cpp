/*
 * Checks when the user is told that the UDP command port could not be claimed, and in which words.
 * The fixture saves a port and the misc flags to the settings, registers the real command port's
 * restart and stop functions, then starts the program, so that the warning comes up by the
 * program's own path. One test skips the start and calls the restart and the warning itself, and
 * others ask the decision and text functions directly. Boxes are collected in dialogs_, where the
 * tests count and read them.
 */
#include "ui/main/CommandPortWarning.h"

#include "engine/LastSettings.h"
#include "engine/Socketclass.h"
#include "engine/remote/CmdMonitorThread.h"
#include "tests/ui/ProgramFixture.h"

namespace cvx::testing {
namespace {

class CommandPortWarningTest : public ProgramFixture {
 protected:
  // The settings file names the command port and the misc flags; the port is held by "another program"
  // when taken is set.
  void StartWithCommandPort(bool taken, std::uint32_t miscFlags) {
    // Port 0 lets the system pick a port. The socket is a member and stays bound while the program
    // runs, which keeps a taken port taken.
    other_.Bind(0);
    const auto port = static_cast<std::uint16_t>(taken ? other_.LocalPort() : FreePort());
    PrepareSettings(port, miscFlags);
    // The real command port, on a port the test chose.
    BackgroundThreads.entries = {{BackgroundThreadRole::CommandPort, RestartCommandPortThread, StopCommandPortThread}};
    Start();
    port_ = port;
  }

  // Binds to port 0 and reads back the number the system gave. The probe ends with the function,
  // which is what leaves the port for the program to claim.
  static int FreePort() {
    SocketClass probe(SocketClass::kUdp);
    probe.Bind(0);
    return probe.LocalPort();
  }

  // Loads the settings before changing two fields, so the rest of the record is saved with its
  // loaded values. ASSERT_TRUE returns from the function it stands in, so this one has to be void.
  void PrepareSettings(std::uint16_t port, std::uint32_t miscFlags) {
    PrepareProcess();
    LoadLastSettings();
    LastSettings.CommandPort = port;
    LastSettings.MiscFlags = miscFlags;
    ASSERT_TRUE(SaveLastSettings());
  }

  SocketClass other_{SocketClass::kUdp};
  // The port used by the last start, from which a test builds the text it expects.
  std::uint16_t port_ = 0;
};

TEST_F(CommandPortWarningTest, ATakenPortIsReportedByItsNumberAtTheFirstShow) {
  StartWithCommandPort(true, 0);
  const auto shown = dialogs_.Messages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "Corvexanth");
  EXPECT_EQ(shown[0].icon, DialogIcon::Error);
  EXPECT_EQ(shown[0].text, CommandPortWarningText(port_));
  // The comparison above takes its expected text from the function under test, so the port number
  // is also looked for on its own.
  EXPECT_NE(shown[0].text.find("using UDP port " + std::to_string(port_) + " and restart Corvexanth"),
            std::string::npos);
}

TEST_F(CommandPortWarningTest, NothingIsShownWhenSuppressedOrWhenThePortWasClaimed) {
  const struct {
    bool taken;
    std::uint32_t miscFlags;
  } cases[] = {{true, kMiscSuppressCommandPortWarning}, {false, 0}};
  for (const auto& c : cases) {
    // The second argument is the outcome of the claim: false for a port not claimed, true for one
    // claimed, empty where there is no command port.
    EXPECT_FALSE(CommandPortWarningDue(c.miscFlags, c.taken ? std::optional(false) : std::optional(true)));
  }
  // A second flag is set beside the suppressing one, so comparing the whole value instead of
  // testing the bit would show the box.
  StartWithCommandPort(true, kMiscSuppressCommandPortWarning | kMiscInsertBlankRows);
  EXPECT_TRUE(dialogs_.Messages().empty());
}

TEST_F(CommandPortWarningTest, AFreePortIsClaimedSilently) {
  StartWithCommandPort(false, 0);
  EXPECT_EQ(CommandPortClaimedIfBuilt(), true);
  EXPECT_TRUE(dialogs_.Messages().empty());
}

// A port the system binds for itself, or no UDP port at all, is refused: the box says why, and the
// command port stays closed (so the system's own port stays free for the adapters).
TEST_F(CommandPortWarningTest, ARefusedPortIsNamedWithWhyItWasRefused) {
  // The port is held in 32 bits so that 70000 reaches the check whole; cut to 16 bits it would be
  // 4464, a valid port.
  const struct {
    std::uint32_t port;
    const char* text;
  } cases[] = {
      {51000, "The Corvexanth Command port 51000 is the UDP port on which Corvexanth receives the adapters' status. "
              "The command port stays closed until the port is changed under Tools-> Administration-> Command "
              "Message Settings.\r\n\nNOTE: This message can be permanently suppressed under Tools-> "
              "Administration-> Misc Settings."},
      {70000, "The Corvexanth Command port setting 70000 is not a valid UDP port: it must be 1 to 65535. The command "
              "port stays closed until the port is changed under Tools-> Administration-> Command Message "
              "Settings.\r\n\nNOTE: This message can be permanently suppressed under Tools-> Administration-> Misc "
              "Settings."},
  };
  PrepareSettings(0, 0);
  BackgroundThreads.entries = {{BackgroundThreadRole::CommandPort, RestartCommandPortThread, StopCommandPortThread}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    LastSettings.CommandPort = c.port;
    // Boxes add up over the cases, so each case counts from where it began and expects one more.
    const std::size_t before = dialogs_.Messages().size();
    // The restart works from LastSettings, so it follows the assignment; the warning comes after
    // it because it reports how the claim went.
    RestartCommandPortThread();
    WarnIfCommandPortUnclaimed();
    EXPECT_EQ(CommandPortClaimedIfBuilt(), false);
    const auto shown = dialogs_.Messages();
    ASSERT_EQ(shown.size(), before + 1);
    EXPECT_EQ(shown.back().text, c.text);
    EXPECT_EQ(shown.back().caption, "Corvexanth");
  }
  // Start is not called in this test, so it stops the command port itself.
  StopCommandPortThread();
}

TEST(CommandPortWarning, TextIsTheWholeMessage) {
  EXPECT_EQ(CommandPortWarningText(51301),
            "The Corvexanth Command port could not be claimed.  If use of command messages is desired, please "
            "either close all other applications using UDP port 51301 and restart Corvexanth, or change the port "
            "under Tools-> Administration-> Command Message Settings.\r\n\nNOTE: This message can be "
            "permanently suppressed under Tools-> Administration-> Misc Settings.");
  // A program without a command port has nothing to warn about.
  EXPECT_FALSE(CommandPortWarningDue(0, std::nullopt));
}

}  // namespace
}  // namespace cvx::testing
