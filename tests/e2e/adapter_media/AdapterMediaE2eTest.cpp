// The file update, playback control and media format end to end: the program with its real threads on the
// fixed ports, offscreen with scripted boxes, and simulated adapters that serve their media cards (folders
// here) over FTP, play recordings from them and restart after a reset.
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QButtonGroup>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <regex>

#include "app/StartupWindowTable.h"
#include "engine/FolderTree.h"
#include "engine/adapter/AdapterTables.h"
#include "rxsetup/Kest10FormatForm.h"
#include "rxsetup/Kest10PlaybackForm.h"
#include "rxsetup/Kest10UpdateForm.h"
#include "rxsetup/Kestrel10.h"
#include "rxsetup/KestrelFtp.h"
#include "rxsetup/MediaFormat.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SimulatorLog.h"
#include "tests/ui/ModalDriver.h"
#include "tests/ui/ProgramFixture.h"
#include "ui/MainFormAccess.h"

namespace cvx::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The FTP commands adapter's card service received ("STOR zeb.cfg", "SITE Reset", "NLST"), in order; the
// login's left out.
std::vector<std::string> FtpCommands(const std::string& log, int adapter) {
  static const std::regex entry(R"re("command": "([A-Z]+)", "argument": "([^"]*)")re");
  const std::string from = "\"adapter\": \"127.0.0." + std::to_string(adapter) + "\"";
  std::vector<std::string> commands;
  for (const std::string& line : SimLines(log, "ftp-command")) {
    std::smatch m;
    if (line.find(from) == std::string::npos || !std::regex_search(line, m, entry)) continue;
    const std::string command = m[1];
    if (command == "USER" || command == "PASS" || command == "TYPE" || command == "QUIT" || command == "PWD" ||
        command == "PASV" || command == "PORT" || command == "CWD" || command == "EPSV") {
      continue;
    }
    commands.push_back(m[2].str().empty() ? command : command + " " + m[2].str());
  }
  return commands;
}

QString Text(QWidget* window, const char* name) {
  QWidget* control = window->findChild<QWidget*>(QLatin1String(name));
  return control ? control->property("text").toString() : QString();
}

std::size_t Count(const std::vector<std::string>& lines, const std::string& wanted) {
  return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), wanted));
}

// A UDP socket on 127.0.0.1:51008, where the adapters send their ASCB-D frames.
class FramePort {
 public:
  FramePort() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(51008);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0;
    const int buffer = 4 << 20;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  }
  ~FramePort() { ::close(fd_); }
  bool Bound() const { return bound_; }
  // The frame numbers (header word 0) of the datagrams waiting.
  std::vector<std::uint32_t> Take() {
    std::vector<std::uint32_t> numbers;
    std::vector<std::uint8_t> datagram(65536);
    for (ssize_t n; (n = ::recv(fd_, datagram.data(), datagram.size(), MSG_DONTWAIT)) >= 4;) {
      std::uint32_t number = 0;
      std::memcpy(&number, datagram.data(), sizeof number);
      numbers.push_back(number);
    }
    return numbers;
  }

 private:
  int fd_;
  bool bound_ = false;
};

// Hands every box and dialog to the scripted ones, noting whether the FTP link was claimed as a save
// path was asked for.
class ClaimWatchingDialogs final : public Dialogs {
 public:
  explicit ClaimWatchingDialogs(Dialogs& scripted) : scripted_(scripted) { SetAppDialogs(this); }
  ~ClaimWatchingDialogs() override { SetAppDialogs(&scripted_); }
  DialogResult MessageBox(const std::string& text, const std::string& caption, DialogButtons buttons,
                          DialogIcon icon) override {
    return scripted_.MessageBox(text, caption, buttons, icon);
  }
  bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override {
    return scripted_.InputQuery(caption, prompt, value);
  }
  std::optional<std::string> OpenFile(const FileDialogRequest& request) override { return scripted_.OpenFile(request); }
  std::optional<std::string> SaveFile(const FileDialogRequest& request) override {
    claimedWhileAsked.push_back(ExclusiveFtpStep::Running());
    return scripted_.SaveFile(request);
  }

  std::vector<bool> claimedWhileAsked;

 private:
  Dialogs& scripted_;
};

class AdapterMediaE2e : public ProgramFixture {
 protected:
  AdapterMediaE2e() {
    BackgroundThreads = BackgroundThreadSet{};
    AdapterLink.Reset();
  }
  ~AdapterMediaE2e() override {
    if (windows_) {
      EXPECT_TRUE(MainForm->close());
    }
    windows_.reset();
    AdapterLink.Reset();
    WindowCommands.openFileInNotepad = nullptr;
    FormatCompletionLimit = 120s;
  }

  std::string Card(const std::string& name) {
    const std::string folder = folder_.Root() + "/cards/" + name;
    fs::create_directories(folder);
    return folder;
  }

  // The simulator with these adapters (JSON array text), and the program with every window, once each
  // adapter is live.
  void Start(const std::string& adapters, const std::vector<int>& ids) {
    const std::string config = folder_.Root() + "/sim.json";
    WriteFileText(config, R"({"restart_s": 3.0, "adapters": )" + adapters + "}");
    simulator_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{kPython, SourcePath("tools/kestrel-sim/kestrel-sim"), "--config", config, "--log", log_});
    ASSERT_TRUE(simulator_->Started());
    PrepareProcess();
    windows_ = std::make_unique<ProgramWindows>(application_.Get(), kStartupWindowTable);
    ASSERT_TRUE(QTest::qWaitFor([] { return MainForm->FirstActivationDone(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] {
      return std::all_of(ids.begin(), ids.end(), [](int id) { return AdapterLink.IsLive(id); });
    }, 30000));
    MainForm->Kestrel_Control->click();
    ASSERT_TRUE(Kestrel10->isVisible());
  }

  // The adapter chosen in the status window's list.
  void Select(int id) {
    QListWidget* list = Kestrel10->ActiveKestrelListBox;
    const auto found = list->findItems(QString::asprintf("KestrelID: %03d", id), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found[0]).center());
    ASSERT_EQ(AdapterLink.SelectedAdapterId, id);
  }

  std::string File(const std::string& name, const std::string& bytes) {
    const std::string path = folder_.Root() + "/local/" + name;
    fs::create_directories(fs::path(path).parent_path());
    WriteFileText(path, bytes);
    return path;
  }

  // "KS10 Update" with the step run in the form's modal loop; the form is cancelled if the step left it open.
  void RunUpdate(const std::function<void(TKest10UpdateForm1&)>& step) {
    WhenShown(Kest10UpdateForm1, [step] {
      step(*Kest10UpdateForm1);
      if (Kest10UpdateForm1->isVisible()) Kest10UpdateForm1->CancelButton->click();
    });
    Kestrel10->ProgramButton->click();
    ASSERT_FALSE(Kest10UpdateForm1->isVisible());
  }

  void Choose(TKest10UpdateForm1& form, UpdateSlot slot, const std::string& path) {
    dialogs_.ChooseFileNext(path);
    form.ChangeButton(slot)->click();
  }

  std::vector<std::string> Shown() const {
    std::vector<std::string> texts;
    for (const ShownMessage& message : dialogs_.Messages()) texts.push_back(message.text);
    return texts;
  }

  // Until the adapter has restarted this many times and reports again.
  bool BackAfterRestarts(int id, std::size_t restarts) {
    return QTest::qWaitFor([&] { return SimLines(log_, "restarted").size() >= restarts && AdapterLink.IsLive(id); },
                           10000);
  }

  std::string log_ = folder_.Root() + "/sim.log";
  std::unique_ptr<ChildProcess> simulator_;
};

TEST_F(AdapterMediaE2e, TheUpdatePutsTheCheckedFilesInOrderResetsTheAdapterAndStopsAtARefusedFile) {
  const std::string card7 = Card("k7"), card8 = Card("k8");
  Start(R"([{"id": 7, "fields": {"level": 6, "capabilities": 4}, "card": {"microsd": ")" + card7 + R"("}},
            {"id": 8, "fields": {"level": 6, "capabilities": 4},
             "card": {"microsd": ")" + card8 + R"(", "ftp": {"refuse_stor": ["3"], "site": {"Reset": "500 Not now."}}}}])",
        {7, 8});
  const std::string nic = File("nic.le_reg", std::string("NIC\0\r\n\x01\xFF registry", 17));
  const std::string zeb = File("consume.cfg", "ZEB configuration\r\n");
  const std::string sysCfg = File("system.cfg", "[system]\r\nmedia=microSD\r\n");
  Select(7);

  // The NIC registry and the consume ZEB file: ZEB first, then the reset that starts the programming.
  RunUpdate([&](TKest10UpdateForm1& form) {
    EXPECT_FALSE(ExclusiveFtpStep::Running()) << "the window merely open holds back no remote start";
    Choose(form, UpdateSlot::NicReg, nic);
    Choose(form, UpdateSlot::ConsZeb, zeb);
    EXPECT_FALSE(SaveScreenshot(form, "e2e-kest10-update-form").empty());
    form.OkButton->click();
  });
  ASSERT_EQ(Shown(), std::vector<std::string>{"Files transferred successfully.\r\n\nReset issued to the Kestrel-10 to "
                                              "initiate programming sequence."});
  EXPECT_EQ(dialogs_.Messages()[0].icon, DialogIcon::Information);
  EXPECT_EQ(FtpCommands(log_, 7), (std::vector<std::string>{"STOR zeb.cfg", "STOR nic.reg", "SITE Reset"}));
  EXPECT_EQ(ReadFileBytes(card7 + "/zeb.cfg"), ReadFileBytes(zeb));
  EXPECT_EQ(ReadFileBytes(card7 + "/nic.reg"), ReadFileBytes(nic));
  // The adapter restarts: silent long enough to be gone, then back.
  EXPECT_TRUE(QTest::qWaitFor([] { return !AdapterLink.IsLive(7); }, 6000));
  ASSERT_TRUE(BackAfterRestarts(7, 1));

  // With the reset skipped: no reset, and the option cleared.
  RunUpdate([&](TKest10UpdateForm1& form) {
    EXPECT_TRUE(form.Edit(UpdateSlot::NicReg)->text().isEmpty()) << "each showing starts empty";
    Choose(form, UpdateSlot::SysCfg, sysCfg);
    form.SkipKS10ResetafterUpdate1->setChecked(true);
    form.OkButton->click();
  });
  EXPECT_EQ(Shown().back(), "Files transferred successfully.");
  EXPECT_FALSE(Kest10UpdateForm1->SkipKS10ResetafterUpdate1->isChecked());
  EXPECT_EQ(Count(FtpCommands(log_, 7), "SITE Reset"), 1u);

  // The system configuration alone is no programming.
  RunUpdate([&](TKest10UpdateForm1& form) {
    form.LoadLastSet1->trigger();
    EXPECT_EQ(form.Edit(UpdateSlot::SysCfg)->text().toStdString(), sysCfg);
    form.OkButton->click();
  });
  EXPECT_EQ(Shown().back(), "Files transferred successfully.\r\n\nReset issued to the Kestrel-10.");
  EXPECT_EQ(Count(FtpCommands(log_, 7), "SITE Reset"), 2u);
  EXPECT_EQ(ReadFileBytes(card7 + "/system.cfg"), ReadFileBytes(sysCfg));
  EXPECT_TRUE(QTest::qWaitFor([&] { return SimLines(log_, "restarting").size() == 2; }, 3000));

  // Adapter 8 refuses the third of five files: two on its card, no reset, the buttons back.
  Select(8);
  const std::size_t before = dialogs_.Messages().size();
  RunUpdate([&](TKest10UpdateForm1& form) {
    Choose(form, UpdateSlot::SysCfg, sysCfg);
    Choose(form, UpdateSlot::Mb0, File("mb0.srd", "S0 mb0"));
    Choose(form, UpdateSlot::Mb1, File("mb1.srd", "S0 mb1"));
    Choose(form, UpdateSlot::Prod0Esc, File("tx0.le_reg", "tx0 registry"));
    Choose(form, UpdateSlot::Prod0Zeb, File("tx0.cfg", "tx0 zeb"));
    form.OkButton->click();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.OkButton->isVisible() && form.CancelButton->isVisible() && form.ClearButton->isVisible());
    EXPECT_FALSE(form.ProgressBar1->isVisible());
  });
  const std::vector<std::string> shown = Shown();
  EXPECT_EQ(std::vector<std::string>(shown.begin() + static_cast<long>(before), shown.end()),
            (std::vector<std::string>{"FTP Response: 550 Cannot store mb1.srd.", "Error transferring MB1 Software Update File"}));
  EXPECT_TRUE(fs::exists(card8 + "/system.cfg") && fs::exists(card8 + "/mb0.srd"));
  EXPECT_FALSE(fs::exists(card8 + "/mb1.srd") || fs::exists(card8 + "/esc_tx0.reg"));
  EXPECT_EQ(Count(FtpCommands(log_, 8), "SITE Reset"), 0u);

  // A refused reset is a failure like a network error, and the form comes back.
  RunUpdate([&](TKest10UpdateForm1& form) {
    Choose(form, UpdateSlot::SysCfg, sysCfg);
    form.OkButton->click();
    EXPECT_TRUE(form.isVisible() && form.OkButton->isVisible());
  });
  const std::vector<std::string> afterReset = Shown();
  EXPECT_EQ(std::vector<std::string>(afterReset.end() - 2, afterReset.end()),
            (std::vector<std::string>{"FTP Response: 500 Not now.", "Error resetting Kestrel-10"}));

  // Get Sys Config saves the card's file over the chosen one and offers it for editing.
  std::vector<std::string> opened;
  static std::vector<std::string>* openedFiles = nullptr;
  openedFiles = &opened;
  WindowCommands.openFileInNotepad = [](const std::string& path) { openedFiles->push_back(path); };
  ASSERT_TRUE(BackAfterRestarts(7, 2));
  Select(7);
  const std::string saved = File("saved/system.cfg", "an older copy");
  dialogs_.ChooseFileNext(saved);
  {
    // The save path is asked for with the FTP link free.
    ClaimWatchingDialogs watching(dialogs_);
    Kestrel10->GetSysCfgButton->click();
    EXPECT_EQ(watching.claimedWhileAsked, std::vector<bool>{false});
  }
  EXPECT_EQ(ReadFileBytes(saved), ReadFileBytes(sysCfg));
  EXPECT_EQ(dialogs_.FileRequests().back().title, "Select Path to Save Kestrel-10 System Configuration File");
  EXPECT_EQ(dialogs_.Messages().back().icon, DialogIcon::Question);
  EXPECT_EQ(opened, std::vector<std::string>{saved});
  // A card without the file: the boxes, and the old copy as it was.
  Select(8);
  fs::remove(card8 + "/system.cfg");
  dialogs_.ChooseFileNext(saved);
  dialogs_.AnswerNext(DialogResult::Ok);
  Kestrel10->GetSysCfgButton->click();
  const std::vector<std::string> last = Shown();
  EXPECT_EQ(last.back(), "Error retrieving system configuration file.");
  EXPECT_EQ(last[last.size() - 2].rfind("FTP Response: 550 ", 0), 0u) << last[last.size() - 2];
  EXPECT_EQ(ReadFileBytes(saved), ReadFileBytes(sysCfg));
  EXPECT_EQ(opened.size(), 1u);
  // Adapter 8 has served a session since its reset was refused, so a restart would be in the log by now.
  EXPECT_TRUE(SimLines(log_, "restarting", {R"("adapter": 8,)"}).empty()) << "adapter 8 did not restart";
}

constexpr const char* kPlaybackControl = R"("name": "PlaybackControl")";

// A recording set written by the fixture builder: segments of so many frames from the start time.
void WriteRecording(const std::string& folder, const std::string& base, int firstSegment,
                    const std::vector<int>& segments, const std::string& start) {
  std::string list;
  for (const int frames : segments) list += (list.empty() ? "" : ", ") + std::to_string(frames);
  const std::string job = folder + "/" + base + ".job.json";
  WriteFileText(job, R"({"base": ")" + folder + "/" + base + R"(", "layout": "eascb", "first_segment": )" +
                         std::to_string(firstSegment) + R"(, "segments": [)" + list + R"(], "irig": {"start": ")" +
                         start + R"("}})");
  ChildProcess writer({kPython, SourcePath("tools/fixtures/recording_writer.py"), "set", job});
  int status = -1;
  ASSERT_TRUE(writer.WaitExit(60s, &status) && WIFEXITED(status) && WEXITSTATUS(status) == 0);
  fs::remove(job);
}

TEST_F(AdapterMediaE2e, PlaybackListsTheCardsRecordingsAndPlaysOneFromItsStartTimeUntilStopped) {
  const std::string microSd = Card("k9sd"), compactFlash = Card("k9cf");
  // Frames from 045:13:07:58.5, 12.5 ms apart: the one at 13:07:59 is the 41st (number 1040). Rec1.01
  // plays for 9.5 s from there, so that it is still playing when the status shows it and Stop ends it,
  // however slowly the steps between go.
  WriteRecording(compactFlash, "Rec1", 1, {800, 40}, "045:13:07:58.500000");
  WriteFileText(compactFlash + "/system.cfg", "[system]\r\nmedia=CompactFlash\r\n");
  WriteRecording(compactFlash, "Rec2", 10, {20}, "046:00:00:00.000000");
  WriteRecording(microSd, "OnTheOtherCard", 1, {10}, "001:00:00:00.000000");
  FramePort frames;
  ASSERT_TRUE(frames.Bound());
  Start(R"([{"id": 9, "fields": {"level": 7, "capabilities": 255},
             "card": {"microsd": ")" + microSd + R"(", "compactflash": ")" + compactFlash + R"(",
                      "media": "compactflash"}}])",
        {9});
  Select(9);
  Kestrel10->PlaybackButton->click();
  TKest10PlaybackForm1& form = *Kest10PlaybackForm1;
  ASSERT_TRUE(form.isVisible());

  // The drop-down lists the CompactFlash card's numbered recordings, in listing order.
  form.PlaybackFileComboBox1->showPopup();
  form.PlaybackFileComboBox1->hidePopup();
  QStringList offered;
  for (int i = 0; i < form.PlaybackFileComboBox1->count(); ++i) offered << form.PlaybackFileComboBox1->itemText(i);
  std::sort(offered.begin(), offered.end());
  EXPECT_EQ(offered, (QStringList{"Rec1.01", "Rec1.02", "Rec2.10"}));
  const std::vector<std::string> listing = FtpCommands(log_, 9);
  ASSERT_EQ(listing.size(), 2u);
  EXPECT_EQ(listing[0], "SITE cf");
  EXPECT_EQ(listing[1], "NLST");
  EXPECT_TRUE(dialogs_.Messages().empty());

  // Rec1.01 from 045:13:07:59: mode 1 with the start's BCD words; the status window follows the adapter.
  form.PlaybackFileComboBox1->setCurrentIndex(form.PlaybackFileComboBox1->findText(QStringLiteral("Rec1.01")));
  EXPECT_EQ(form.IrigEdit->text(), QStringLiteral("001:00:00:00")) << "a choice resets the start";
  form.IrigEdit->setText(QStringLiteral("045:13:07:59"));
  form.StartButton->click();
  // The adapter reads the whole recording before it starts.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !SimLines(log_, "playback").empty(); }, 30000));
  const std::vector<std::string> started = SimLines(log_, "command", {kPlaybackControl, R"("name": "Rec1.01")"});
  ASSERT_EQ(started.size(), 1u);
  EXPECT_NE(started[0].find(R"("payload": {"mode": 1, "day_word": 4526855, "second_word": 1493172224, )"
                            R"("name": "Rec1.01", "name_terminated": true})"),
            std::string::npos)
      << started[0];
  EXPECT_NE(SimLines(log_, "playback")[0].find(R"("first_frame": 1040)"), std::string::npos);
  ASSERT_TRUE(QTest::qWaitFor([] { return Text(Kestrel10, "RecIndicator") == QStringLiteral("RX PLAYBACK"); }, 5000));
  EXPECT_EQ(Text(Kestrel10, "RecFilename"), QStringLiteral("Rec1.01"));
  EXPECT_EQ(Text(Kestrel10, "SelectedMedia"), QStringLiteral("CompactFlash"));
  std::vector<std::uint32_t> received;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const std::vector<std::uint32_t> more = frames.Take();
    received.insert(received.end(), more.begin(), more.end());
    return received.size() >= 20;
  }, 5000));
  // From the first frame at the start time on, in order (a loaded machine may drop some on the way).
  EXPECT_EQ(received.front(), 1040u);
  EXPECT_TRUE(std::is_sorted(received.begin(), received.end()));
  EXPECT_LT(received.back(), 1800u) << "Rec1.01 alone";
  EXPECT_FALSE(SaveScreenshot(*Kestrel10, "e2e-kestrel10-rx-playback").empty());
  EXPECT_FALSE(SaveScreenshot(form, "e2e-kest10-playback-control").empty());

  form.StopButton->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !SimLines(log_, "playback-stopped").empty(); }, 5000));
  EXPECT_NE(SimLines(log_, "playback-stopped")[0].find(R"("reason": "command")"), std::string::npos);
  EXPECT_TRUE(QTest::qWaitFor([] { return Text(Kestrel10, "RecStatus") != QStringLiteral("PBACK"); }, 5000));

  // A 90-character name goes out cut to 83; the live-mode switch goes at once.
  const QString longName = QString(87, QLatin1Char('N')) + QStringLiteral(".01");
  form.PlaybackFileComboBox1->setEditText(longName);
  form.FileTypeRadioGroup->button(1)->click();
  form.StartButton->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !SimLines(log_, "playback-refused").empty(); }, 5000));
  const std::vector<std::string> cut =
      SimLines(log_, "command", {kPlaybackControl, "\"name\": \"" + std::string(83, 'N') + "\", \"name_terminated\": true"});
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_NE(cut[0].find(R"("mode": 16, )"), std::string::npos) << cut[0];
  form.LiveModeButton->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !SimLines(log_, "command", {R"("name": "SwitchToLiveMode")"}).empty(); },
                              5000));
  EXPECT_TRUE(dialogs_.Messages().empty());
}

// Counts the paints a widget gets.
class PaintCounter final : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    paints += event->type() == QEvent::Paint;
    return false;
  }
};

TEST_F(AdapterMediaE2e, FormatMediaFormatsEachCardItsWayKeepsItsConfigurationFilesAndEndsAtEachFailure) {
  const std::string cf10 = Card("k10cf"), sd11 = Card("k11"), sd12 = Card("k12"), sd13 = Card("k13"), sd14 = Card("k14");
  for (const std::string& card : {cf10, sd11, sd13}) {
    WriteFileText(card + "/SYSTEM.CFG", "[system]\r\n" + card + "\r\n");
    WriteFileText(card + "/zeb.cfg", "ZEB of " + card);
    WriteFileText(card + "/Rec1.01", "a recording");
  }
  const std::string microSd = R"("fields": {"level": 6, "capabilities": 4, "bus_flags": 3}, "card": {"microsd": ")";
  Start(R"([{"id": 10, "fields": {"level": 6, "capabilities": 4},
             "card": {"microsd": ")" + Card("k10sd") + R"(", "compactflash": ")" + cf10 + R"(", "media": "compactflash",
                      "format_level": 6, "ftp": {"format_delay_ms": 300}}},
            {"id": 11, )" + microSd + sd11 + R"(", "format_level": 6, "ftp": {"format_delay_ms": 300}}},
            {"id": 12, )" + microSd + sd12 + R"(", "format_level": 5,
             "ftp": {"format_delay_ms": 300, "format_preliminary": "150 Formatting the card."}}},
            {"id": 13, )" + microSd + sd13 + R"(", "format_level": 6, "ftp": {"refuse_stor": ["zeb.cfg"]}}},
            {"id": 14, )" + microSd + sd14 + R"(", "format_level": 6, "ftp": {"site": {"full format": "silent"}}}},
            {"id": 15, )" + microSd + Card("k15") + R"(", "format_level": 6, "ftp": {"site": {"full format": "close"}}}}])",
        {10, 11, 12, 13, 14, 15});
  const auto format = [&](int id, std::optional<bool> keepCfgFiles) {
    Select(id);
    if (keepCfgFiles) {
      WhenShown(Kest10FormatForm1, [keep = *keepCfgFiles] {
        Kest10FormatForm1->CfgSaveCheckBox->setChecked(keep);
        Kest10FormatForm1->OkButton->click();
      });
    }
    const std::size_t before = dialogs_.Messages().size();
    Kestrel10->ReformatButton->click();
    const std::vector<std::string> shown = Shown();
    return std::vector<std::string>(shown.begin() + static_cast<long>(before), shown.end());
  };
  const std::string done = kMediaReformattedText;

  // CompactFlash: the question, "cf" answered, then "format"; the card emptied.
  EXPECT_EQ(format(10, std::nullopt),
            (std::vector<std::string>{"Formatting the CompactFlash card will ERASE ALL DATA.\n\nContinue?", done}));
  EXPECT_EQ(FtpCommands(log_, 10), (std::vector<std::string>{"SITE cf", "SITE format"}));
  EXPECT_TRUE(fs::is_empty(cf10));

  // microSD at level 6 with card format level 6: "full format", the configuration files back, any case.
  EXPECT_EQ(format(11, true), std::vector<std::string>{done});
  std::vector<std::string> commands = FtpCommands(log_, 11);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "SITE full format"), 1);
  EXPECT_EQ(ReadFileText(sd11 + "/SYSTEM.CFG"), "[system]\r\n" + sd11 + "\r\n");
  EXPECT_EQ(ReadFileText(sd11 + "/zeb.cfg"), "ZEB of " + sd11);
  EXPECT_FALSE(fs::exists(sd11 + "/Rec1.01"));
  for (const auto& entry : fs::directory_iterator(Paths.outputFolder)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("TEMP_")) << entry.path() << " is left";
  }

  // A preliminary reply before the 200 ends the format, as only the final 200 succeeds.
  EXPECT_EQ(format(12, false), std::vector<std::string>{"Error in response received: 150 Formatting the card."});
  EXPECT_EQ(FtpCommands(log_, 12), std::vector<std::string>{"SITE format"}) << "card format level 5";

  // The restore refused: the files stay in the folder, which the box names.
  const std::vector<std::string> refused = format(13, true);
  ASSERT_EQ(refused.size(), 3u);
  EXPECT_EQ(refused[0], "FTP Response: 550 Cannot store zeb.cfg.");
  EXPECT_EQ(refused[1], "Error transferring file zeb.cfg.");
  const std::string lead = "Could not restore configuration files. Files will not be deleted and are located in the "
                           "following temporary directory: \n\n";
  ASSERT_EQ(refused[2].rfind(lead, 0), 0u) << refused[2];
  const std::string kept = refused[2].substr(lead.size());
  EXPECT_EQ(kept.rfind(Paths.outputFolder + "TEMP_", 0), 0u) << kept;
  EXPECT_EQ(ReadFileText(kept + "/zeb.cfg"), "ZEB of " + sd13);
  EXPECT_EQ(ReadFileText(kept + "/SYSTEM.CFG"), "[system]\r\n" + sd13 + "\r\n");

  // A connection closed in the wait ends it at once, not at the limit.
  FormatCompletionLimit = 60s;
  EXPECT_EQ(format(15, false), std::vector<std::string>{"Connection error occurred."});

  // A silent adapter: the wait ends at its limit, the windows repainting with the status meanwhile, and a
  // second Format Media and a start from the command port do nothing. The second press comes once the
  // format holds its step and the status counter has moved, however long the steps before the wait took.
  FormatCompletionLimit = 3000ms;
  PaintCounter paints(Kestrel10->findChild<QWidget*>(QStringLiteral("Status_Packet_Counter")));
  const QString counterBefore = Text(Kestrel10, "Status_Packet_Counter");
  bool pressedDuringWait = false;
  int remoteStart = 0;
  // What the window shows of the wait while it runs.
  std::string waitShown;
  QTimer duringWait;
  QObject::connect(&duringWait, &QTimer::timeout, Kestrel10, [&] {
    if (!ExclusiveFtpStep::Running() || Text(Kestrel10, "Status_Packet_Counter") == counterBefore) return;
    if (!Kestrel10->ReformatButton->text().startsWith(QStringLiteral("Formatting: "))) return;
    duringWait.stop();
    pressedDuringWait = true;
    waitShown = Kestrel10->ReformatButton->text().toStdString();
    Kestrel10->ReformatButton->click();
    remoteStart = MainForm->RemoteStartLive();
  });
  duringWait.start(20);
  EXPECT_EQ(format(14, false), std::vector<std::string>{kFormatTimeoutText});
  EXPECT_TRUE(pressedDuringWait) << "the status counter moved while the format held its step";
  EXPECT_EQ(remoteStart, -1);
  EXPECT_NE(RunLogText().find("Command port: start live reception dropped, the media format is running"),
            std::string::npos);
  EXPECT_NE(waitShown.find(" s of 3 s"), std::string::npos) << waitShown;
  EXPECT_EQ(Kestrel10->ReformatButton->text().toStdString(), "Format Media");
  EXPECT_GT(paints.paints, 0);
  EXPECT_EQ(FtpCommands(log_, 14), std::vector<std::string>{"SITE full format"});
}

}  // namespace
}  // namespace cvx::testing
