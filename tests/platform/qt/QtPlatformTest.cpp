/*
 * Checks the Qt side of the platform layer: the application object, the dispatcher that brings
 * workers' calls to the event loop, and the file and message dialogs. Each test that needs Qt
 * makes its own application object first, so that it outlives the windows and dispatchers made
 * after it. Modal dialogs block their caller, so their answers are queued beforehand and run from
 * the dialog's own event loop.
 */
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/WorkerThread.h"
#include "platform/qt/QtDialogs.h"
#include "platform/qt/QtUiDispatcher.h"
#include "tests/platform/qt/QtTestSupport.h"
#include "tests/support/ScriptedDialogs.h"

namespace cvx {
namespace {

// The Windows form alternates name and pattern between bars. Qt wants the pattern in parentheses
// behind the name, blanks between patterns and ";;" between filters.
TEST(QtFileFilter, TurnsTheWindowsFiltersIntoQtNameFilters) {
  const struct {
    const char* windows;
    const char* qt;
  } cases[] = {
      {"MAP Files|*.map|All Files|*", "MAP Files (*.map);;All Files (*)"},
      {"Access Databases|*.mdb;*.accdb", "Access Databases (*.mdb *.accdb)"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(QtFileFilter(c.windows).toStdString(), c.qt) << c.windows;
}

TEST(Application, KeepsTheCNumericLocaleAfterQtStarts) {
  ::setenv("LC_ALL", "C.UTF-8", 1);
  // On Unix, Qt takes over the environment's locale as it starts. The numeric part has to be "C"
  // again afterwards, so that C number functions keep the decimal point.
  testing::QtTestApplication application;
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
}

TEST(QtTestApplication, GivesEveryWindowTestTheSameScreenWhateverTheEnvironmentNames) {
  // Plain "offscreen" would give the plugin's own 800 x 600 screen.
  const QByteArray environment = qgetenv("QT_QPA_PLATFORM");
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  {
    // The inner block ends the application before the environment variable is put back.
    testing::QtTestApplication application;
    EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    EXPECT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1920, 1080));
  }
  qputenv("QT_QPA_PLATFORM", environment);
}

class ThrowingObject final : public QObject {
 public:
  int eventsSeen = 0;

 protected:
  bool event(QEvent* event) override {
    if (event->type() != QEvent::User) return QObject::event(event);
    // Only the first user event throws. A second one that is counted shows that delivery went on
    // after the exception.
    if (++eventsSeen == 1) throw std::runtime_error("'12ab' is not a valid integer value");
    return true;
  }
};

TEST(Application, ShowsAnExceptionFromAnEventHandlerAndGoesOn) {
  testing::QtTestApplication application;
  application.Get().SetTitle("Corvexanth ASCB Kestrel-10 Software");
  testing::ScriptedDialogs dialogs;
  ThrowingObject object;
  // Both events are queued before the loop turns, so the second is already waiting when the first
  // one throws.
  QCoreApplication::postEvent(&object, new QEvent(QEvent::User));
  QCoreApplication::postEvent(&object, new QEvent(QEvent::User));
  QCoreApplication::processEvents();
  EXPECT_EQ(object.eventsSeen, 2);
  const auto shown = dialogs.Messages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "'12ab' is not a valid integer value");
  EXPECT_EQ(shown[0].caption, "Corvexanth ASCB Kestrel-10 Software");
  EXPECT_EQ(shown[0].icon, DialogIcon::Error);
}

class HandingOverWorker final : public WorkerThread {
 public:
  // Stops the thread here, while this class's members still exist. By the time the base destructor
  // runs, the members that Execute writes would be gone.
  ~HandingOverWorker() override { Stop(); }
  std::thread::id synchronizedOn;
  std::thread::id queuedOn;
  // Separate from Finished(), because the thread can end before its queued call has run.
  std::atomic<bool> queuedRan{false};

 protected:
  void Execute() override {
    Synchronize([this] { synchronizedOn = std::this_thread::get_id(); });
    // Unlike Synchronize, this does not wait for the call. The lambda uses this object, so the
    // test must keep the worker alive until queuedRan is set.
    Queue([this] {
      queuedOn = std::this_thread::get_id();
      queuedRan = true;
    });
  }
};

TEST(QtUiDispatcher, RunsWorkersCallsOnTheEventLoopThread) {
  testing::QtTestApplication application;
  QtUiDispatcher dispatcher;
  HandingOverWorker worker;
  worker.Start();
  // Both calls run only when the event loop turns: the worker waits in Synchronize until then.
  EXPECT_TRUE(QTest::qWaitFor([&] { return worker.Finished() && worker.queuedRan.load(); }, 5000));
  EXPECT_EQ(worker.synchronizedOn, std::this_thread::get_id());
  EXPECT_EQ(worker.queuedOn, std::this_thread::get_id());
}

// Answers the next modal dialog once it is up.
template <typename Dialog, typename Answer>
void WhenShown(Answer answer) {
  // Must be armed before the call that opens the dialog, since that call returns only once the
  // dialog is closed. The timer then fires inside the dialog's loop. Whatever answer refers to
  // must live until then.
  QTimer::singleShot(0, [answer] {
    auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    answer(*dialog);
  });
}

TEST(QtDialogs, ShowsAQuestionBoxAndReturnsTheButtonPressed) {
  testing::QtTestApplication application;
  // The tests never call this object by name. It is reached through AppDialogs().
  QtDialogs dialogs;
  std::string title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  WhenShown<QMessageBox>([&](QMessageBox& box) {
    title = box.windowTitle().toStdString();
    text = box.text().toStdString();
    icon = box.icon();
    box.button(QMessageBox::No)->click();
  });
  const DialogResult result =
      AppDialogs().MessageBox("First\r\n\nSecond", "Corvexanth", DialogButtons::YesNoCancel, DialogIcon::Question);
  EXPECT_EQ(result, DialogResult::No);
  EXPECT_EQ(title, "Corvexanth");
  // The Windows line end becomes a single line feed, while the lone one after it stays, so the
  // blank line is kept.
  EXPECT_EQ(text, "First\n\nSecond");
  EXPECT_EQ(icon, QMessageBox::Question);
}

TEST(QtDialogs, SaveDialogOpensAsAskedAndAddsTheDefaultExtension) {
  testing::QtTestApplication application;
  QtDialogs dialogs;
  const QString folder = QDir::tempPath();
  std::string title, selectedFilter, suffix, directory;
  WhenShown<QFileDialog>([&](QFileDialog& dialog) {
    title = dialog.windowTitle().toStdString();
    selectedFilter = dialog.selectedNameFilter().toStdString();
    suffix = dialog.defaultSuffix().toStdString();
    directory = dialog.directory().absolutePath().toStdString();
    dialog.selectFile(QStringLiteral("flight"));
    // accept is protected in QFileDialog, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(&dialog, "accept");
  });
  FileDialogRequest request;
  request.title = "Save MAP File";
  request.initialFolder = folder.toStdString();
  request.filter = "All Files|*|MAP Files|*.map";
  // Filters count from 1, so 2 selects the MAP files and not the first entry.
  request.filterIndex = 2;
  request.defaultExtension = "map";
  const auto chosen = AppDialogs().SaveFile(request);
  EXPECT_EQ(title, "Save MAP File");
  EXPECT_EQ(selectedFilter, "MAP Files (*.map)");
  EXPECT_EQ(suffix, "map");
  EXPECT_EQ(directory, QDir(folder).absolutePath().toStdString());
  ASSERT_TRUE(chosen.has_value());
  // The name was entered as "flight". The default extension "map" makes it "flight.map".
  EXPECT_EQ(*chosen, QDir(folder).absoluteFilePath(QStringLiteral("flight.map")).toStdString());
}

TEST(QtDialogs, ACancelledFileDialogGivesNothing) {
  testing::QtTestApplication application;
  QtDialogs dialogs;
  WhenShown<QFileDialog>([](QFileDialog& dialog) { dialog.reject(); });
  // An empty optional tells a cancel apart from a chosen path.
  EXPECT_FALSE(AppDialogs().OpenFile(FileDialogRequest{}).has_value());
}

}  // namespace
}  // namespace cvx
