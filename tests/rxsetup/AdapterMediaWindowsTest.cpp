// The update, playback and media format windows as the program makes them at start, offscreen, with the
// boxes scripted and adapters put into the adapter tables; nothing here reaches an adapter.
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <filesystem>

#include "engine/FolderTree.h"
#include "rxsetup/Kest10FormatForm.h"
#include "rxsetup/Kest10PlaybackForm.h"
#include "rxsetup/Kest10SetSelectForm.h"
#include "rxsetup/Kest10UpdateForm.h"
#include "rxsetup/Kestrel10.h"
#include "rxsetup/MediaSelectForm.h"
#include "tests/rxsetup/AdapterFixture.h"
#include "tests/ui/ModalDriver.h"
#include "tests/ui/ProgramFixture.h"

namespace cvx::testing {
namespace {

namespace fs = std::filesystem;

// In the order of the program's start-up table.
const StartupWindow kWindows[] = {
    {"TMainForm", CreateMainForm},
    {"TKestrel10", CreateKestrel10},
    {"TKest10UpdateForm1", CreateKest10UpdateForm1},
    {"TKest10SetSelectForm1", CreateKest10SetSelectForm1},
    {"TMediaSelectForm1", CreateMediaSelectForm1},
    {"TKest10PlaybackForm1", CreateKest10PlaybackForm1},
    {"TKest10FormatForm1", CreateKest10FormatForm1},
};

constexpr int kAdapter = 21;

class AdapterMediaWindowsTest : public ProgramFixture {
 protected:
  // The adapter tables and the command mailboxes are global to the process, so an earlier test
  // could have left an adapter or an armed command behind.
  AdapterMediaWindowsTest() {
    AdapterLink.Reset();
    AdapterCommandMailboxes.DisarmAll();
  }
  ~AdapterMediaWindowsTest() override {
    // The windows go first, while the tables are still as the test left them. Only then are the
    // mailboxes and the tables cleared.
    windows_.reset();
    AdapterCommandMailboxes.DisarmAll();
    AdapterLink.Reset();
  }

  void StartWithAdapterWindows() {
    Start(kWindows);
    // The tests take references from these pointers, so each has to be set once the start-up table
    // has run.
    ASSERT_TRUE(Kestrel10 && Kest10UpdateForm1 && Kest10PlaybackForm1 && MediaSelectForm1 && Kest10FormatForm1);
  }

  // Keeps the order in which the boxes appeared, so back() is the latest one. It needs at least
  // one box to have been shown.
  std::vector<std::string> Shown() const {
    std::vector<std::string> texts;
    for (const ShownMessage& message : dialogs_.Messages()) texts.push_back(message.text);
    return texts;
  }
};

TEST_F(AdapterMediaWindowsTest, TheUpdateFormHoldsItsSlotsInTheirPanelsAndEachChangeAsksForItsFile) {
  StartWithAdapterWindows();
  TKest10UpdateForm1& form = *Kest10UpdateForm1;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Kestrel-10 Update Form"));
  EXPECT_TRUE(form.isModal());
  form.show();
  // Each list gives the slots from top to bottom, and the position check below relies on that
  // order.
  const std::vector<std::pair<QString, std::vector<UpdateSlot>>> panels = {
      {QStringLiteral("System Configuration File"), {UpdateSlot::SysCfg}},
      {QStringLiteral("Software Update Files"), {UpdateSlot::Mb0, UpdateSlot::Mb1}},
      {QStringLiteral("ASCB Files"),
       {UpdateSlot::NicReg, UpdateSlot::ConsEsc, UpdateSlot::ConsZeb, UpdateSlot::Prod0Esc, UpdateSlot::Prod0Zeb,
        UpdateSlot::Prod1Esc, UpdateSlot::Prod1Zeb}}};
  for (const auto& [caption, members] : panels) {
    QGroupBox* panel = nullptr;
    for (QGroupBox* group : form.findChildren<QGroupBox*>()) {
      if (group->title() == caption) panel = group;
    }
    ASSERT_NE(panel, nullptr) << caption.toStdString();
    // Starts below 0 so that a first edit at the very top of its panel still passes. Positions
    // count from the panel, which is the parent of its edits.
    int lastY = -1;
    for (const UpdateSlot slot : members) {
      QLineEdit* edit = form.Edit(slot);
      EXPECT_EQ(edit->parentWidget(), panel);
      EXPECT_EQ(edit->objectName().toStdString(), std::string(SlotInfo(slot).name) + "Edit");
      EXPECT_GT(edit->y(), lastY) << "top to bottom in the panel's order";
      lastY = edit->y();
      EXPECT_EQ(form.ChangeButton(slot)->text(), QStringLiteral("Change"));
      EXPECT_EQ(form.CheckBox(slot)->text(), QStringLiteral("Update"));
    }
  }
  EXPECT_EQ(form.SkipKS10ResetafterUpdate1->text(), QStringLiteral("Skip KS10 Reset after Update"));
  EXPECT_TRUE(form.SkipKS10ResetafterUpdate1->isCheckable());

  // What each slot's Change button must ask of the file dialog. The table covers the same ten
  // slots as the panels above. The ZEB slots suggest no file name, and the NIC slot shares the
  // filter of the ESCAPE files.
  const struct {
    UpdateSlot slot;
    const char* title;
    const char* extension;
    const char* filter;
    const char* fileName;
  } dialogsOfSlots[] = {
      {UpdateSlot::SysCfg, "Select Kestrel-10 System Configuration File", "*.cfg",
       "System Configuration Files|*.cfg|All Files|*", "system.cfg"},
      {UpdateSlot::Mb0, "Select Kestrel-10 MB0 Software Update File", "*.srd", "Software Update Files|*.srd|All Files|*",
       "mb0.srd"},
      {UpdateSlot::Mb1, "Select Kestrel-10 MB1 Software Update File", "*.srd", "Software Update Files|*.srd|All Files|*",
       "mb1.srd"},
      {UpdateSlot::Prod0Esc, "Select ASCB Bus 0 Produce ESCAPE Registry File", "*.le_reg",
       "ESCAPE Registry Files|*.*reg|All Files|*", "Escape.le_reg"},
      {UpdateSlot::Prod0Zeb, "Select ASCB Bus 0 Produce ZEB Configuration File", "*.cfg",
       "ZEB Configuration Files|*.cfg|All Files|*", ""},
      {UpdateSlot::Prod1Esc, "Select ASCB Bus 1 Produce ESCAPE Registry File", "*.le_reg",
       "ESCAPE Registry Files|*.*reg|All Files|*", "Escape.le_reg"},
      {UpdateSlot::Prod1Zeb, "Select ASCB Bus 1 Produce ZEB Configuration File", "*.cfg",
       "ZEB Configuration Files|*.cfg|All Files|*", ""},
      {UpdateSlot::ConsEsc, "Select Consume ESCAPE Registry File", "*.le_reg", "ESCAPE Registry Files|*.*reg|All Files|*",
       "Escape.le_reg"},
      {UpdateSlot::ConsZeb, "Select Consume ZEB Configuration File", "*.cfg", "ZEB Configuration Files|*.cfg|All Files|*",
       ""},
      {UpdateSlot::NicReg, "Select NIC Registry File", "*.le_reg", "ESCAPE Registry Files|*.*reg|All Files|*",
       "nic.le_reg"},
  };
  for (const auto& d : dialogsOfSlots) {
    // Built from the slot's remote name, which gives the /data/mb1.srd and /data/nic.reg that the
    // later checks expect.
    const std::string chosen = std::string("/data/") + SlotInfo(d.slot).remoteName;
    // The answer has to be waiting before the click, because the dialog opens and closes within
    // it.
    dialogs_.ChooseFileNext(chosen);
    form.ChangeButton(d.slot)->click();
    const FileDialogRequest request = dialogs_.FileRequests().back();
    EXPECT_EQ(request.title, d.title);
    EXPECT_EQ(request.defaultExtension, d.extension);
    EXPECT_EQ(request.filter, d.filter);
    EXPECT_EQ(request.fileName, d.fileName);
    EXPECT_EQ(request.filterIndex, 1);
    EXPECT_EQ(form.Edit(d.slot)->text().toStdString(), chosen);
    // Choosing a file also ticks the slot for the update, without a click on its box.
    EXPECT_TRUE(form.CheckBox(d.slot)->isChecked());
  }
  // A cancelled dialog changes nothing.
  form.CheckBox(UpdateSlot::Mb1)->setChecked(false);
  // No file is scripted this time, so the dialog comes back as cancelled. The box was unticked
  // before, which would show a tick set by mistake.
  form.ChangeButton(UpdateSlot::Mb1)->click();
  EXPECT_FALSE(form.CheckBox(UpdateSlot::Mb1)->isChecked());
  EXPECT_EQ(form.Edit(UpdateSlot::Mb1)->text(), QStringLiteral("/data/mb1.srd"));
  EXPECT_TRUE(form.ProgressBar1->isHidden());
  EXPECT_FALSE(SaveScreenshot(form, "kest10-update-form").empty());

  // Every showing starts empty; Load Last Set brings back the slots of the last OK.
  AdapterLink.SelectedAdapterId = 0;
  // With no adapter selected OK ends in a box, yet the set is remembered: the reload below brings
  // back the paths that Clear has emptied.
  form.OkButton->click();
  EXPECT_EQ(Shown().back(), "No Kestrel-10s connected.");
  form.ClearButton->click();
  EXPECT_TRUE(form.Edit(UpdateSlot::NicReg)->text().isEmpty());
  form.LoadLastSet1->trigger();
  EXPECT_EQ(form.Edit(UpdateSlot::NicReg)->text(), QStringLiteral("/data/nic.reg"));
  // This slot was unticked at the time of the OK, and it comes back unticked.
  EXPECT_FALSE(form.CheckBox(UpdateSlot::Mb1)->isChecked());
  // Hidden first, so that the Program button really shows the form anew and the emptying at each
  // showing can be seen.
  form.hide();
  // Arranged before the click on the Program button. The form is modal, so that click returns only
  // after the Cancel in here has closed it.
  WhenShown(&form, [&] {
    EXPECT_TRUE(form.Edit(UpdateSlot::NicReg)->text().isEmpty());
    EXPECT_FALSE(form.CheckBox(UpdateSlot::NicReg)->isChecked());
    form.CancelButton->click();
  });
  Kestrel10->ProgramButton->click();
  EXPECT_FALSE(form.isVisible());
}

TEST_F(AdapterMediaWindowsTest, ThePlaybackWindowKeepsItsEntriesAndAnEditOfTheFileResetsTheStart) {
  StartWithAdapterWindows();
  // Written after the windows were made, so the entries can appear only if the window reads them
  // when it is shown.
  registry_.WriteString(kPlaybackKey, "IrigTime", "045:13:07:59");
  registry_.WriteString(kPlaybackKey, "PlaybackName", "Rec1.02");
  registry_.WriteString(kPlaybackKey, "FileType", "1");
  TKest10PlaybackForm1& form = *Kest10PlaybackForm1;
  EXPECT_FALSE(form.isVisible());
  // This window is not modal: the click returns at once and the test works on the open window
  // directly.
  Kestrel10->PlaybackButton->click();
  ASSERT_TRUE(form.isVisible());
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Kestrel-10 Playback Control"));
  EXPECT_EQ(form.IrigEdit->text(), QStringLiteral("045:13:07:59"));
  EXPECT_EQ(form.PlaybackFileComboBox1->currentText(), QStringLiteral("Rec1.02"));
  EXPECT_EQ(form.FileTypeRadioGroup->checkedId(), 1);
  EXPECT_TRUE(form.PlaybackFileComboBox1->isEditable());
  EXPECT_FALSE(form.PlaybackFileComboBox1->toolTip().isEmpty());
  EXPECT_FALSE(SaveScreenshot(form, "kest10-playback-control").empty());

  // Sent as key strokes to act as a user's edit. "Rec1.02" loses its last character and gains a 3,
  // which makes "Rec1.03".
  QTest::keyClick(form.PlaybackFileComboBox1->lineEdit(), Qt::Key_Backspace);
  QTest::keyClicks(form.PlaybackFileComboBox1->lineEdit(), "3");
  // A start time belongs to one recording, so changing the file name puts it back to the first day
  // at midnight.
  EXPECT_EQ(form.IrigEdit->text(), QStringLiteral("001:00:00:00"));
  // Set after the name, because a later edit of the file would reset it again.
  form.IrigEdit->setText(QStringLiteral("100:01:02:03"));
  form.FileTypeRadioGroup->button(0)->click();
  form.ExitButton->click();
  EXPECT_FALSE(form.isVisible());
  // Leaving through Exit writes all three entries back to the store, the file type as the id of
  // the checked button.
  EXPECT_EQ(registry_.ReadString(kPlaybackKey, "IrigTime"), "100:01:02:03");
  EXPECT_EQ(registry_.ReadString(kPlaybackKey, "PlaybackName"), "Rec1.03");
  EXPECT_EQ(registry_.ReadString(kPlaybackKey, "FileType"), "0");

  // Each help button has its box; the drop-down with no adapter says so and offers nothing.
  Kest10PlaybackForm1->show();
  // The live mode button comes last so that its text is the third message, index 2.
  for (QPushButton* help : {form.TypeHelpBitBtn, form.FileHelpButton, form.LiveModeHelpButton}) help->click();
  ASSERT_EQ(dialogs_.Messages().size(), 3u);
  EXPECT_EQ(dialogs_.Messages()[2].text,
            "Clicking on this button will force the Kestrel-10 to exit Playback Mode and enter Live mode.");
  for (const ShownMessage& box : dialogs_.Messages()) EXPECT_EQ(box.icon, DialogIcon::Information);
  AdapterLink.SelectedAdapterId = 0;
  // Opening the list is what asks the adapter for its files. With no adapter selected the box
  // appears and the list stays empty.
  form.PlaybackFileComboBox1->showPopup();
  form.PlaybackFileComboBox1->hidePopup();
  EXPECT_EQ(Shown().back(), "No Kestrel-10s connected.");
  EXPECT_EQ(form.PlaybackFileComboBox1->count(), 0);
  EXPECT_EQ(form.PlaybackFileComboBox1->currentText(), QStringLiteral("Rec1.03")) << "the typed name stays";
}

TEST_F(AdapterMediaWindowsTest, TheFormatAsksForTheCardTypeOfOldSoftwareAndStopsAtEachCancel) {
  StartWithAdapterWindows();
  // At software level 3 the format flow opens the card type form first. The next test uses level 6
  // and meets the warning form directly.
  MakeLive(kAdapter, StatusOfLevel(3));
  AdapterLink.SelectedAdapterId = kAdapter;
  TMediaSelectForm1& select = *MediaSelectForm1;
  EXPECT_EQ(select.windowTitle(), QStringLiteral("Media Select Form"));
  EXPECT_EQ(select.ItemIndex(), 0);
  // Reformat runs its forms one after another inside a single click, so every form a step will
  // meet needs its handler arranged beforehand.
  WhenShown(&select, [&] {
    EXPECT_FALSE(SaveScreenshot(select, "media-select-form").empty());
    select.CancelButton->click();
  });
  Kestrel10->ReformatButton->click();
  EXPECT_TRUE(dialogs_.Messages().empty()) << "a cancel ends the flow without a box";
  // The form began with entry 0 chosen. After the cancelled showing no entry is chosen, which -1
  // stands for.
  EXPECT_EQ(select.ItemIndex(), -1);

  // compactFlash chosen: the question, answered No.
  WhenShown(&select, [&] {
    EXPECT_EQ(select.ItemIndex(), -1) << "the choice is not reset between showings";
    // Button 1 leads to the question about the CompactFlash card, and button 0, used further down,
    // to the warning form for microSD.
    select.MediaSelectRadioGroup->button(1)->click();
    select.OkButton->click();
  });
  // The question comes up in the same click as the card type form, so its answer is scripted
  // before that click.
  dialogs_.AnswerNext(DialogResult::No);
  Kestrel10->ReformatButton->click();
  // Compared as a whole list: the cancelled first round showed nothing, so this must be the only
  // box.
  ASSERT_EQ(Shown(), std::vector<std::string>{"Formatting the CompactFlash card will ERASE ALL DATA.\n\nContinue?"});
  EXPECT_EQ(dialogs_.Messages()[0].icon, DialogIcon::Question);

  // microSD: the warning dialog; its close box is a cancel.
  TKest10FormatForm1& warning = *Kest10FormatForm1;
  EXPECT_EQ(warning.windowTitle(), QStringLiteral("Kestrel-10 Media Format"));
  EXPECT_TRUE(warning.CfgSaveCheckBox->isChecked());
  EXPECT_TRUE(warning.CheckBox2->isChecked());
  // Ticked but disabled, so the user can see this choice without being able to take it back.
  EXPECT_FALSE(warning.CheckBox2->isEnabled());
  EXPECT_TRUE(warning.Label1->wordWrap());
  WhenShown(&select, [&] {
    select.MediaSelectRadioGroup->button(0)->click();
    select.OkButton->click();
  });
  // The second handler waits for the warning form, which opens only after OK has closed the card
  // type form.
  WhenShown(&warning, [&] {
    EXPECT_FALSE(SaveScreenshot(warning, "kest10-media-format").empty());
    warning.reject();
  });
  Kestrel10->ReformatButton->click();
  EXPECT_EQ(warning.cancelled, TKest10FormatForm1::kCancelled);
  // Still just the CompactFlash question. The microSD warning is a form of its own and does not
  // count among the boxes.
  EXPECT_EQ(dialogs_.Messages().size(), 1u);
}

TEST_F(AdapterMediaWindowsTest, ABackUpOnSoftwareWithoutTheListingRefusesAndFormatsNothing) {
  StartWithAdapterWindows();
  // No handler is arranged for the card type form here, as this level goes straight to the warning
  // form.
  MakeLive(kAdapter, StatusOfLevel(6, 0x80));
  AdapterLink.SelectedAdapterId = kAdapter;
  // OK is pressed with the form as it opens, where saving the configuration files is ticked, so
  // the flow tries the back-up before it formats.
  WhenShown(Kest10FormatForm1, [] { Kest10FormatForm1->OkButton->click(); });
  Kestrel10->ReformatButton->click();
  // A single box means that the refusal ended the flow, with no further question or result after
  // it.
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_EQ(Shown()[0], "Retrieving the list of configuration files is not supported in this version of the "
                        "Kestrel-10. Please contact NVB for a Kestrel-10 software update if automatic retrieval and "
                        "restoring of configuration files is desired.");
  // The empty folder made for the back-up stays, as the flow ended after it.
  int folders = 0;
  for (const auto& entry : fs::directory_iterator(Paths.outputFolder)) {
    // A true condition adds 1. The directory test comes first, so is_empty is asked only of
    // folders with the right prefix, and a folder holding a file would not count.
    folders += entry.is_directory() && entry.path().filename().string().starts_with("TEMP_") && fs::is_empty(entry);
  }
  EXPECT_EQ(folders, 1);
}

}  // namespace
}  // namespace cvx::testing
