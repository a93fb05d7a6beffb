// The two analog windows offscreen: the add window opened modally by its hook, its controls, its live
// preview and its ADD; the inspector opened modeless by its hook for an entry, turned to another while it
// shows, and its delete question's three answers.
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include "arinc/AddAnalogChannel.h"
#include "arinc/AnalogInspectorGadget.h"
#include "tests/arinc/AnalogFixture.h"
#include "tests/platform/qt/QtTestSupport.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempBaseFolder.h"
#include "tests/ui/ModalDriver.h"
#include "ui/MainFormAccess.h"
#include "ui/inspector/InspectorPeers.h"

namespace cvx {
namespace {

using testing::SaveScreenshot;
using testing::WhenShown;

class AnalogWindowsTest : public ::testing::Test {
 protected:
  testing::QtTestApplication application_;
  testing::TempBaseFolder base_;
  testing::ScriptedDialogs dialogs_;
  testing::AnalogTablesScope tables_;
};

TEST_F(AnalogWindowsTest, TheAddWindowPreviewsTheChosenInputAndAddsIt) {
  testing::StoreAnalogStatus(17, {0, 32768, 65535, 52429});
  testing::StoreAnalogStatus(30, {30000, 30000, 30000, 30000});
  auto form = std::make_unique<TAddAnalogForm>();
  AddAnalogForm = form.get();
  ASSERT_EQ(WindowCommands.showAddAnalogForm, &TAddAnalogForm::ShowAddAnalogForm);
  std::string screenshot;
  WhenShown(form.get(), [&] {
    TAddAnalogForm& f = *form;
    EXPECT_TRUE(f.isModal());
    EXPECT_EQ(f.windowTitle(), "Add Analog Channel ");
    EXPECT_TRUE(f.Refreshing());
    ASSERT_EQ(f.ActiveKestrelListBox->count(), 2);
    EXPECT_EQ(f.ActiveKestrelListBox->item(0)->text(), "KestrelID: 017");
    EXPECT_EQ(f.IDManualEdit->text(), " 17 ");
    EXPECT_TRUE(f.AnalogChannelGroup->button(1)->isChecked());
    EXPECT_EQ(f.AnalogChannelGroup->button(3)->text(), "Channel 3");
    EXPECT_EQ(f.NameEdit->text(), "Analog Channel");
    EXPECT_EQ(f.MaximumEdit->text(), "+10.0");
    EXPECT_EQ(f.AnalogInResolution->text(), " 0.000305");
    EXPECT_EQ(f.ScalingCheckBox->text(), "Apply Scaling");
    EXPECT_EQ(f.OKButton->text(), "ADD");
    EXPECT_EQ(f.IRIGTimeEdit->text(), testing::kAnalogIrigText);
    EXPECT_EQ(f.AnalogValuePanel->text(), " 0.000 ");

    // Another input, the scaling, another adapter of the list: the next refreshes show them.
    QTest::mouseClick(f.AnalogChannelGroup->button(3), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.AnalogValuePanel->text() == " 6.000 "; }, 2000));
    f.ScalingCheckBox->setChecked(true);
    f.ScaleEdit->setText("2.0");
    f.OffsetEdit->setText("1.0");
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.AnalogValuePanel->text() == "10.000 "; }, 2000));
    screenshot = SaveScreenshot(f, "add-analog-channel");
    f.ActiveKestrelListBox->setCurrentRow(1);
    EXPECT_EQ(f.IDManualEdit->text(), " 30 ");
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.AnalogValuePanel->text() == "-0.689 "; }, 2000));

    // A refused id keeps the window open; a good one adds and closes it.
    f.IDManualEdit->setText("255");
    f.OKButton->click();
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(ChannelMap.Count(), 0);
    f.IDManualEdit->setText(" 17 ");
    f.UnitsEdit->setText("psi");
    f.OKButton->click();
  });
  WindowCommands.showAddAnalogForm();
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(form->Refreshing()) << "the refresher ends with the window";
  EXPECT_FALSE(screenshot.empty());
  ASSERT_EQ(dialogs_.Messages().size(), 1u);
  EXPECT_EQ(dialogs_.Messages()[0].text, kAnalogIdMessage);
  ASSERT_EQ(ChannelMap.Count(), 1);
  const ChannelMapEntry& entry = ChannelMap.Entry(0);
  EXPECT_EQ(entry.Key[1], 17);
  EXPECT_EQ(entry.Key[2], 3);
  EXPECT_EQ(entry.Scale, 2.0);
  EXPECT_EQ(entry.Offset, 1.0);
  EXPECT_EQ(FixedText(entry.Units), "psi");

  // The next show starts from the defaults again, units and "Apply Scaling" as they were left.
  WhenShown(form.get(), [&] {
    EXPECT_TRUE(form->AnalogChannelGroup->button(1)->isChecked());
    EXPECT_EQ(form->ScaleEdit->text(), "1.0");
    EXPECT_EQ(form->UnitsEdit->text(), "psi");
    EXPECT_TRUE(form->ScalingCheckBox->isChecked());
    form->close();
  });
  WindowCommands.showAddAnalogForm();
  EXPECT_EQ(ChannelMap.Count(), 1);
  form.reset();
  EXPECT_EQ(WindowCommands.showAddAnalogForm, nullptr);
}

class AnalogInspectorWindowTest : public AnalogWindowsTest {
 protected:
  AnalogInspectorWindowTest() {
    LastSettings.MiscFlags |= kMiscInsertBlankRows;
    testing::StoreAnalogStatus(17, {0, 32768, 65535, 52429});
    AdapterLink.SelectedAdapterId = 17;
    testing::PlaceMultiWordEntry("ASCB-D", 0, 2);
    testing::PlaceAnalogEntry(17, 0, "Low", 4);
    testing::PlaceAnalogEntry(17, 3, "Six Volts", 7);
    form_ = std::make_unique<TAnalogInspectorForm>();
    AnalogInspectorForm = form_.get();
  }
  ~AnalogInspectorWindowTest() override { form_->hide(); }

  static std::int32_t EntryNamed(std::string_view name) {
    for (std::int32_t i = 0; i < ChannelMap.Count(); ++i) {
      if (FixedText(ChannelMap.Entry(i).Name).find(name) != std::string_view::npos) return i;
    }
    return -1;
  }
  void Inspect(std::string_view name) {
    ASSERT_NE(InspectorPeers.showAnalogInspector, nullptr);
    InspectorPeers.showAnalogInspector(EntryNamed(name));
    ASSERT_TRUE(form_->isVisible());
  }
  QString Shown(InspectorField field) const { return form_->FieldEdit(field)->text(); }
  QString Live(InspectorLiveField field) const { return form_->LiveEdit(field)->text(); }
  bool LiveBecomes(InspectorLiveField field, const char* text) const {
    return QTest::qWaitFor([&] { return Live(field) == QLatin1String(text); }, 2000);
  }

  std::unique_ptr<TAnalogInspectorForm> form_;
};

TEST_F(AnalogInspectorWindowTest, InspectShowsTheEntryModelessAndTurnsToAnotherWhileItShows) {
  Inspect("Six Volts");
  EXPECT_FALSE(form_->isModal());
  EXPECT_EQ(form_->windowTitle(), "Analog Inspector Form");
  EXPECT_TRUE(form_->Refreshing());
  EXPECT_EQ(Shown(InspectorField::Name), " AIN:KS017: 3 Six Volts ");
  EXPECT_EQ(Shown(InspectorField::Size), "32 Bits");
  EXPECT_EQ(Shown(InspectorField::BusRate), " 50.00 ms ");
  testing::AnalogFormatterPass();
  EXPECT_TRUE(LiveBecomes(InspectorLiveField::Value, "6.0003  V"));
  EXPECT_EQ(Live(InspectorLiveField::RawHex), "0000CCCDh");
  EXPECT_EQ(Live(InspectorLiveField::IrigTime), testing::kAnalogIrigText);
  EXPECT_EQ(form_->findChild<QLineEdit*>(QStringLiteral("DataEdit")), form_->LiveEdit(InspectorLiveField::Value));
  EXPECT_FALSE(SaveScreenshot(*form_, "analog-inspector").empty());

  Inspect("Low");
  EXPECT_EQ(Shown(InspectorField::Name), " AIN:KS017: 0 Low ");
  EXPECT_TRUE(LiveBecomes(InspectorLiveField::Value, "-10.0000  V"));
  EXPECT_EQ(Live(InspectorLiveField::RawHex), "00000000h");
  form_->OKButton1->click();
  EXPECT_FALSE(form_->isVisible());
  EXPECT_FALSE(form_->Refreshing());
  EXPECT_TRUE(dialogs_.Messages().empty());
}

TEST_F(AnalogInspectorWindowTest, NoKeepsTheEntryCancelTheWindowAndYesDeletesTheInspectedEntry) {
  Inspect("Low");
  dialogs_.AnswerNext(DialogResult::No);
  form_->DeleteButton1->click();
  EXPECT_FALSE(form_->isVisible());
  EXPECT_EQ(ChannelMap.Count(), 3);
  ASSERT_EQ(dialogs_.Messages().size(), 1u);
  EXPECT_EQ(dialogs_.Messages()[0].text, "Are you Certain you wish to Delete this Parameter from the Channel MAP?");
  EXPECT_EQ(dialogs_.Messages()[0].caption, "Warning");
  EXPECT_EQ(dialogs_.Messages()[0].buttons, DialogButtons::YesNoCancel);
  EXPECT_EQ(KeepInspectedParameter, 1);

  // The close box after that No closes without a question.
  Inspect("Low");
  form_->close();
  EXPECT_FALSE(form_->isVisible());
  EXPECT_EQ(dialogs_.Messages().size(), 1u);

  Inspect("Six Volts");
  dialogs_.AnswerNext(DialogResult::Cancel);
  form_->DeleteButton1->click();
  EXPECT_TRUE(form_->isVisible());
  EXPECT_TRUE(form_->Refreshing());
  EXPECT_EQ(ChannelMap.Count(), 3);

  // The entry before it goes meanwhile: Yes still deletes the inspected entry.
  {
    MutexLock lock("MappedParametersMutex", std::chrono::milliseconds(5000));
    ASSERT_TRUE(DeleteMapEntry(EntryNamed("Low")));
  }
  MapEditing.MapModifiedFlag = false;
  dialogs_.AnswerNext(DialogResult::Yes);
  form_->DeleteButton1->click();
  EXPECT_FALSE(form_->isVisible());
  EXPECT_EQ(dialogs_.Messages().size(), 3u);
  ASSERT_EQ(ChannelMap.Count(), 1);
  EXPECT_EQ(FixedText(ChannelMap.Entry(0).Name), "ASCB-D");
  EXPECT_TRUE(MapEditing.MapModifiedFlag);
}

}  // namespace
}  // namespace cvx
