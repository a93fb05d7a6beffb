// The "XLS MAP IMPORT" window offscreen: up while a query-results import reads its workbook, with the row
// counter where the reading ended, and gone 3 s after the import.

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <chrono>

#include "dbtools/XLSProgressForm.h"
#include "tests/dbtools/ImportFixture.h"
#include "tests/dbtools/WindowTestSupport.h"
#include "ui/MainFormAccess.h"

namespace cvx::testing {
namespace {

class XLSProgressFormTest : public OffscreenWindows, public MapImportTest {
 protected:
  XLSProgressFormTest() { CreateXLSProgressForm(); }
  ~XLSProgressFormTest() override {
    delete XLSProgressForm;
    EXPECT_EQ(WindowCommands.importQueryResults, nullptr);
  }
};

TEST_F(XLSProgressFormTest, ShowsTheRowsReadAndHidesItselfThreeSecondsAfterTheImport) {
  const std::string db = folder_.Root() + "/demo.db";
  ASSERT_TRUE(BuildEscapeDatabase(db));
  const std::string book = EscapeWorkbook("query-results", db, 2, "demo.xlsx");
  TXLSProgressForm& form = *XLSProgressForm;
  EXPECT_FALSE(form.isVisible());
  ASSERT_NE(WindowCommands.importQueryResults, nullptr);
  const auto importStarted = std::chrono::steady_clock::now();
  ASSERT_TRUE(WindowCommands.importQueryResults(book, false));
  EXPECT_GT(ChannelMap.Count(), 0);
  ASSERT_TRUE(form.isVisible());
  EXPECT_EQ(form.windowTitle(), QStringLiteral("XLS MAP IMPORT"));
  EXPECT_EQ(form.Counter->text(), QString::number(ChannelMap.Count() - 1));
  EXPECT_FALSE(form.Counter->isEnabled());
  EXPECT_TRUE(form.Counter->alignment() & Qt::AlignRight);
  QStringList texts;
  for (const QLabel* label : form.findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.contains(
      QStringLiteral("Importing Microsoft Excel *.xls  or *.xlsx MAP file produced from Microsoft Access SQL Query.")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Please Wait")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Record Count")));
  EXPECT_FALSE(SaveScreenshot(form, "xls_map_import_progress").empty());
  // Not before the three seconds (a coarse timer may end up to 5 % early), however long the steps took.
  EXPECT_TRUE(QTest::qWaitFor([&form] { return !form.isVisible(); }, 10000));
  EXPECT_GE(std::chrono::steady_clock::now() - importStarted, std::chrono::milliseconds(2850));
  const std::int32_t loaded = ChannelMap.Count();
  ASSERT_TRUE(WindowCommands.importQueryResults(book, true));
  EXPECT_EQ(ChannelMap.Count(), 2 * loaded);
}

}  // namespace
}  // namespace cvx::testing
