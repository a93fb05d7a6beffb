// The administration tool offscreen, opened by F9 and as Tools "Administration" opens it: every node's
// panel, the "CSV File Fields" reload, "Reset to Default" on a maximized main window, and the settings file
// that Exit writes from edits made through the controls.
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <cstring>
#include <functional>

#include "engine/FolderTree.h"
#include "engine/LastSettings.h"
#include "tests/ui/ModalDriver.h"
#include "tests/ui/ProgramFixture.h"
#include "ui/admin/AdministrataionForm.h"

namespace cvx::testing {
namespace {

// Every test here starts the same two windows and then reaches them through the globals MainForm
// and AdministrataionForm. A test that needs another window must add its name and creator to this
// table.
const StartupWindow kWindows[] = {
    {"TMainForm", CreateMainForm},
    {"TAdministrataionForm", CreateAdministrataionForm},
};

// Each test calls Start(kWindows) before InTool, because InTool dereferences AdministrataionForm.
// Checks on a control are made inside the action while the tool is open; checks on what closing it
// left behind come after InTool returns.
class AdminToolWindowTest : public ProgramFixture {
 protected:
  // Shows the tool modally and runs the action inside it; the tool is closed afterwards if the action
  // left it open.
  void InTool(const std::function<void(TAdministrataionForm&)>& action) {
    TAdministrataionForm& tool = *AdministrataionForm;
    // The action has to be queued before the tool is shown, as the modal call below returns only
    // when the tool closes. That is also why both captures can be references: the lambda runs
    // while this frame is still alive.
    WhenShown(&tool, [&tool, &action] {
      action(tool);
      // Ends the modal loop. An ASSERT that fails in the action returns from the action alone, so
      // control still gets here and the test does not hang on an open tool. The check skips tools
      // the action already closed with AdminToolCloseBtn.
      if (tool.isVisible()) tool.reject();
    });
    ShowAdministrataionForm();
  }

  // Selects a node as a user would, with a real mouse click, so the tree's own selection handling
  // runs. A failed ASSERT leaves only this helper, and the caller carries on with its next line.
  static void ClickNode(TAdministrataionForm& tool, const char* text) {
    const QList<QTreeWidgetItem*> found =
        tool.AdminTreeView->findItems(QLatin1String(text), Qt::MatchExactly | Qt::MatchRecursive);
    // The search covers all depths, so a caption used twice in the tree would make the target
    // ambiguous; exactly one match is demanded.
    ASSERT_EQ(found.size(), 1) << text;
    const QRect place = tool.AdminTreeView->visualItemRect(found.front());
    // Qt gives an invalid rectangle for an item that is not laid out, for example one under a
    // collapsed parent. The click would then land on no node.
    ASSERT_TRUE(place.isValid()) << text;
    // visualItemRect answers in viewport coordinates, so the click goes to the viewport and not to
    // the tree widget itself.
    QTest::mouseClick(tool.AdminTreeView->viewport(), Qt::LeftButton, {}, place.center());
  }

  template <typename Control>
  static Control* Named(TAdministrataionForm& tool, const char* name) {
    auto* control = tool.findChild<Control*>(QLatin1String(name));
    // EXPECT and not ASSERT, since ASSERT needs a function that returns void. The name in the
    // message tells which control was not found.
    EXPECT_NE(control, nullptr) << name;
    return control;
  }

  // On the box's indicator, as a box stretched by its layout takes clicks there and on its caption only.
  static void Click(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }

  static void Type(QLineEdit* edit, const char* text) {
    // Selecting everything first makes the first typed key replace the old text; without it the
    // keys would be added to what the field already holds.
    edit->selectAll();
    QTest::keyClicks(edit, QLatin1String(text));
  }

  // Reads one field of the settings file in the machine's own byte order. The caller must make
  // sure that offset plus the field's size lies within the bytes, and Field must be a plain type
  // that can be filled by copying bytes.
  template <typename Field>
  static Field At(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    Field value{};
    // Copying avoids reading through a cast pointer, which would break the aliasing rules and need
    // an aligned address.
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
  }
};

TEST_F(AdminToolWindowTest, EachNodeShowsItsPanelAndAFileNodeItsFiles) {
  Start(kWindows);
  // The four files share one folder, so each node has to pick out its own kind. nic.REG beside
  // escape.reg shows that the extension's case does not matter.
  for (const char* name : {"ascb.mdb", "escape.reg", "nic.REG", "demo.map"}) WriteFileText(Paths.configFolder + name, "x");
  WriteFileText(Paths.recordingsFolder + "Recording_12_14_13_55.01", "x");
  WriteFileText(Paths.outputFolder + "Data.csv", "x");
  WriteFileText(Paths.outputFolder + "GroupView_12_14_13_55.txt", "x");
  // The order of the rows matters. The nodes after "Map Files" expect an empty list, so they also
  // prove that demo.map does not stay behind from the node before them.
  const struct {
    const char* node;
    const char* panel;
    QStringList files;
  } nodes[] = {
      {"ASCB-D Diz Adazez Files", "BlankPanel", {}},
      {"Database Files", "FileSettingsPanel", {"ascb.mdb"}},
      {"Registry Files", "FileSettingsPanel", {"escape.reg", "nic.REG"}},
      {"Playback Files", "FileSettingsPanel", {"Recording_12_14_13_55.01"}},
      {"CSV Files", "FileSettingsPanel", {"Data.csv"}},
      {"Group Status Files", "FileSettingsPanel", {"GroupView_12_14_13_55.txt"}},
      {"Map Files", "FileSettingsPanel", {"demo.map"}},
      {"CSV File Fields", "CSVFieldsPanel", {}},
      {"CSV Output Options", "CSVOptionsPanel", {}},
      {"View Settings", "ViewSettingPanel", {}},
      {"Status Message Settings", "StatusPanel", {}},
      {"Command Message Settings", "CommandPanel", {}},
      {"Misc Settings", "MiscSettingsPanel", {}},
  };
  InTool([&](TAdministrataionForm& tool) {
    EXPECT_EQ(tool.windowTitle(), QStringLiteral("[ASCB-D Diz Adazez]  Admin Tool"));
    EXPECT_EQ(tool.ShownPanel(), nullptr);
    SaveScreenshot(tool, "admin_tool_opened");
    int n = 0;
    for (const auto& node : nodes) {
      SCOPED_TRACE(node.node);
      ClickNode(tool, node.node);
      // ShownPanel is null until a node is chosen, and the next line dereferences it.
      ASSERT_NE(tool.ShownPanel(), nullptr);
      EXPECT_EQ(tool.ShownPanel()->objectName(), QLatin1String(node.panel));
      QStringList listed;
      for (int i = 0; i < tool.FileListBox->count(); ++i) listed << tool.FileListBox->item(i)->text();
      EXPECT_EQ(listed, node.files);
      // The running number keeps the pictures apart, as six nodes show the same FileSettingsPanel:
      // the second node gives admin_tool_2_FileSettingsPanel, the third
      // admin_tool_3_FileSettingsPanel.
      SaveScreenshot(tool, "admin_tool_" + std::to_string(++n) + "_" + QString::fromLatin1(node.panel).toStdString());
    }
  });
}

TEST_F(AdminToolWindowTest, F9OnTheMainWindowOpensTheToolWithItsPanelsHidden) {
  Start(kWindows);
  MainForm->activateWindow();
  // Qt fires a window's shortcut only while that window is active, so the key must wait for the
  // activation.
  ASSERT_TRUE(QTest::qWaitForWindowActive(MainForm));
  auto* item = MainForm->findChild<QAction*>(QStringLiteral("AdminMenu"));
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->isEnabled());
  bool opened = false;
  // Queued before the key press, because the key click does not return until the modal tool has
  // closed. If F9 opens nothing, the callback never runs and opened stays false.
  WhenShown(AdministrataionForm, [&opened] {
    opened = AdministrataionForm->ShownPanel() == nullptr;
    AdministrataionForm->AdminToolCloseBtn->click();
  });
  QTest::keyClick(MainForm, Qt::Key_F9);
  EXPECT_TRUE(opened);
  EXPECT_FALSE(AdministrataionForm->isVisible());
}

TEST_F(AdminToolWindowTest, CsvFileFieldsBringsBackTheStoredViewSettingsAfterEditsNotApplied) {
  Start(kWindows);
  InTool([&](TAdministrataionForm& tool) {
    ClickNode(tool, "View Settings");
    auto* groupStatus = Named<QCheckBox>(tool, "cbDispGroupStatus");
    // Click toggles the box, so the test only means something if the box starts checked.
    ASSERT_TRUE(groupStatus->isChecked());
    Click(groupStatus);
    tool.AdminStatusRadio->button(1)->click();
    EXPECT_FALSE(groupStatus->isChecked());
    EXPECT_FALSE(Named<QCheckBox>(tool, "cbDispParamName")->isEnabled());
    // Choosing this node reloads the controls from the stored settings, which undoes edits on
    // another panel as well. Both edits made above must be gone.
    ClickNode(tool, "CSV File Fields");
    EXPECT_TRUE(groupStatus->isChecked());
    EXPECT_EQ(tool.AdminStatusRadio->checkedId(), 0);
    tool.AdminToolCloseBtn->click();
    EXPECT_FALSE(tool.isVisible());
  });
  // Checked after the tool has closed through its button: the group status bit is still set and
  // the column count is still 7, so the dropped edits did not reach the settings on the way out.
  EXPECT_EQ(LastSettings.DisplayColumnFlags & kColumnGroupStatus, kColumnGroupStatus);
  EXPECT_EQ(LastSettings.GridColumnCount, 7);
}

TEST_F(AdminToolWindowTest, ResetToDefaultPutsAMaximizedMainWindowBackTo1280By600) {
  Start(kWindows);
  MainForm->showMaximized();
  // The window system may apply the maximized state later, so the test polls for up to two seconds
  // before going on.
  ASSERT_TRUE(QTest::qWaitFor([] { return MainForm->isMaximized(); }, 2000));
  // Set before the tool opens, so that the box is seen to take its state from the main window. The
  // click further down then clears the flag at once, without waiting for Exit.
  MainForm->SaveWindowSizeEnabled = true;
  InTool([&](TAdministrataionForm& tool) {
    ClickNode(tool, "View Settings");
    EXPECT_TRUE(tool.SaveWindowSizeCheckBox->isChecked());
    Click(tool.SaveWindowSizeCheckBox);
    EXPECT_FALSE(MainForm->SaveWindowSizeEnabled);
    QTest::mouseClick(tool.ResetSizeToDefButton, Qt::LeftButton);
  });
  EXPECT_TRUE(QTest::qWaitFor([] { return !MainForm->isMaximized(); }, 2000));
  EXPECT_EQ(MainForm->size(), QSize(1280, 600));
}

TEST_F(AdminToolWindowTest, ExitRefusesABadPortThenWritesEachEditedFieldAtItsOffset) {
  Start(kWindows);
  InTool([&](TAdministrataionForm& tool) {
    ClickNode(tool, "CSV File Fields");
    // Every box is set one way or the other, so the result does not depend on what was checked
    // before. That lets the file check below compare the whole mask and not just three bits.
    for (const AdminCheckBox& box : kCsvFieldBoxes) {
      Named<QCheckBox>(tool, box.name)->setChecked(box.bit == kCsvIrigTime || box.bit == kCsvUnits ||
                                                   box.bit == kCsvParameterName);
    }
    for (const AdminCheckBox& box : kMapCsvFieldBoxes) {
      Named<QCheckBox>(tool, box.name)->setChecked(box.bit == kMapCsvName || box.bit == kMapCsvParameterId);
    }
    ClickNode(tool, "CSV Output Options");
    Click(tool.CSVOutputRateAscbCheckBox);
    ClickNode(tool, "View Settings");
    Click(Named<QCheckBox>(tool, "cbDispUnits"));
    // The three groups get the ids 2, 1 and 2, which are looked for in the file as the integers at
    // 8848, 8852 and 9744.
    tool.AdminParamNameRadio->button(2)->click();
    tool.AdminStatusRadio->button(1)->click();
    tool.AdminIntFormatRadio->button(2)->click();
    Click(tool.MapChannelToRowNumCheckBox);
    ClickNode(tool, "Status Message Settings");
    Type(tool.StsIpAddrEdit, "10.9.8.7");
    Type(tool.StsUdpPortEdit, "40001");
    Type(tool.StsOutputRateEdit, "250");
    ClickNode(tool, "Misc Settings");
    // The long texts are labels beside their boxes; a click on one clicks its box.
    QTest::mouseClick(Named<QLabel>(tool, "NewTaskKS10FormCheckBoxLabel"), Qt::LeftButton);
    Click(Named<QCheckBox>(tool, "SuppressCmdClaimMsgCheckBox"));
    ClickNode(tool, "Command Message Settings");
    // The trailing x makes the text no whole number. It is typed last, after all other edits, so
    // the refusal is also shown not to lose them.
    Type(tool.CmdUdpPortEdit, "4000x");

    tool.AdminToolCloseBtn->click();
    // The refusal must leave the tool open, as the corrected port is typed into the same window.
    ASSERT_TRUE(tool.isVisible());
    ASSERT_EQ(dialogs_.Messages().size(), 1u);
    EXPECT_EQ(dialogs_.Messages()[0].text,
              "Incoming UDP Port: \"4000x\" is not a UDP port; enter a whole number from 1 to 65535.");
    SaveScreenshot(tool, "admin_tool_bad_port");
    // Type replaces the whole text, so the field holds 40002 and the second click on the button
    // can close the tool.
    Type(tool.CmdUdpPortEdit, "40002");
    tool.AdminToolCloseBtn->click();
    EXPECT_FALSE(tool.isVisible());
  });
  const std::vector<std::uint8_t> bytes = ReadFileBytes(Paths.settingsFile);
  // Guards the reads below, which do no bounds check of their own, and holds the file to exactly
  // one record.
  ASSERT_EQ(bytes.size(), sizeof(LastSettingsRecord));
  EXPECT_EQ(At<std::uint32_t>(bytes, 8840), kMapCsvName | kMapCsvParameterId);
  EXPECT_EQ(At<std::uint32_t>(bytes, 8844), kCsvIrigTime | kCsvUnits | kCsvParameterName);
  EXPECT_EQ(At<std::int32_t>(bytes, 8848), 2);
  EXPECT_EQ(At<std::int32_t>(bytes, 8852), 1);
  // 0x3B is 111011 in binary: of the low six bits only 0x04 is clear, after the one click on
  // cbDispUnits.
  EXPECT_EQ(At<std::uint32_t>(bytes, 8856), 0x3Bu);
  EXPECT_EQ(At<std::int32_t>(bytes, 8860), 6);
  // The two ports differ, 40002 here and 40001 at 9736, so fields written in each other's place
  // would be noticed.
  EXPECT_EQ(At<std::uint32_t>(bytes, 9712), 40002u);
  EXPECT_EQ(At<std::uint32_t>(bytes, 9716), 250u);
  // The address takes 8 characters and the remaining 8 bytes must be zero. The length is passed
  // explicitly because a string built from the literal alone would stop at its first zero byte.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 9720), 16), std::string("10.9.8.7\0\0\0\0\0\0\0\0", 16));
  EXPECT_EQ(At<std::uint32_t>(bytes, 9736), 40001u);
  EXPECT_EQ(At<std::int32_t>(bytes, 9744), 2);
  EXPECT_EQ(At<std::uint8_t>(bytes, 9750), 1);
  // Compared as a whole, so a further bit set in this field fails the test too.
  EXPECT_EQ(At<std::uint32_t>(bytes, 9752), kMiscOwnTaskbarKestrel | kMiscSuppressCommandPortWarning | kMiscInsertBlankRows);
}

}  // namespace
}  // namespace cvx::testing
