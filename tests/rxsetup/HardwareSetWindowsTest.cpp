// The saved hardware sets' windows offscreen on the demo workspace: the receive set-up's tab of each set
// read at start, the "Saved Sets" list and its ways of closing, the tab configuration tool reached from
// "Options" with a set loaded into it, and "Save Settings" through the name prompt; screenshots of the
// tool, the list and a set tab.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTimer>

#include <functional>

#include "engine/FolderTree.h"
#include "engine/LastSettings.h"
#include "platform/ByteRecord.h"
#include "rxsetup/AscbHwUpdate.h"
#include "rxsetup/AscbRxTabConfigForm.h"
#include "rxsetup/ConfigBusReader.h"
#include "rxsetup/Kest10SetSelectForm.h"
#include "tests/rxsetup/DemoWorkspace.h"
#include "tests/rxsetup/FakeReadersMainForm.h"
#include "tests/ui/ProgramFixture.h"
#include "tests/ui/RunControlFakes.h"

namespace cvx::testing {
namespace {

const StartupWindow kWindows[] = {{"TMainForm", CreateMainFormWithFakeReaders},
                                  {"TSelectFileForm", CreateSelectFileForm},
                                  {"TSaveAsForm", CreateSaveAsForm},
                                  {"TConfigBusReader", CreateConfigBusReader},
                                  {"TKest10SetSelectForm1", CreateKest10SetSelectForm1},
                                  {"TAscbRxTabConfigForm1", CreateAscbRxTabConfigForm1}};

// Runs step once the dialog shows, inside the modal loop that the caller then enters.
void WhenShown(QWidget* dialog, const std::function<void()>& step) {
  QTimer::singleShot(0, dialog, [dialog, step] {
    EXPECT_TRUE(QTest::qWaitFor([dialog] { return dialog->isVisible(); }, 2000));
    step();
  });
}

void DoubleClickRow(QListWidget& list, int row) {
  const QRect rect = list.visualItemRect(list.item(row));
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, rect.center());
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, rect.center());
}

class HardwareSetWindowsTest : public ProgramFixture {
 protected:
  HardwareSetWindowsTest() { fakeReaders = &readers_; }
  ~HardwareSetWindowsTest() override {
    windows_.reset();
    fakeReaders = nullptr;
  }

  // The demo's workspace with two saved sets, and the program started on it.
  void StartWithTwoSets() {
    ASSERT_TRUE(MakeDemoWorkspace(folder_.Base()));
    CreateFolderTree();
    HardwareSetTable sets;
    for (const char* name : {"Hangar 2", "Bench"}) {
      HardwareSetRecord& set = sets.records[static_cast<std::size_t>(sets.count++)];
      SetFixedText(set.SetName, name);
      ASSERT_TRUE(SetSetText(set, SetField::Database, Paths.configFolder + "escape_demo.db"));
      ASSERT_TRUE(SetSetText(set, SetField::MapFile, Paths.configFolder + "Demo.map"));
      ASSERT_TRUE(SetSetText(set, SetField::MauNicAddress, "127.0.0.20"));
      ASSERT_TRUE(SetSetText(set, SetField::AdapterAddress, "127.0.0.7"));
      ASSERT_TRUE(SetSetText(set, SetField::SystemConfiguration, Paths.configFolder + "system.cfg"));
      ASSERT_TRUE(SetSetText(set, SetField::ConsumeEscapeRegistry, Paths.configFolder + "Demo_Baseline.le_reg"));
      SetFixedText(set.ConfigurationName, "Demo Baseline");
    }
    ASSERT_TRUE(WriteHardwareSets(Paths.hardwareSetFile, sets));
    Start(kWindows);
    ASSERT_NE(AscbRxTabConfigForm1, nullptr);
  }

  bool Screenshot(QWidget& window, const char* name) {
    QCoreApplication::processEvents();
    return !SaveScreenshot(window, name).empty();
  }

  FakeReaders readers_;
};

TEST_F(HardwareSetWindowsTest, EachSavedSetIsATabShowingItReadOnlyInItsThreePanels) {
  StartWithTwoSets();
  QTabWidget& pages = *ConfigBusReader->ASCB_Page_Control;
  ASSERT_EQ(pages.count(), 3);
  EXPECT_EQ(pages.tabText(1).toStdString(), "Hangar 2");
  EXPECT_EQ(pages.tabText(2).toStdString(), "Bench");
  ASSERT_EQ(ConfigBusReader->HardwareSetTabs.size(), 2u);
  AscbHwUpdateClass& tab = *ConfigBusReader->HardwareSetTabs[1];
  EXPECT_EQ(tab.Edit(SetField::AdapterAddress)->text().toStdString(), "127.0.0.7");
  EXPECT_EQ(tab.ConfigurationEdit->text().toStdString(), "Demo Baseline");
  EXPECT_TRUE(tab.Edit(SetField::MapFile)->isReadOnly());
  auto* title = tab.findChild<QLabel*>(QStringLiteral("SetTitle"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text().toStdString(), "Corvexanth");
  EXPECT_EQ(title->font().pointSize(), 14);
  QStringList labels;
  for (QLabel* label : tab.findChildren<QLabel*>()) labels << label->text();
  for (const char* label : {"Escape Database", "Configuration", "Mapping File", "NIC Registry", "ESCAPE Registry",
                            "System Configuration File", "ASCB Bus 1 Produce ZEB Configuration File", "IP Address"}) {
    EXPECT_TRUE(labels.contains(QLatin1String(label))) << label;
  }
  EXPECT_EQ(tab.UpdateHardwareButton->text().toStdString(), "Update Hardware");

  QTimer::singleShot(0, ConfigBusReader, [&] {
    EXPECT_TRUE(QTest::qWaitFor([] { return ConfigBusReader->isVisible(); }, 2000));
    EXPECT_EQ(pages.currentWidget(), ConfigBusReader->ASCBDE);
    pages.setCurrentIndex(1);
    EXPECT_TRUE(Screenshot(*ConfigBusReader, "receive-setup-hardware-set-tab"));
    ConfigBusReader->ConfigCancelBtn->click();
  });
  MainForm->BitBtn1->click();
}

TEST_F(HardwareSetWindowsTest, SavedSetsGivesTheLineChosenByOkOrADoubleClickAndNoneOtherwise) {
  StartWithTwoSets();
  TKest10SetSelectForm1& list = *Kest10SetSelectForm1;
  const std::vector<std::string> names{"Hangar 2", "Bench", "Spare"};
  const struct {
    const char* name;
    std::function<void()> close;
    int expected;
  } cases[] = {
      {"double click", [&] { DoubleClickRow(*list.SetListBox1, 1); }, 1},
      {"OK on a line", [&] { list.SetListBox1->setCurrentRow(2); list.OkButton->click(); }, 2},
      {"OK on none", [&] { list.OkButton->click(); }, -1},
      {"Cancel", [&] { list.SetListBox1->setCurrentRow(0); list.CancelButton->click(); }, -1},
      {"the close box", [&] { list.SetListBox1->setCurrentRow(0); list.close(); }, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WhenShown(&list, [&] {
      EXPECT_EQ(list.windowTitle().toStdString(), "Saved Sets");
      EXPECT_EQ(list.SetListBox1->count(), 3);
      EXPECT_TRUE(list.SetListBox1->selectedItems().isEmpty());
      if (std::string(c.name) == "double click") {
        EXPECT_TRUE(Screenshot(list, "saved-sets"));
      }
      c.close();
    });
    EXPECT_EQ(list.ChooseSet("Saved Sets", names), c.expected);
    EXPECT_EQ(list.ItemIndex(), c.expected);
    EXPECT_FALSE(list.isVisible());
  }
}

TEST_F(HardwareSetWindowsTest, TheToolOpensFromOptionsAndLoadsTheSetChosenFromTheList) {
  StartWithTwoSets();
  TAscbRxTabConfigForm1& tool = *AscbRxTabConfigForm1;
  WhenShown(ConfigBusReader, [&] {
    QMenu* options = ConfigBusReader->findChild<QMenuBar*>()->actions().first()->menu();
    emit options->aboutToShow();
    const QList<QAction*> items = options->actions();
    ASSERT_EQ(items.size(), 3);
    for (QAction* item : items) EXPECT_TRUE(item->isEnabled()) << item->text().toStdString();
    WhenShown(&tool, [&] {
      EXPECT_EQ(tool.windowTitle().toStdString(), "ASCB Rx Tab Configuration Form");
      EXPECT_EQ(tool.findChildren<QPushButton*>(QRegularExpression(QStringLiteral("Button$"))).size(), 17);
      WhenShown(Kest10SetSelectForm1, [&] { DoubleClickRow(*Kest10SetSelectForm1->SetListBox1, 1); });
      tool.LoadSetButton->click();
      EXPECT_EQ(tool.Edit(SetField::AdapterAddress)->text().toStdString(), "127.0.0.7");
      EXPECT_EQ(tool.ConfigComboBox->count(), 2);
      EXPECT_EQ(tool.ConfigComboBox->currentText().toStdString(), "Demo Baseline");
      EXPECT_TRUE(Screenshot(tool, "tab-configuration-tool"));
      tool.ExitButton->click();
    });
    items[2]->trigger();
    EXPECT_FALSE(tool.isVisible());
    ConfigBusReader->ConfigCancelBtn->click();
  });
  MainForm->BitBtn1->click();
  EXPECT_TRUE(dialogs_.Messages().empty());
}

TEST_F(HardwareSetWindowsTest, SaveSettingsProposesAStampedNameInThePromptAndSavesUnderTheNameTyped) {
  StartWithTwoSets();
  WhenShown(ConfigBusReader, [&] {
    WhenShown(SaveAsForm, [&] {
      EXPECT_EQ(SaveAsForm->SaveAsLabel->text().toStdString(), "Save settings as");
      EXPECT_TRUE(SaveAsForm->SaveAsFileEdit->text().startsWith(QStringLiteral("config_setting_")));
      SaveAsForm->SaveAsFileEdit->setText(QStringLiteral("hangar.set"));
      SaveAsForm->SaveMapFileAsBtn->click();
    });
    ConfigBusReader->SaveSettingsClick();
    ConfigBusReader->ConfigCancelBtn->click();
  });
  MainForm->BitBtn1->click();
  EXPECT_EQ(ReadFileBytes(Paths.configFolder + "hangar.set").size(), sizeof(LastSettingsRecord));
}

}  // namespace
}  // namespace cvx::testing
