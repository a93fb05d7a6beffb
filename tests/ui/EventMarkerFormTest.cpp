// "Event Marker Add" offscreen: opened modeless by the main window's button and centred on it, its fields
// read at each activation, "Add Marker" appending the line and closing, the refusal box, and Cancel.
#include <QLineEdit>
#include <QPushButton>

#include "engine/FolderTree.h"
#include "engine/IrigTime.h"
#include "engine/LastSettings.h"
#include "platform/ByteRecord.h"
#include "tests/ui/ProgramFixture.h"
#include "ui/markers/EventMarkerForm.h"

namespace cvx::testing {
namespace {

// Drives the marker dialog through the running program: Start creates both windows, a click on the
// main window's button shows the dialog, and its activation fills the fields from Frames,
// RunControl and LastSettings. Those globals must therefore be set before the dialog is opened.
// Add Marker then writes the line from the fields to the marker file and closes, while Cancel just
// closes. The tests check the fields, the bytes in the file and the message boxes.
const StartupWindow kWindows[] = {{"TMainForm", CreateMainForm}, {"TEventMarkerForm", CreateEventMarkerForm}};

std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }

class EventMarkerFormTest : public ProgramFixture {
 protected:
  void OpenMarkerDialog() {
    MainForm->EventMarker->click();
    ASSERT_TRUE(EventMarkerForm->isVisible());
    // Showing the window is not enough, because the fields are read on activation. The wait runs
    // the event loop until the window is active, so a test can check the fields straight
    // afterwards.
    EventMarkerForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(EventMarkerForm));
  }
};

TEST_F(EventMarkerFormTest, TheButtonOpensTheDialogOverTheMainWindowAndAddMarkerAppendsTheLineOfItsActivation) {
  Start(kWindows);
  ASSERT_NE(EventMarkerForm, nullptr);
  EXPECT_FALSE(EventMarkerForm->isVisible());
  ASSERT_TRUE(MainForm->EventMarker->isEnabled());
  // Live ASCB-D mode together with an active recording makes the dialog derive its file from the
  // recording path: "Recording.01" becomes "Recording.mrk".
  LastSettings.AcquisitionMode = kModeAscbDLive;
  RunControl.RecordingActive = true;
  SetFixedText(LastSettings.RecordingBasePath, Paths.recordingsFolder + "Recording.01");
  Frames.DisplayFrameNumber = 0x0012ABCD;
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  ASSERT_EQ(IrigTimeToBcd(45, 13, 7, 9, 250000, low, high), 0);
  // The high word is widened to 64 bits before the shift; shifting a 32-bit value by 32 would be
  // undefined.
  Frames.LatestFrameIrig = std::uint64_t{high} << 32 | low;

  OpenMarkerDialog();
  EXPECT_EQ(EventMarkerForm->windowTitle().toStdString(), "Event Marker Add");
  EXPECT_FALSE(EventMarkerForm->isModal());
  const QPoint offset = EventMarkerForm->frameGeometry().center() - MainForm->frameGeometry().center();
  // Allows four pixels in total, horizontal and vertical added, for rounding when the dialog is
  // centred.
  EXPECT_LE(offset.manhattanLength(), 4) << offset.x() << "," << offset.y();
  EXPECT_EQ(Text(EventMarkerForm->ASCBDFrameEdit), "0012ABCD");
  // The blanks at both ends belong to the text, and the seconds carry no leading zero: 9 s and
  // 250000 us read "9.250000".
  EXPECT_EQ(Text(EventMarkerForm->IRIGTimeEdit), " Day 045 13:07:9.250000 ");
  const std::string file = Paths.recordingsFolder + "Recording.mrk";
  EXPECT_EQ(Text(EventMarkerForm->PathandNameEdit), file);
  for (QLineEdit* shown : {EventMarkerForm->ASCBDFrameEdit, EventMarkerForm->IRIGTimeEdit, EventMarkerForm->PathandNameEdit}) {
    EXPECT_TRUE(shown->isReadOnly());
  }
  EXPECT_FALSE(EventMarkerForm->CommentEdit->isReadOnly());
  EventMarkerForm->CommentEdit->setText(QStringLiteral("Engine start"));
  // Lets pending events run so that the screenshot shows the comment just entered.
  QCoreApplication::processEvents();
  EXPECT_FALSE(SaveScreenshot(*EventMarkerForm, "event-marker-dialog").empty());

  // The moment is the activation's: a later frame does not reach the line.
  Frames.DisplayFrameNumber = 0x0012ABCE;
  EventMarkerForm->AddButton->click();
  EXPECT_FALSE(EventMarkerForm->isVisible());
  // The two blanks after the first comma are the separator's and the time text's own. The line
  // ends in CR LF in the file.
  EXPECT_EQ(ReadFileText(file), "0012ABCD,  Day 045 13:07:9.250000 , Engine start \r\n");

  // Opened again without a comment: the placeholder is written and shown; Cancel writes nothing.
  OpenMarkerDialog();
  // The new activation picks up the frame number that the first marker had ignored.
  EXPECT_EQ(Text(EventMarkerForm->ASCBDFrameEdit), "0012ABCE");
  EventMarkerForm->CommentEdit->clear();
  EventMarkerForm->AddButton->click();
  // The placeholder is put into the edit as well as the line, and can still be read after the
  // dialog has closed.
  EXPECT_EQ(Text(EventMarkerForm->CommentEdit), "No User Comment Entered");
  OpenMarkerDialog();
  EventMarkerForm->CancelButton->click();
  EXPECT_FALSE(EventMarkerForm->isVisible());
  EXPECT_EQ(ReadFileText(file), "0012ABCD,  Day 045 13:07:9.250000 , Engine start \r\n"
                                "0012ABCE,  Day 045 13:07:9.250000 , No User Comment Entered \r\n");
  EXPECT_TRUE(dialogs_.Messages().empty());
  RunControl.RecordingActive = false;
}

TEST_F(EventMarkerFormTest, WithoutAMarkerFileAddMarkerRefusesAndCloses) {
  Start(kWindows);
  LastSettings.AcquisitionMode = kModeAscbDLive;
  // Live mode without a recording offers no path to derive a file from, and no earlier marker file
  // exists, so the path field stays empty.
  RunControl.RecordingActive = false;
  OpenMarkerDialog();
  EXPECT_EQ(Text(EventMarkerForm->PathandNameEdit), "");
  QCoreApplication::processEvents();
  EXPECT_FALSE(SaveScreenshot(*EventMarkerForm, "event-marker-dialog-no-file").empty());
  EventMarkerForm->AddButton->click();
  // The dialog closes after a refusal too, leaving the message box as the sign that no marker was
  // added.
  EXPECT_FALSE(EventMarkerForm->isVisible());
  ASSERT_EQ(dialogs_.Messages().size(), 1u);
  EXPECT_EQ(dialogs_.Messages()[0].text, "Failed to open Event Marker file, No event added");
  EXPECT_EQ(dialogs_.Messages()[0].caption, "Corvexanth Software");
}

}  // namespace
}  // namespace cvx::testing
