// What the FTP provisioning decides before it connects: which addresses it takes, passive or active mode,
// the registries' CRC-32, blank files, and the refusals that send nothing; "Update Hardware" choosing
// the set's configuration by its name; and Config OK's uploads refused before they connect.
#include "rxsetup/AdapterProvisioning.h"

#include <gtest/gtest.h>

#include "engine/adapter/KEST10Cmd.h"
#include "platform/ByteRecord.h"
#include "rxsetup/AutoFtpUploads.h"
#include "rxsetup/HardwareSetUpdate.h"
#include "rxsetup/KestrelFtp.h"
#include "tests/rxsetup/ReceiveSetupFixture.h"

namespace cvx::testing {
namespace {

// Puts one status datagram into the global AdapterLink as if the adapter at 127.0.0.id had sent
// it. The id is ORed into the loopback address, so it must fit the low bits. The record is
// value-initialised, so every field but the level and the capability bits is zero. A failed ASSERT
// here returns from this helper only; the calling test runs on.
void ReportStatus(int id, std::uint32_t level, std::uint8_t capabilities) {
  AdapterStatusRecord status{};
  status.SoftwareLevel = level;
  status.CapabilityBits = capabilities;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&status);
  ASSERT_TRUE(AdapterLink.StoreStatusDatagram(kLoopback | static_cast<std::uint32_t>(id),
                                              std::span<const std::uint8_t>(bytes, sizeof status)));
}

TEST(AdapterProvisioning, TakesDottedAddressesOnlyAndServesPassiveModeByTheAdaptersLevelAndCapability) {
  // Blanks around an address are tolerated, so text straight from an edit field passes.
  for (const char* good : {"127.0.0.7", " 10.1.2.3 "}) EXPECT_TRUE(IsProvisioningAddress(good)) << good;
  for (const char* bad : {"", "   ", "0.0.0.0", "127.0.0", "127.0.0.7.1", "adapter", "127.0.0.256", "127.0.0.7x"}) {
    EXPECT_FALSE(IsProvisioningAddress(bad)) << bad;
  }
  // AdapterLink is shared by the whole test process, so it is emptied before the reports and again
  // at the end; a leftover adapter would change the mode another test sees.
  AdapterLink.Reset();
  ReportStatus(5, 5, 0x04);
  ReportStatus(6, 6, 0x00);
  ReportStatus(7, 6, 0x04);
  const struct {
    const char* address;
    bool passive;
  } cases[] = {{"127.0.0.5", false}, {"127.0.0.6", false}, {"127.0.0.7", true}, {"127.0.0.8", false}};
  for (const auto& c : cases) {
    const FtpSettings settings = AdapterProvisioningSettings(c.address);
    // Only the mode depends on the adapter; port and timeouts must come out the same even for the
    // address that never reported.
    EXPECT_EQ(settings.passive, c.passive) << c.address;
    EXPECT_EQ(settings.port, 21);
    EXPECT_EQ(settings.timeouts.listenMs, 2000);
    EXPECT_EQ(settings.timeouts.transferMs, 4000);
    EXPECT_EQ(settings.timeouts.readMs, 10000);
  }
  AdapterLink.Reset();
}

TEST(AdapterProvisioning, TheRegistryCrcIsTheStandardCrc32OfTheWholeFile) {
  TempBaseFolder folder;
  const std::string check = folder.Root() + "/check.reg";
  WriteFileText(check, "123456789");
  const std::string empty = folder.Root() + "/empty.reg";
  WriteFileText(empty, "");
  // Past one 32 KiB piece, so the pieces must chain.
  const std::string large = folder.Root() + "/large.reg";
  // 100000 bytes make three full pieces of 32768 (98304) and a last one of 1696, so both the carry
  // between pieces and a short final piece are covered.
  WriteFileText(large, std::string(100000, 'x'));
  int error = 0;
  // 0xCBF43926 is the published check value of CRC-32 for the digits 1 to 9, so a wrong
  // polynomial, bit order or final inversion shows here.
  EXPECT_EQ(FileCrc32(check, error), std::optional<std::uint32_t>(0xCBF43926u));
  EXPECT_EQ(FileCrc32(empty, error), std::optional<std::uint32_t>(0u));
  // The reference is one call over the whole buffer with the accumulator starting at 0, which the
  // piecewise file result must equal.
  std::uint32_t whole = 0;
  const std::string bytes(100000, 'x');
  Crc32Accumulate(bytes.data(), bytes.size(), whole);
  EXPECT_EQ(FileCrc32(large, error), std::optional<std::uint32_t>(whole));
  // A missing file gives nullopt and sets the error, which keeps it apart from an empty file,
  // whose CRC is a valid 0.
  EXPECT_EQ(FileCrc32(folder.Root() + "/none.reg", error), std::nullopt);
  EXPECT_EQ(error, ENOENT);
}

TEST(AdapterProvisioning, BlankFilesAreSkippedAndBadAddressesOrUnreadableRegistriesSendNothing) {
  ScriptedDialogs dialogs;
  TempBaseFolder folder;
  // A blank file name counts as nothing to do and returns 0 before the address is judged: the
  // address here is empty too, yet no message appears.
  EXPECT_EQ(PutFileToKestrel("   ", "", "system.cfg"), 0);
  EXPECT_EQ(LoadMauNicRegistries({" ", "", ""}, nullptr), 0);
  EXPECT_TRUE(dialogs.Messages().empty());
  EXPECT_EQ(PutFileToKestrel("/etc/hostname", "0.0.0.0", "system.cfg"), -1);
  EXPECT_EQ(ResetKestrel("127.0.0"), -1);
  // One named file is enough to make the address matter, so the blank address is now refused; the
  // file itself does not exist, but the address is reported first.
  EXPECT_EQ(LoadMauNicRegistries({"/a/nic.le_reg", "", "  "}, nullptr), -1);
  const std::string missing = folder.Root() + "/nic.le_reg";
  // With a good address the next obstacle is reading the file. This shows two messages, the cause
  // and then the general transfer error.
  EXPECT_EQ(LoadMauNicRegistries({missing, "", "127.0.0.20"}, nullptr), -1);
  // The file exists and can be read, so the refusal comes from its name alone. FTP commands end at
  // a line break, so such a name cannot be sent within one command.
  const std::string broken = folder.Root() + "/line\nbreak.le_reg";
  WriteFileText(broken, "registry");
  EXPECT_EQ(LoadMauNicRegistries({"", broken, "127.0.0.20"}, nullptr), -1);
  EXPECT_EQ(ShownTexts(dialogs),
            (std::vector<std::string>{kInvalidAdapterAddressText, kInvalidAdapterAddressText, kInvalidMauNicAddressText,
                                      "Cannot read " + missing + ": No such file or directory",
                                      "Error transferring files to MAU NIC.",
                                      "The MAU NIC cannot take the file name of " + broken,
                                      "Error transferring files to MAU NIC."}));
  for (const ShownMessage& message : dialogs.Messages()) EXPECT_EQ(message.caption, "Corvexanth");
}

// Runs hardware-set updates and the Config OK uploads on the receive setup fixture, with a view
// that merely counts the calls made to it.
class HardwareSetUpdateTest : public ReceiveSetupFixture {
 protected:
  struct NoView final : HardwareSetView {
    void ShowFileColours() override { ++colours; }
    void ShowReceiveSetup() override { ++setups; }
    int colours = 0;
    int setups = 0;
  };

  // Builds a set on the demo files. Index and name are given separately so that a test can make
  // them disagree.
  HardwareSetRecord Set(const std::string& configuration, int index) {
    HardwareSetRecord record{};
    SetFixedText(record.SetName, "Bench");
    EXPECT_TRUE(SetSetText(record, SetField::Database, Demo("escape_demo.db")));
    EXPECT_TRUE(SetSetText(record, SetField::MapFile, Demo("Demo.map")));
    EXPECT_TRUE(SetSetText(record, SetField::ConsumeEscapeRegistry, Demo("Demo_Baseline.le_reg")));
    record.ConfigurationIndex = index;
    SetFixedText(record.ConfigurationName, configuration);
    return record;
  }

  NoView view_;
};

TEST_F(HardwareSetUpdateTest, TheSetsConfigurationIsFoundByNameAndOneNoLongerListedStopsBeforeAnyTransfer) {
  // Loading the form fills the configuration list, from which the test takes real names instead of
  // assuming them.
  core_.LoadFormFromSettings(true);
  const std::vector<std::string> names = core_.Controls().ConfigDBConfigComboBox;
  ASSERT_GE(names.size(), 2u);
  // Saved at index 0, but the database lists it second now. With no adapter address the update
  // stops at the first adapter file.
  HardwareSetUpdate update(Set(names[1], 0));
  update.UpdateHardwareClick(core_, view_);
  // The saved index 0 has been replaced by 1, the position at which the name was found.
  EXPECT_EQ(LastSettings.ConfigurationIndex, 1);
  EXPECT_EQ(SelectedConfigurationName, names[1]);
  EXPECT_EQ(FixedText(LastSettings.EscapeRegistryPath), Demo("Demo_Baseline.le_reg"));
  EXPECT_EQ(core_.Controls().ConfigMappingFile, Demo("Demo.map"));
  EXPECT_EQ(Shown(), std::vector<std::string>{kInvalidAdapterAddressText});

  // Index 1 is a valid position in the list, so this refusal shows that the index is no fallback
  // when the name is not found.
  HardwareSetUpdate gone(Set("Withdrawn", 1));
  gone.UpdateHardwareClick(core_, view_);
  EXPECT_EQ(Shown().back(), "Configuration \"Withdrawn\" is not in the database " + Demo("escape_demo.db") + ".");
  // Just one message was added to the first update's, so the adapter address was not reached this
  // time.
  EXPECT_EQ(Shown().size(), 2u);
}

TEST_F(HardwareSetUpdateTest, APathTooLongForTheSettingsOrAMissingDatabaseChangesNothing) {
  Open();
  // A byte copy of the whole settings record lets the comparison at the end catch a change in any
  // field.
  const Bytes live = RecordBytes(LastSettings);
  HardwareSetRecord longPath = Set("Demo Baseline", 0);
  // 256 characters is one over the limit. The set record itself accepts the text, so the refusal
  // has to come from the update.
  ASSERT_TRUE(SetSetText(longPath, SetField::NicRegistry, std::string(256, 'n')));
  HardwareSetUpdate(longPath).UpdateHardwareClick(core_, view_);
  HardwareSetRecord noDatabase = Set("Demo Baseline", 0);
  ASSERT_TRUE(SetSetText(noDatabase, SetField::Database, Demo("none.db")));
  HardwareSetUpdate(noDatabase).UpdateHardwareClick(core_, view_);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"NIC Registry File is longer than 255 characters.",
                                               "Database does not exist."}));
  EXPECT_EQ(RecordBytes(LastSettings), live);
  EXPECT_EQ(view_.setups, 0);
}

TEST_F(HardwareSetUpdateTest, ConfigOkUploadsRefuseBeforeConnectingAndArmNoReset) {
  ArmedCommands armed{};
  // Clears what earlier tests may have armed, so the count taken at the end belongs to this test.
  AdapterCommandMailboxes.DisarmAll();
  ReceiveSetupControls& c = core_.Controls();
  // With no upload box ticked there is nothing to do, and that counts as success.
  EXPECT_TRUE(AutoFtpUploads("127.0.0.17", c, nullptr));

  c.AutoFTPZEBCheckBox1 = true;
  MapEditing.CurrentMapFileName.clear();
  EXPECT_FALSE(AutoFtpUploads("127.0.0.17", c, nullptr));
  c.AutoFTPZEBCheckBox1 = false;
  c.AutoFTPNICCheckBox1 = true;
  SetFixedText(LastSettings.NicRegistryPath, "");
  EXPECT_FALSE(AutoFtpUploads("127.0.0.17", c, nullptr));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"A MAP file must be selected", "NIC registry file must be selected"}));

  // No adapter selected: the upload fails as a transfer does.
  SetFixedText(LastSettings.NicRegistryPath, Demo("Demo_Baseline.le_reg"));
  LastSettings.AutoFtpNicRegistry = 1;
  int repaints = 0;
  EXPECT_FALSE(AutoFtpUploads("0.0.0.0", c, [&] { ++repaints; }));
  EXPECT_EQ(Shown().back(), "No Kestrel-10s connected.");
  EXPECT_EQ(dialogs_.Messages().back().caption, "NIC Registry FTP ERROR");
  EXPECT_EQ(c.AutoFTPNICColour, IndicatorColour::Red);
  EXPECT_TRUE(c.AutoFTPNICCheckBox1);
  // A failed upload leaves both the tick and the saved setting on.
  EXPECT_EQ(LastSettings.AutoFtpNicRegistry, 1);
  EXPECT_EQ(repaints, 2);
  const std::string log = RunLogText();
  for (const std::string& line : std::vector<std::string>{"FTP NIC.REG Failed", "FTP File: " + Demo("Demo_Baseline.le_reg"),
                                 "FTP IP: 0.0.0.0 ", "FTP Error Code: 0 ", "FTP Error Msg: No Kestrel-10s connected. "}) {
    EXPECT_NE(log.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(AdapterCommandMailboxes.TakeArmed(armed), 0u);
}

TEST_F(HardwareSetUpdateTest, ConfigOkUploadsHoldTheAdapterWindowsFtpClaimAndSendNothingWhileAWindowHoldsIt) {
  ReceiveSetupControls& c = core_.Controls();
  c.AutoFTPNICCheckBox1 = true;
  SetFixedText(LastSettings.NicRegistryPath, Demo("Demo_Baseline.le_reg"));
  {
    // Holds the FTP claim until the end of this block, standing in for an adapter window at work.
    const ExclusiveFtpStep formatting;
    ASSERT_TRUE(formatting);
    int repaints = 0;
    EXPECT_FALSE(AutoFtpUploads("127.0.0.17", c, [&] { ++repaints; }));
    // The refusal comes before the first repaint, so the form never looks as if an upload had
    // begun.
    EXPECT_EQ(repaints, 0);
    c.AutoFTPNICCheckBox1 = false;
    EXPECT_TRUE(AutoFtpUploads("127.0.0.17", c, nullptr)) << "nothing to upload needs no claim";
    c.AutoFTPNICCheckBox1 = true;
  }
  EXPECT_EQ(Shown(), std::vector<std::string>{"An adapter window is transferring files to a Kestrel-10 or formatting "
                                              "its media; nothing was uploaded. Try again once it has ended."});
  // A refused claim is not a failed transfer: the indicator does not turn red and nothing goes to
  // the run log.
  EXPECT_EQ(c.AutoFTPNICColour, IndicatorColour::Normal);
  EXPECT_EQ(RunLogText().find("FTP NIC.REG"), std::string::npos);

  // Free, the uploads claim it while they run.
  std::vector<bool> claimedWhileSending;
  // The callback samples the claim at each repaint, so it is seen held at both of them, and the
  // check after the call shows it released although the upload failed.
  EXPECT_FALSE(AutoFtpUploads("0.0.0.0", c, [&] { claimedWhileSending.push_back(ExclusiveFtpStep::Running()); }));
  EXPECT_EQ(claimedWhileSending, (std::vector<bool>{true, true}));
  EXPECT_FALSE(ExclusiveFtpStep::Running());
}

}  // namespace
}  // namespace cvx::testing
