// The small dialogs offscreen: their texts, what OK, Select and Cancel give, the file list of a folder and
// the names the name prompt refuses, and the overlap warnings of the channel-number editor.

#include "ui/main/SmallDialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <memory>

#include "engine/FolderTree.h"
#include "tests/platform/qt/QtTestSupport.h"
#include "tests/ui/MapEditFixture.h"
#include "tests/ui/ModalDriver.h"

namespace cvx::testing {
namespace {

class SmallDialogsTest : public MapEditTest {
 protected:
  SmallDialogsTest() {
    for (auto create : {CreateHowManyBytes, CreateChannelOverlap, CreateChangeChannelNumberForm, CreateSelectFileForm,
                        CreateSaveAsForm}) {
      windows_.emplace_back(create());
    }
  }
  ~SmallDialogsTest() override { windows_.clear(); }

  static QString Explanation(QWidget& dialog) { return dialog.findChild<QLabel*>("Explanation")->text(); }

  QtTestApplication application_;
  std::vector<std::unique_ptr<QWidget>> windows_;
};

TEST_F(SmallDialogsTest, TheByteCountPromptShowsTheParameterAndGivesWhatWasTypedOnOk) {
  ASSERT_EQ(ChannelMapPeers.byteCount, HowManyBytes);
  EXPECT_EQ(HowManyBytes->windowTitle(), "How Many Bytes to Copy");
  EXPECT_EQ(Explanation(*HowManyBytes),
            "The parameter that you have selected is larger than 64\n"
            "bits and will occupy more than 2 32-bit channels in the\n"
            "channel map. This is acceptable to do, but may not be \n"
            "what is desired.\n\n"
            "How many bytes would you like to copy to the channel \n"
            "map? Remember there are 4  bytes per channel. \n");
  std::string screenshot;
  WhenShown(HowManyBytes, [&] {
    EXPECT_EQ(HowManyBytes->ParamNameEdit->text(), "ENGINE_SERIAL_NO");
    EXPECT_EQ(HowManyBytes->BytesEdit->text(), "12");
    screenshot = SaveScreenshot(*HowManyBytes, "how-many-bytes");
    HowManyBytes->BytesEdit->clear();
    QTest::keyClicks(HowManyBytes->BytesEdit, "8x");
    HowManyBytes->Button->click();
  });
  EXPECT_EQ(HowManyBytes->AskBytesToCopy("ENGINE_SERIAL_NO", 12), std::optional<std::string>("8"));
  EXPECT_FALSE(screenshot.empty());
  EXPECT_FALSE(HowManyBytes->isVisible());
  WhenShown(HowManyBytes, [] { HowManyBytes->close(); });
  EXPECT_EQ(HowManyBytes->AskBytesToCopy("ENGINE_SERIAL_NO", 12), std::nullopt);
}

TEST_F(SmallDialogsTest, TheChannelNumberEditorWarnsOncePerOverlappedRowAndKeepsTheChannel) {
  MapOf({{0, 2}, {5, 1}, {20, 3}});
  ASSERT_EQ(WindowCommands.channelNumber, ChangeChannelNumberForm);
  TChangeChannelNumberForm& form = *ChangeChannelNumberForm;
  EXPECT_EQ(form.windowTitle(), "Change Channel Number");
  EXPECT_EQ(Explanation(form),
            "The channel number is used to specify the location in a\n"
            "UDP Ethernet stream or in a shared memory object of \n"
            "the currently selected parameter. If you are not using\n"
            "these program features then you do not need to change \n"
            "this number. ");
  EXPECT_EQ(ChannelOverlap->windowTitle(), "Channel Overlap Warning");
  EXPECT_TRUE(Explanation(*ChannelOverlap).startsWith("The newly selected channel  number \n"));
  EXPECT_EQ(Explanation(*ChannelOverlap).count('\n'), 8);

  // 20 moved onto 0 covers channels 0 and 1 of the first entry: two warnings, then the dialog closes.
  std::vector<std::pair<QString, QString>> panels;
  std::string screenshots[2];
  WhenShown(&form, [&] {
    EXPECT_EQ(form.ChanEdit->text(), "20");
    screenshots[0] = SaveScreenshot(form, "change-channel-number");
    form.ChanEdit->setText("0");
    const auto okWhenShown = [&](auto& self) -> void {
      WhenShown(ChannelOverlap, [&] {
        panels.emplace_back(ChannelOverlap->Panel1->text(), ChannelOverlap->Panel2->text());
        if (panels.size() == 1) screenshots[1] = SaveScreenshot(*ChannelOverlap, "channel-overlap-warning");
        ChannelOverlap->OKButton->click();
        if (panels.size() == 1) self(self);
      });
    };
    okWhenShown(okWhenShown);
    form.Button1->click();
  });
  EXPECT_EQ(form.AskChannelNumber(2, 20), std::nullopt);
  EXPECT_EQ(panels, (std::vector<std::pair<QString, QString>>{{"0", "0"}, {"0", "1"}}));
  EXPECT_EQ(form.ChanEdit->text(), "20");
  EXPECT_FALSE(screenshots[0].empty() || screenshots[1].empty());

  // An empty or too large number keeps it open; a free channel closes it with that channel.
  WhenShown(&form, [&] {
    for (const char* refused : {"", "268435456"}) {
      form.ChanEdit->setText(refused);
      form.Button1->click();
      EXPECT_TRUE(form.isVisible()) << refused;
    }
    form.ChanEdit->setText("2");
    form.Button1->click();
  });
  EXPECT_EQ(form.AskChannelNumber(1, 5), std::optional<std::uint32_t>(2));
  EXPECT_EQ(panels.size(), 2u);
}

TEST_F(SmallDialogsTest, TheFileListShowsTheFolderFilesMatchingWithoutCaseAndGivesTheChosenPath) {
  const std::string listed = folder_.Root() + "/list";
  std::filesystem::create_directories(listed + "/old.set");
  for (const char* name : {"x.xlsx", "B.SET", "bench", "a.set"}) WriteFileText(listed + "/" + name, "");
  const std::string cwd = std::filesystem::current_path().string();
  TSelectFileForm& form = *SelectFileForm;
  EXPECT_EQ(form.windowTitle(), "[ASCB-D Diz Adazez]  Select File");
  EXPECT_EQ(form.SelectFileTitle->text(), "Select a file from the list and click on the select button");
  const auto items = [&] {
    QStringList texts;
    for (int i = 0; i < form.FileListBox->count(); ++i) texts << form.FileListBox->item(i)->text();
    return texts;
  };
  ASSERT_TRUE(form.FillFileList(listed, "*set"));
  EXPECT_EQ(items(), (QStringList{"a.set", "B.SET"}));
  EXPECT_EQ(form.FileListBox->currentRow(), 0);
  ASSERT_TRUE(form.FillFileList(listed + "/", "*.xls*"));
  EXPECT_EQ(items(), QStringList{"x.xlsx"});
  EXPECT_FALSE(form.FillFileList(listed, "*.map"));
  EXPECT_TRUE(items().isEmpty());
  EXPECT_EQ(std::filesystem::current_path().string(), cwd);

  ASSERT_TRUE(form.FillFileList(listed, "*SET"));
  form.SetTitle("Select an EXCEL map format file from the list, and click on Select button");
  std::string screenshot;
  WhenShown(&form, [&] {
    screenshot = SaveScreenshot(form, "select-file");
    form.FileListBox->setCurrentRow(-1);
    form.SelectBtn->click();
    EXPECT_TRUE(form.isVisible()) << "Select without a selection does nothing";
    form.FileListBox->setCurrentRow(1);
    form.SelectBtn->click();
  });
  EXPECT_EQ(form.ChooseFile(), std::optional<std::string>(listed + "/B.SET"));
  EXPECT_TRUE(form.Accepted());
  EXPECT_EQ(form.SelectedIndex(), 1);
  EXPECT_EQ(form.SelectedFileName(), "B.SET");
  EXPECT_FALSE(screenshot.empty());

  WhenShown(&form, [&] { emit form.FileListBox->itemDoubleClicked(form.FileListBox->item(0)); });
  EXPECT_EQ(form.ChooseFile(), std::optional<std::string>(listed + "/a.set"));
  WhenShown(&form, [&] { form.SelectCancelBtn->click(); });
  EXPECT_EQ(form.ChooseFile(), std::nullopt);
  EXPECT_FALSE(form.Accepted());
}

TEST_F(SmallDialogsTest, TheNamePromptGivesAPathInTheConfigFolderAndRefusesOthers) {
  TSaveAsForm& form = *SaveAsForm;
  EXPECT_EQ(form.windowTitle(), "[ASCB-D Diz Adazez]");
  EXPECT_EQ(form.SaveAsFileEdit->text(), "SaveAsFileName");
  std::string screenshot;
  WhenShown(&form, [&] {
    EXPECT_EQ(form.SaveAsLabel->text(), "Save mapping file as");
    screenshot = SaveScreenshot(form, "save-as-name");
    for (const char* refused : {"", ".", "..", "../x", "sub/x", "/tmp/x"}) {
      form.SaveAsFileEdit->setText(refused);
      form.SaveMapFileAsBtn->click();
      EXPECT_TRUE(form.isVisible()) << refused;
    }
    form.SaveAsFileEdit->setText("bench");
    form.SaveMapFileAsBtn->click();
  });
  EXPECT_EQ(form.AskPath("Save mapping file as"), std::optional<std::string>(Paths.configFolder + "bench"));
  EXPECT_TRUE(form.Accepted());
  EXPECT_EQ(form.ChosenPath(), Paths.configFolder + "bench");
  EXPECT_FALSE(screenshot.empty());

  WhenShown(&form, [&] { form.SaveAsCancelBtn->click(); });
  EXPECT_EQ(form.AskPath("Save settings as"), std::nullopt);
  EXPECT_FALSE(form.Accepted());
  EXPECT_EQ(form.SaveAsLabel->text(), "Save settings as");
}

}  // namespace
}  // namespace cvx::testing
