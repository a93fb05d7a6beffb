// FTP provisioning end to end in the program on the demo workspace, against the simulator's FTP services
// of adapter 7 (level 6, passive FTP), adapter 8 (level 5) and the MAU NIC module at 127.0.0.20: a saved
// set's "Update Hardware" in full, with a refused upload, and with only a MAU NIC registry; Config OK's
// uploads and the adapter reset they arm, and a refused one; the outcomes of the reset and of the
// module's mode changes.
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "engine/Crc32.h"
#include "engine/FolderTree.h"
#include "engine/LastSettings.h"
#include "engine/adapter/AdapterTables.h"
#include "engine/channels/MapExports.h"
#include "platform/ByteRecord.h"
#include "platform/qt/QSettingsRegistryStore.h"
#include "platform/qt/QtUiDispatcher.h"
#include "rxsetup/AdapterProvisioning.h"
#include "rxsetup/AscbHwUpdate.h"
#include "rxsetup/ConfigBusReader.h"
#include "rxsetup/KestrelFtp.h"
#include "tests/e2e/ftp/FtpPeers.h"
#include "tests/e2e/receive_setup/ReceiveSetupProgram.h"
#include "tests/platform/qt/QtTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/SimulatorLog.h"
#include "tests/support/TempBaseFolder.h"
#include "ui/main/BackgroundThreads.h"
#include "ui/main/Main.h"
#include "ui/main/ProgramStart.h"

namespace cvx::testing {
namespace {

using namespace std::chrono_literals;

// The SITE, STOR, PASV and PORT commands a server received, in order ("SITE Reset", "STOR nic.reg").
std::vector<std::string> Commands(const SimulatedAdapterFtp& server) {
  // The verb must be uppercase letters and the argument must hold no quote mark; a log entry of
  // another shape is skipped. The whole log is read on each call, so the list runs from the
  // server's start.
  static const std::regex entry(R"re("command": "([A-Z]+)", "argument": "([^"]*)")re");
  std::vector<std::string> commands;
  // The iterators below point into this string, so it needs a name that outlives the loop; a
  // temporary would leave them dangling.
  const std::string log = server.Log();
  for (auto it = std::sregex_iterator(log.begin(), log.end(), entry); it != std::sregex_iterator(); ++it) {
    const std::string command = (*it)[1];
    // SITE and STOR keep their argument, because the tests compare it. PORT's argument encodes the
    // client's data port, which differs from run to run, so below it is reduced to its name, as
    // PASV is. Login and other commands are dropped.
    if (command == "SITE" || command == "STOR") commands.push_back(command + " " + (*it)[2].str());
    if (command == "PASV" || command == "PORT") commands.push_back(command);
  }
  return commands;
}

// Starts from zero and lets Crc32Accumulate update crc in place, giving the number a "SITE
// integrity" command is expected to carry.
std::uint32_t Crc(const std::string& bytes) {
  std::uint32_t crc = 0;
  Crc32Accumulate(bytes.data(), bytes.size(), crc);
  return crc;
}

std::string Hex(std::uint32_t value) {
  // "0x", eight digits and the terminator take 11 of the 16 bytes. The zero padding matters: 0
  // becomes 0x00000000, the form the module's log shows.
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// Lime marks the edit of a file that has been sent, so the tests read an update's progress from
// this exact colour.
bool IsLime(const QLineEdit* edit) { return edit->palette().color(QPalette::Base) == QColor(0x00, 0xFF, 0x00); }

class ProvisioningE2e : public ReceiveSetupProgram {
 protected:
  // The pause is a global, so the shorter value would carry over into later tests; the destructor
  // sets it to 2000 ms again.
  ProvisioningE2e() { MauNicModeChangePause = 100ms; }
  ~ProvisioningE2e() override {
    // The close stops the threads that hold the fixed ports; the next test's program starts them anew.
    if (windows_) {
      // EXPECT rather than ASSERT: the rest of the clean-up has to run even when the window
      // refuses to close.
      EXPECT_TRUE(MainForm->close());
    }
    windows_.reset();
    BackgroundThreads = BackgroundThreadSet{};
    MauNicModeChangePause = 2000ms;
  }

  void MakeDemo() {
    // The qualified name is needed, since this method hides the base class's MakeDemo and would
    // not accept the argument.
    ReceiveSetupProgram::MakeDemo(1);
    CreateFolderTree();
  }

  // Adapters 7 (level 6 with passive FTP) and 8 (level 5) reporting their status.
  void StartAdapters() {
    // The two adapters differ in level alone and share the same capabilities, so a difference in
    // transfer mode between them comes from the level.
    const std::string config = folder_.Root() + "/adapters.json";
    WriteFileText(config, R"({"adapters": [{"id": 7, "fields": {"level": 6, "capabilities": 4}},
                                           {"id": 8, "fields": {"level": 5, "capabilities": 4}}]})");
    // Held in a member so that the process outlives this call. Members are destroyed after the
    // destructor's body, so the adapters still run while the program closes.
    simulator_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        kPython, SourcePath("tools/kestrel-sim/kestrel-sim"), "--config", config, "--log", SimulatorLog()});
    // A failed ASSERT leaves this helper but not the test that called it; the test then stops at
    // its own wait for a live adapter.
    ASSERT_TRUE(simulator_->Started());
  }
  std::string SimulatorLog() const { return folder_.Root() + "/sim.log"; }

  // A local file of its own bytes for each name.
  std::string File(const std::string& name, const std::string& bytes) {
    // The name alone decides the path, so a second call with the same name overwrites the first
    // file.
    const std::string path = folder_.Root() + "/" + name;
    WriteFileText(path, bytes);
    return path;
  }

  // The demo's database, configuration and MAP; the fields given.
  HardwareSetRecord Set(const char* name, const std::vector<std::pair<SetField, std::string>>& fields) {
    // The record starts out empty, so a field the caller doesn't name stays unset and its file is
    // not uploaded: the "Level 5" set names one adapter file and one STOR follows.
    HardwareSetRecord set{};
    SetFixedText(set.SetName, name);
    EXPECT_TRUE(SetSetText(set, SetField::Database, Paths.configFolder + "escape_demo.db"));
    EXPECT_TRUE(SetSetText(set, SetField::MapFile, Paths.configFolder + "Demo.map"));
    SetFixedText(set.ConfigurationName, "Demo Baseline");
    // Applied last, so a caller's own database or MAP replaces the demo's.
    for (const auto& [field, text] : fields) EXPECT_TRUE(SetSetText(set, field, text));
    return set;
  }

  // The eight adapter files, each its own content, in a set for adapter 7 with the MAU NIC's two.
  HardwareSetRecord FullSet() {
    // The NIC registry's text is given its length, 8, because it holds a NUL after "NIC" where a
    // plain C string would end. The NUL, line ends and 0xFF would show up a transfer that altered
    // bytes.
    std::vector<std::pair<SetField, std::string>> fields{
        {SetField::MauNicAddress, "127.0.0.20"},
        {SetField::AdapterAddress, "127.0.0.7"},
        {SetField::MauEscapeRegistry, File("Escape.le_reg", "123456789")},
        {SetField::MauNicRegistry, File("mau_nic.le_reg", std::string("NIC\0\r\n\x01\xFF", 8) + "registry")}};
    // The "local_" prefix keeps each local name apart from its remote one, so the STOR commands
    // prove that the slot's remote name is used.
    for (const AdapterFileSlot& slot : kAdapterFileOrder) {
      fields.emplace_back(slot.field, File(std::string("local_") + slot.remoteName, std::string("bytes of ") +
                                                                                       slot.remoteName + "\r\n\x7F"));
    }
    return Set("Aircraft 7", fields);
  }

  // The program started with these sets saved.
  void StartProgram(const std::vector<HardwareSetRecord>& sets) {
    // Records are filled in the order given, which is the order of the tabs: the second set passed
    // here is the one UpdateHardware(1) works on.
    HardwareSetTable table;
    for (const HardwareSetRecord& set : sets) table.records[static_cast<std::size_t>(table.count++)] = set;
    // The file has to be written before the program starts, for its sets to appear as tabs.
    ASSERT_TRUE(WriteHardwareSets(Paths.hardwareSetFile, table));
    ReceiveSetupProgram::StartProgram();
  }

  // "Update Hardware" of set tab index, shown.
  void UpdateHardware(std::size_t index) {
    RunSetup([&] {
      // at() throws when the set has no tab, rather than reading past the end.
      AscbHwUpdateClass* tab = ConfigBusReader->HardwareSetTabs.at(index);
      ConfigBusReader->ASCB_Page_Control->setCurrentWidget(tab);
      tab->UpdateHardwareButton->click();
      // Lets pending repaints finish, so that a screenshot shows the colours the update left.
      QCoreApplication::processEvents();
      if (!shot_.empty()) {
        EXPECT_FALSE(SaveScreenshot(*ConfigBusReader, shot_).empty());
      }
    });
  }

  // The texts add up over the whole test, so a second step's messages follow those of the first.
  std::vector<std::string> Shown() const {
    std::vector<std::string> texts;
    for (const ShownMessage& message : dialogs_.Messages()) texts.push_back(message.text);
    return texts;
  }

  std::unique_ptr<ChildProcess> simulator_;
  std::string shot_;
};

TEST_F(ProvisioningE2e, UpdateHardwareLoadsTheMauNicThenPutsTheEightFilesInOrderAndResetsTheAdapter) {
  MakeDemo();
  // Two processes play adapter 7: this one answers its FTP, while the simulator of StartAdapters
  // reports the status and level.
  SimulatedAdapterFtp adapter("127.0.0.7");
  SimulatedAdapterFtp module("127.0.0.20", {"--mau-nic"});
  ASSERT_TRUE(adapter.Ready() && module.Ready());
  StartAdapters();
  const HardwareSetRecord set = FullSet();
  StartProgram({set});
  ASSERT_TRUE(QTest::qWaitFor([] { return AdapterLink.IsLive(7); }, 30000));

  UpdateHardware(0);
  // ASSERT, because the next line indexes the first message.
  ASSERT_EQ(Shown(), std::vector<std::string>{"Files transferred successfully.  Reset issued to Kestrel-10."});
  EXPECT_EQ(dialogs_.Messages()[0].icon, DialogIcon::Information);
  const std::string nic = ReadFileText(SetText(set, SetField::MauNicRegistry));
  // Each integrity value goes out before the file it covers. 0xCBF43926 is the well-known CRC-32
  // of "123456789", the escape registry's content, so it checks the sum without the Crc helper.
  // The module is taken out of download mode last.
  EXPECT_EQ(Commands(module),
            (std::vector<std::string>{"SITE attrib 3 DEOS", "SITE kfsifaceon", "SITE integrity 0xCBF43926", "PORT",
                                      "STOR Escape.le_reg", "SITE integrity " + Hex(Crc(nic)), "PORT",
                                      "STOR mau_nic.le_reg", "SITE attrib 0 DEOS"}));
  EXPECT_EQ(ReadFileText(module.Root() + "/mau_nic.le_reg"), nic);
  std::vector<std::string> expected;
  // Expectations come from the same slot table that FullSet used, giving a PASV and STOR pair for
  // each slot, then a single reset: 2 * 8 + 1 = 17 commands.
  for (const AdapterFileSlot& slot : kAdapterFileOrder) {
    expected.insert(expected.end(), {"PASV", std::string("STOR ") + slot.remoteName});
    EXPECT_EQ(ReadFileBytes(adapter.Root() + "/" + slot.remoteName), ReadFileBytes(SetText(set, slot.field)))
        << slot.remoteName;
  }
  expected.push_back("SITE Reset");
  EXPECT_EQ(Commands(adapter), expected);
  // The set is the receive set-up's now, its edits back to the window's colour.
  EXPECT_EQ(FixedText(LastSettings.EscapeRegistryPath), SetText(set, SetField::ConsumeEscapeRegistry));
  EXPECT_EQ(FixedText(LastSettings.NicRegistryPath), SetText(set, SetField::NicRegistry));
  EXPECT_FALSE(IsLime(ConfigBusReader->HardwareSetTabs[0]->Edit(SetField::SystemConfiguration)));
}

TEST_F(ProvisioningE2e, ARefusedThirdUploadStopsTheUpdateWithTheFilesSentMarkedAndNoReset) {
  MakeDemo();
  // A number refuses the upload of that rank, here the third; a later test passes a file name
  // instead.
  SimulatedAdapterFtp adapter("127.0.0.7", {"--refuse-stor", "3"});
  ASSERT_TRUE(adapter.Ready());
  StartAdapters();
  HardwareSetRecord set = FullSet();
  // With both registries empty the update leaves the module alone, which it must, as no module
  // server runs in this test.
  SetSetText(set, SetField::MauNicRegistry, "");
  SetSetText(set, SetField::MauEscapeRegistry, "");
  StartProgram({set});
  ASSERT_TRUE(QTest::qWaitFor([] { return AdapterLink.IsLive(7); }, 30000));

  shot_ = "hardware-set-tab-after-a-refused-upload";
  UpdateHardware(0);
  // The server's reply names the remote file, while the second box names the local path, so the
  // two texts differ for the same file.
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Last FTP Response: 550 Cannot store escape.reg.",
                                               "Error transferring the following file to the Kestrel-10:\n\n" +
                                                   SetText(set, SetField::ConsumeEscapeRegistry)}));
  for (const ShownMessage& message : dialogs_.Messages()) EXPECT_EQ(message.icon, DialogIcon::Error);
  const AscbHwUpdateClass& tab = *ConfigBusReader->HardwareSetTabs[0];
  EXPECT_TRUE(IsLime(tab.Edit(SetField::SystemConfiguration)));
  EXPECT_TRUE(IsLime(tab.Edit(SetField::NicRegistry)));
  EXPECT_FALSE(IsLime(tab.Edit(SetField::ConsumeEscapeRegistry)));
  EXPECT_FALSE(IsLime(tab.Edit(SetField::ConsumeZebConfiguration)));
  const std::vector<std::string> commands = Commands(adapter);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "SITE Reset"), 0);
  // The refused STOR being last also shows that no fourth transfer was begun.
  EXPECT_EQ(commands.back(), "STOR escape.reg");
}

TEST_F(ProvisioningE2e, AModuleWithOnlyItsNicRegistryGetsAZeroEscapeIntegrityAndALevelFiveAdapterActiveMode) {
  MakeDemo();
  SimulatedAdapterFtp adapter("127.0.0.8");
  SimulatedAdapterFtp module("127.0.0.20", {"--mau-nic"});
  ASSERT_TRUE(adapter.Ready() && module.Ready());
  StartAdapters();
  const std::string nic = File("nic_only.le_reg", "the module's NIC registry");
  const HardwareSetRecord set = Set("Level 5", {{SetField::MauNicAddress, "127.0.0.20"},
                                                {SetField::MauNicRegistry, nic},
                                                {SetField::AdapterAddress, "127.0.0.8"},
                                                {SetField::Bus1ProduceZeb, File("tx1.cfg", "zeb tx1")}});
  // The full set for adapter 7 takes the first tab, so the update of the second must use its own
  // set's addresses and files.
  StartProgram({FullSet(), set});
  ASSERT_TRUE(QTest::qWaitFor([] { return AdapterLink.IsLive(8); }, 30000));

  UpdateHardware(1);
  EXPECT_EQ(Shown(), std::vector<std::string>{"Files transferred successfully.  Reset issued to Kestrel-10."});
  // With no escape registry its integrity is sent as zero, directly followed by the NIC
  // registry's, and both come ahead of the one upload.
  EXPECT_EQ(Commands(module), (std::vector<std::string>{"SITE attrib 3 DEOS", "SITE kfsifaceon",
                                                        "SITE integrity 0x00000000", "SITE integrity " + Hex(Crc("the module's NIC registry")),
                                                        "PORT", "STOR nic_only.le_reg", "SITE attrib 0 DEOS"}));
  // PORT, where the level 6 adapter got PASV; the local tx1.cfg is stored under its slot's remote
  // name.
  EXPECT_EQ(Commands(adapter), (std::vector<std::string>{"PORT", "STOR zeb_tx1.cfg", "SITE Reset"}));
}

TEST_F(ProvisioningE2e, ConfigOkPutsTheCheckedFilesAndArmsTheResetAndARefusedOneStopsIt) {
  MakeDemo();
  SimulatedAdapterFtp adapter("127.0.0.7");
  ASSERT_TRUE(adapter.Ready());
  StartAdapters();
  const std::string nic = File("nic.le_reg", "the adapter's NIC registry");
  StartProgram({});
  // Both adapters must be live, because the second half picks adapter 8 by its row in the list,
  // which is row 1 only after adapter 7 is listed.
  ASSERT_TRUE(QTest::qWaitFor([] { return AdapterLink.IsLive(7) && AdapterLink.IsLive(8); }, 30000));

  const auto checkUploadsAndOk = [&] {
    // The answer is queued first, since the click opens the file dialog at once.
    dialogs_.ChooseFileNext(nic);
    ConfigBusReader->findChild<QPushButton*>(QStringLiteral("NicRegSelectBtn"))->click();
    // The boxes are checked anew on each pass, as a successful upload clears its own.
    for (const char* box : {"AutoFTPZEBCheckBox1", "AutoFTPNICCheckBox1", "AutoFTPESCCheckBox1"}) {
      ConfigBusReader->findChild<QCheckBox*>(QLatin1String(box))->setChecked(true);
    }
    ConfigBusReader->ConfigOkBtn->click();
  };
  RunSetup(checkUploadsAndOk);
  // The streamed front() is evaluated only on failure, when the list isn't empty.
  EXPECT_TRUE(Shown().empty()) << Shown().front();
  const std::string map = Paths.configFolder + "Demo.map";
  EXPECT_EQ(ReadFileBytes(adapter.Root() + "/ZEB.CFG"), ReadFileBytes(ExportPathsFor(map).zebConfig));
  EXPECT_EQ(ReadFileText(adapter.Root() + "/NIC.REG"), "the adapter's NIC registry");
  EXPECT_EQ(ReadFileBytes(adapter.Root() + "/ESCAPE.REG"), ReadFileBytes(std::string(FixedText(LastSettings.EscapeRegistryPath))));
  EXPECT_EQ(LastSettings.AutoFtpZebConfig + LastSettings.AutoFtpNicRegistry + LastSettings.AutoFtpEscapeRegistry, 0);
  // This reset is a command the status simulator logs, not an FTP "SITE Reset", and it arrives
  // some time after OK, so it is polled for.
  const std::string reset = R"("name": "AdapterReset", "payload": {"value": 0})";
  ASSERT_TRUE(QTest::qWaitFor([&] { return ReadFileText(SimulatorLog()).find(reset) != std::string::npos; }, 3000));
  const std::string log = RunLogText();
  for (const char* line : {"FTP ZEB.CFG Successful", "FTP NIC.REG Successful", "FTP ESCAPE.REG Successful"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line;
  }

  // Again with the NIC registry refused: ZEB.CFG sent, the NIC box red and checked, no reset.
  SimulatedAdapterFtp refusing("127.0.0.8", {"--refuse-stor", "NIC.REG"});
  ASSERT_TRUE(refusing.Ready());
  // Empties the log of the first pass's AdapterReset, which would otherwise be found by the last
  // check.
  WriteFileText(SimulatorLog(), "");
  RunSetup([&] {
    ConfigBusReader->findChild<QListWidget*>(QStringLiteral("ActiveKestrelListBox"))->setCurrentRow(1);
    checkUploadsAndOk();
    // Checked inside the callback, while the set-up is still open after the refusal.
    EXPECT_TRUE(ConfigBusReader->isVisible());
    const auto* zeb = ConfigBusReader->findChild<QCheckBox*>(QStringLiteral("AutoFTPZEBCheckBox1"));
    const auto* nicBox = ConfigBusReader->findChild<QCheckBox*>(QStringLiteral("AutoFTPNICCheckBox1"));
    EXPECT_FALSE(zeb->isChecked());
    EXPECT_EQ(zeb->palette().color(QPalette::Window), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_TRUE(nicBox->isChecked());
    EXPECT_EQ(nicBox->palette().color(QPalette::Window), QColor(0xFF, 0x00, 0x00));
  });
  // The first pass showed no message, so the single one here belongs to the refusal.
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_EQ(Shown()[0], "550 Cannot store NIC.REG.");
  EXPECT_EQ(dialogs_.Messages()[0].caption, "NIC Registry FTP ERROR");
  // Uploads go ZEB, NIC, escape and stop at the refusal, so the first file exists and the third
  // does not.
  EXPECT_TRUE(std::filesystem::exists(refusing.Root() + "/ZEB.CFG"));
  EXPECT_FALSE(std::filesystem::exists(refusing.Root() + "/ESCAPE.REG"));
  EXPECT_NE(RunLogText().find("FTP Error Code: 550 "), std::string::npos);
  // A reset that does not come can't be waited for, so keep-alives serve as the clock: with 3
  // logged, the wait ends at 5 or more, and only then is the log searched.
  const std::size_t keepAlives = KeepAlivesLogged(SimulatorLog(), 8);
  ASSERT_TRUE(QTest::qWaitFor([&] { return KeepAlivesLogged(SimulatorLog(), 8) > keepAlives + 1; }, 10000));
  EXPECT_EQ(ReadFileText(SimulatorLog()).find("AdapterReset"), std::string::npos);
}

TEST_F(ProvisioningE2e, TheResetCountsOnlyAnAcceptanceOrADroppedLinkAndTheModuleRefusingDownloadModeStopsAll) {
  CreateFolderTree();
  // "KS10 Update" resets the adapter selected in the status window, with the same rule.
  AdapterLink.Reset();
  // A zeroed record of full size stands in for a status datagram, so no simulator process is
  // needed here.
  const std::vector<std::uint8_t> status7(sizeof(AdapterStatusRecord), 0);
  ASSERT_TRUE(AdapterLink.StoreStatusDatagram(HostOrderAddress("127.0.0.7"), status7));
  AdapterLink.SelectedAdapterId = 7;
  // An empty list of shown texts means the reset counts as done. The reply is the server's line,
  // which the update form puts in its own box.
  const struct {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> shown;
    std::string reply;
  } cases[] = {
      {"accepted and closed", {}, {}, ""},
      {"reset without a reply", {"--site", "Reset=reset"}, {}, ""},
      {"closed without a reply", {"--site", "Reset=close"}, {}, ""},
      {"refused", {"--site", "Reset=500 Not now."}, {"Last FTP Response: 500 Not now.", "Error resetting Kestrel-10"},
       "500 Not now."},
      {"login refused", {"--refuse-login"}, {"Last FTP Response: 530 Login incorrect.", "Error resetting Kestrel-10"},
       "530 Login incorrect."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh dialogs and a fresh server for each case keep one case's messages out of the next;
    // both ways of resetting then run against that server.
    ScriptedDialogs dialogs;
    SimulatedAdapterFtp adapter("127.0.0.7", c.options);
    ASSERT_TRUE(adapter.Ready());
    EXPECT_EQ(ResetKestrel("127.0.0.7"), c.shown.empty() ? 0 : -1);
    std::vector<std::string> shown;
    for (const ShownMessage& message : dialogs.Messages()) shown.push_back(message.text);
    EXPECT_EQ(shown, c.shown);
    // The update form returns its boxes instead of showing them, so they are compared apart from
    // the dialogs.
    const FtpStep update = UpdateFormFtp().ResetKestrel();
    EXPECT_EQ(update.done, c.shown.empty());
    const std::vector<std::string> updateBoxes =
        c.reply.empty() ? std::vector<std::string>{} : std::vector<std::string>{"FTP Response: " + c.reply, kResetFailedText};
    EXPECT_EQ(update.boxes, updateBoxes);
  }
  AdapterLink.Reset();
  ScriptedDialogs dialogs;
  // No server listens at this address. A connection that was never made is a failure, unlike a
  // link dropped after the reset was sent.
  EXPECT_EQ(ResetKestrel("127.0.0.9"), -1);
  ASSERT_EQ(dialogs.Messages().size(), 2u);
  EXPECT_EQ(dialogs.Messages()[0].text, "Connection refused");

  SimulatedAdapterFtp module("127.0.0.20", {"--mau-nic", "--site", "attrib 3 DEOS=500 Busy."});
  ASSERT_TRUE(module.Ready());
  const std::string registry = folder_.Root() + "/nic.le_reg";
  WriteFileText(registry, "registry");
  EXPECT_EQ(LoadMauNicRegistries({registry, "", "127.0.0.20"}, nullptr), -1);
  // Messages 0 and 1 came from the failed reset above, so the module's two start at 2.
  EXPECT_EQ(dialogs.Messages()[2].text, "Last FTP Response: 500 Busy.");
  EXPECT_EQ(dialogs.Messages()[3].text, "Error putting NIC into download mode");
  // The refusal ends the exchange at its first command: no integrity, no upload and no change back
  // to mode 0.
  EXPECT_EQ(Commands(module), std::vector<std::string>{"SITE attrib 3 DEOS"});
}

}  // namespace
}  // namespace cvx::testing
