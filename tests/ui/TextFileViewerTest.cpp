// OpenFileInNotepad with a stand-in for the process start: the path reaches the viewer as one argument
// whatever it holds, and a viewer that cannot be started leaves the box that names the file.
#include "ui/TextFileViewer.h"

#include <gtest/gtest.h>

#include "tests/support/ScriptedDialogs.h"

namespace cvx::testing {
namespace {

struct Started {
  std::string program;
  std::vector<std::string> arguments;
};
std::vector<Started> started;
bool starts = true;

bool RecordStart(const std::string& program, const std::vector<std::string>& arguments) {
  started.push_back({program, arguments});
  return starts;
}

class TextFileViewerTest : public ::testing::Test {
 protected:
  TextFileViewerTest() {
    started.clear();
    TextViewerStarter = RecordStart;
  }
  ~TextFileViewerTest() override { TextViewerStarter = StartDetachedProcess; }

  ScriptedDialogs dialogs_;
};

TEST_F(TextFileViewerTest, ThePathIsTheViewersOneArgumentAndAFailedStartSaysWhereTheFileIs) {
  const std::string path = "/tmp/OUTPUT/ZEB report; rm -rf $(echo x) `id` & \"x\".txt";
  starts = true;
  OpenFileInNotepad(path);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].program, kTextViewerProgram);
  EXPECT_EQ(started[0].arguments, std::vector<std::string>{path});
  EXPECT_TRUE(dialogs_.Messages().empty());

  starts = false;
  OpenFileInNotepad("/tmp/OUTPUT/report.txt");
  ASSERT_EQ(dialogs_.Messages().size(), 1u);
  const ShownMessage box = dialogs_.Messages()[0];
  EXPECT_EQ(box.text, "Process creation failed. File can be viewed at the following location:\r\n\n/tmp/OUTPUT/report.txt");
  EXPECT_EQ(box.caption, "Corvexanth");
  EXPECT_EQ(box.icon, DialogIcon::Error);
}

TEST(TextFileViewer, AProgramThatIsNotThereDoesNotStart) {
  EXPECT_FALSE(StartDetachedProcess("/nonexistent/viewer", {"/tmp/x.txt"}));
}

}  // namespace
}  // namespace cvx::testing
