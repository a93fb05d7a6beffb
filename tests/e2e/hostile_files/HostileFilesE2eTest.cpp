// Every reader of a file that an operator or a setting names, and every upload, pointed at a FIFO that no
// one writes, at /dev/zero and at a folder: each gives its own refusal at once, nothing reaches the
// adapter, and nothing the reader held is replaced. Every writer alike, pointed at a FIFO that no one
// reads, at a device made in the test's folder (where the system lets it make one) and at a folder: each
// refuses with its own message at once and leaves the thing as it was. A reader or a writer that blocks
// fails the test by its deadline.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "arinc/A429RecConvLogic.h"
#include "arinc/ARINC429SetupLogic.h"
#include "arinc/Arinc429Settings.h"
#include "dbtools/ConfigVerifyThread.h"
#include "engine/FolderTree.h"
#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "engine/abc/AbcDefinition.h"
#include "engine/adapter/AdapterTables.h"
#include "engine/adapter/KEST10Cmd.h"
#include "engine/ascbd/EscapeRegistry.h"
#include "engine/channels/CsvCapture.h"
#include "engine/channels/MapEditState.h"
#include "engine/channels/MapExports.h"
#include "engine/channels/MapFile.h"
#include "platform/AtomicFile.h"
#include "platform/ByteRecord.h"
#include "platform/RegistryStore.h"
#include "platform/RegularFile.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Workbook.h"
#include "platform/ftp/FtpSession.h"
#include "rxsetup/AdapterProvisioning.h"
#include "rxsetup/AutoFtpUploads.h"
#include "rxsetup/ConfigBusReaderCore.h"
#include "rxsetup/HardwareSets.h"
#include "rxsetup/Kest10UpdateLogic.h"
#include "rxsetup/SettingsSnapshots.h"
#include "tests/e2e/ftp/FtpPeers.h"
#include "tests/platform/db/DbTestSupport.h"
#include "tests/rxsetup/FakeMainForm.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/TempBaseFolder.h"
#include "transmit/ParamTxFile.h"
#include "transmit/ParamTxImport.h"
#include "ui/CrLfTextFile.h"

namespace cvx::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kAdapter = "127.0.0.7";

// The values index the kTypes arrays of both tests, so their order must match.
enum class Hostile { Fifo, Device, Folder };

const char* KindName(Hostile kind) {
  switch (kind) {
    case Hostile::Fifo: return "FIFO";
    case Hostile::Device: return "/dev/zero";
    case Hostile::Folder: return "folder";
  }
  return "";
}

// The name in folder, with the extension its reader asks for, made a FIFO, a link to /dev/zero or a folder.
std::string MakeHostile(const std::string& folder, Hostile kind, const std::string& name) {
  const std::string path = folder + "/" + name;
  switch (kind) {
    // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and this
    // function returns a string.
    case Hostile::Fifo: EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << path; break;
    case Hostile::Device: EXPECT_EQ(::symlink("/dev/zero", path.c_str()), 0) << path; break;
    case Hostile::Folder: EXPECT_EQ(::mkdir(path.c_str(), 0700), 0) << path; break;
  }
  return path;
}

// The reader's result, from a thread of its own. A blocked thread cannot be taken back, so a reader still
// running after the generous deadline ends the whole test program with the failure.
std::string WithinDeadline(const std::string& what, std::function<std::string()> reader) {
  // What the two threads share; the mutex guards finished and message.
  struct Outcome {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::string message;
  };
  // Shared ownership keeps the mutex and the condition alive until both threads are done, as the
  // worker may still be inside notify_one when the caller returns.
  auto outcome = std::make_shared<Outcome>();
  std::thread([outcome, reader = std::move(reader)] {
    // Run before the lock is taken. A reader blocked while holding the mutex would keep wait_for
    // from returning at the deadline, since it must lock the mutex again first.
    std::string message = reader();
    std::lock_guard lock(outcome->mutex);
    outcome->message = std::move(message);
    outcome->finished = true;
    outcome->done.notify_one();
  }).detach();
  std::unique_lock lock(outcome->mutex);
  // The predicate covers a reader that finished before the wait began as well as a wake-up without
  // cause.
  if (!outcome->done.wait_for(lock, 60s, [&] { return outcome->finished; })) {
    std::fprintf(stderr, "%s: still blocked after 60 s\n", what.c_str());
    // _Exit need not flush open streams, so the message is pushed out first.
    std::fflush(stderr);
    // Ends the process without running destructors or exit handlers, which could wait for the
    // blocked thread or take away objects that it still uses.
    std::_Exit(1);
  }
  return outcome->message;
}

struct NoSavedSets final : SavedSetsPrompt {
  // Gives -1 in place of an index, so no set of the list is chosen.
  int ChooseSet(const std::string&, const std::vector<std::string>&) override { return -1; }
};

// The readers of the table reach into it for their boxes, their settings store and their folder.
class HostileFiles : public ::testing::Test {
 public:
  // Both the registry and LastSettings are global, so each test starts them afresh: an empty store
  // of its own and the default settings.
  HostileFiles() {
    SetAppRegistry(&store_);
    LastSettings = DefaultLastSettings();
  }
  // The body runs before the members are destroyed, so the global pointer is cleared while store_
  // still exists.
  ~HostileFiles() override { SetAppRegistry(nullptr); }

  // The boxes shown since the last call, joined by " | ".
  std::string NewBoxes() {
    // The dialogs keep their whole history, and seen_ marks how far earlier calls have read. With
    // 3 boxes shown and seen_ at 1, the second and third are returned and seen_ becomes 3.
    const std::vector<ShownMessage> shown = dialogs_.Messages();
    std::string boxes;
    for (std::size_t k = seen_; k < shown.size(); ++k) boxes += (boxes.empty() ? "" : " | ") + shown[k].text;
    seen_ = shown.size();
    return boxes;
  }

  // The ARINC-429 conversion's start: its boxes.
  std::string ConversionStart(const A429RecConvControls& controls) {
    // A null result means that the conversion did not start, and the boxes then hold the reason.
    const bool started = StartA429Conversion(controls, store_, dialogs_) != nullptr;
    return (started ? "started | " : "") + NewBoxes();
  }

  // The box of a verifier run whose reports go to the paths given, or "" when it wrote them: a
  // configuration file of no records checked against the demo database.
  std::string VerifierFailure(const VerifierReportPaths& reports) {
    // Built at the first call and kept for the later ones, since the report writers come here once
    // for each kind of obstacle.
    if (!verifierDatabase_) {
      const std::string database = folder_.Root() + "/demo.db";
      EXPECT_TRUE(BuildEscapeDatabase(database));
      auto connection = std::make_shared<DbConnection>();
      EXPECT_TRUE(connection->Open(database)) << database;
      verifierDatabase_ = std::move(connection);
      // Four zero bytes are the entire configuration file: a count of 0 with no records after it.
      const std::uint32_t none = 0;
      WriteFileBytes(folder_.Root() + "/none.cfg", &none, sizeof none);
    }
    auto link = std::make_shared<ConfigVerifyLink>();
    std::string failure;
    // Without a dispatcher the run shows its progress from its own thread, done before WaitFor returns.
    link->show = [&failure](const VerifyProgress& progress) {
      // Stays empty unless the run reports the Failed stage. The reference to the local variable
      // holds because WaitFor returns before the function does.
      if (progress.stage == VerifyStage::Failed) failure = progress.failure;
    };
    // The configuration and the database are in order, so a failure has to come from the report
    // paths.
    ConfigVerifyThread run({folder_.Root() + "/none.cfg", reports, verifierDatabase_, 1}, link);
    run.Start();
    run.WaitFor();
    return failure;
  }

  TempBaseFolder folder_;
  // Declared after folder_ and so released before it, while the database file's folder still
  // exists.
  std::shared_ptr<const DbConnection> verifierDatabase_;
  MemoryRegistryStore store_;
  ScriptedDialogs dialogs_;
  // How many of the dialogs' messages NewBoxes has already returned.
  std::size_t seen_ = 0;
};

// One row of the table: the loop makes the obstacle under the file name, runs read on its path and
// looks for says in the text that comes back.
struct Reader {
  const char* name;
  // The file name the reader is given, with the extension it asks for.
  const char* file;
  // The reader's refusal: its message or the boxes it showed.
  std::function<std::string(HostileFiles&, const std::string& path)> read;
  // What the refusal says (the path is looked for as well where the message names it).
  std::string says;
  // Rows that leave this out are not checked for the path.
  bool namesPath = false;
};

TEST_F(HostileFiles, EveryReaderAndUploadRefusesAFifoADeviceAndAFolderAtOnce) {
  // A working server, so that the uploads get as far as the local file; with no server they would
  // fail on the connection and prove nothing about the file.
  SimulatedAdapterFtp adapter(kAdapter);
  ASSERT_TRUE(adapter.Ready()) << adapter.Log();
  // A folder apart from the root, where the fixture keeps its ordinary files.
  const std::string workspace = folder_.Root() + "/hostile";
  ASSERT_TRUE(std::filesystem::create_directory(workspace));

  const std::vector<Reader> readers = {
      {"workbook", "sheet.xlsx",
       [](HostileFiles&, const std::string& path) {
         Workbook workbook;
         return workbook.Open(path).message;
       },
       "not a regular file", true},
      {"database", "escape.mdb",
       [](HostileFiles&, const std::string& path) {
         DbConnection connection;
         return connection.Open(path).message;
       },
       "not a regular file", true},
      {"ARINC-429 recording", "a429.01",
       [](HostileFiles& t, const std::string& path) {
         return t.ConversionStart({.inputFile = path, .outputFile = t.folder_.Root() + "/out.csv"});
       },
       "Cannot open input file."},
      {"ARINC-429 definitions", "definitions.xlsx",
       [](HostileFiles& t, const std::string& path) {
         // No none.01 is made in this test, so a box about the definitions shows that they are
         // looked at before the recording.
         return t.ConversionStart({.configFile = path, .inputFile = t.folder_.Root() + "/none.01"});
       },
       "Cannot open Definitions File."},
      {"ARINC-429 settings", "a429.set",
       [](HostileFiles&, const std::string& path) {
         const A429SettingsRead read = A429Settings.Load(path);
         // The prefix carries the verdict that is checked; the run log follows so that a failed
         // check prints the reason.
         return std::string(read == A429SettingsRead::Unreadable ? "unreadable: " : "read: ") + RunLogText();
       },
       "unreadable: "},
      {"ZEB configuration verifier", "zeb.cfg",
       [](HostileFiles&, const std::string& path) {
         ConfigVerifyThread verifier({path}, std::make_shared<ConfigVerifyLink>());
         // Called directly, without Start, so the file is read on the thread that the deadline
         // watches.
         const std::int32_t read = verifier.ReadCfgFile(path);
         return (read == kCfgFileNotOpened ? "not opened: " : "read: ") + RunLogText();
       },
       "not opened: "},
      {"parameter file", "rows.prm",
       [](HostileFiles&, const std::string& path) {
         ParamTxGrid grid;
         grid.SetCell(2, kNameColumn, "kept");
         const ParamTxFileResult loaded = LoadParameterFile(path, grid);
         return (grid.Cell(2, kNameColumn) == "kept" ? "" : "replaced | ") + loaded.error;
       },
       "Unable to open parameter file ", true},
      {"ZEB import", "zeb.cfg",
       [](HostileFiles&, const std::string& path) {
         ParamTxGrid grid;
         return ImportZebConfigFile(path, grid).error;
       },
       "File Not Found"},
      {"MAP import", "plane.map",
       [](HostileFiles&, const std::string& path) {
         ParamTxGrid grid;
         return ImportMapFile(path, grid).error;
       },
       "File Not Found"},
      {"ASCB-A/B/C definition", "definition.csv",
       [](HostileFiles&, const std::string& path) { return ReadAbcDefinitionFile(path).error; },
       "not a regular file"},
      {"ESCAPE registry", "escape.le_reg",
       [](HostileFiles&, const std::string& path) {
         auto image = std::make_unique<EscapeRegistryImage>();
         return std::string(ReadRegistryFile(*image, path) == kReadRegistryRefused ? "refused" : "read");
       },
       "refused"},
      {"settings snapshot", "snapshot.set",
       [](HostileFiles&, const std::string& path) {
         LastSettingsRecord record = DefaultLastSettings();
         std::string why;
         // The expected text spans the prefix and the reason, so both the result and its
         // explanation must be right.
         return (ReadSettingsSnapshot(path, record, why) ? "read: " : "refused: ") + why;
       },
       "refused: not a regular file"},
      {"upload", "system.cfg",
       [](HostileFiles&, const std::string& path) {
         FtpSession session;
         FtpResult result = session.Connect(AdapterFtpSettings(kAdapter, false));
         // Tried only after a successful login. A failed connection would return its own message,
         // which lacks the expected words and fails the row.
         if (result) result = session.Put(path, "system.cfg");
         return result.message;
       },
       "not a regular file", true},
      {"Config OK's NIC registry upload", "nic.le_reg",
       [](HostileFiles& t, const std::string& path) {
         // The upload is given no path: it takes it from the global LastSettings, and the check
         // box set below selects the NIC registry.
         SetFixedText(LastSettings.NicRegistryPath, path);
         ReceiveSetupControls controls;
         controls.AutoFTPNICCheckBox1 = true;
         const bool sent = AutoFtpUploads(kAdapter, controls, nullptr);
         return (sent ? "sent | " : "") + t.NewBoxes();
       },
       "not a regular file", true},
      {"Update Hardware's file to the adapter", "esc_tx0.le_reg",
       [](HostileFiles& t, const std::string& path) {
         const int sent = PutFileToKestrel(path, kAdapter, "esc_tx0.reg");
         // The count comes first for the failure output; the refusal itself is in the box.
         return std::to_string(sent) + " | " + t.NewBoxes();
       },
       "not a regular file", true},
      {"Update Hardware's MAU NIC registry", "mau.le_reg",
       [](HostileFiles& t, const std::string& path) {
         const int loaded = LoadMauNicRegistries({path, "", "127.0.0.20"}, nullptr);
         return std::to_string(loaded) + " | " + t.NewBoxes();
       },
       "not a regular file", true},
      {"KS10 Update's file", "nic.le_reg",
       [](HostileFiles& t, const std::string& path) {
         NoSavedSets sets;
         Kest10UpdateLogic update(sets);
         update.Slot(UpdateSlot::NicReg) = {path, true};
         // The path does exist, but something other than a regular file counts as not found, and
         // the box says so.
         const bool exists = update.SlotFileExists(UpdateSlot::NicReg);
         return (exists ? "exists | " : "") + t.NewBoxes();
       },
       "NIC Registry File Not Found."},
  };
  // In the order of Hostile. The device is expected as a symlink, because MakeHostile makes a link
  // to /dev/zero and symlink_status does not follow it.
  constexpr std::filesystem::file_type kTypes[] = {std::filesystem::file_type::fifo, std::filesystem::file_type::symlink,
                                                   std::filesystem::file_type::directory};
  std::chrono::steady_clock::duration slowest{};
  for (const Hostile kind : {Hostile::Fifo, Hostile::Device, Hostile::Folder}) {
    for (const Reader& reader : readers) {
      const std::string what = std::string(reader.name) + " of a " + KindName(kind);
      SCOPED_TRACE(what);
      const std::string path = MakeHostile(workspace, kind, reader.file);
      const auto start = std::chrono::steady_clock::now();
      // The lambda may refer to locals of this loop: WithinDeadline returns only after the reader
      // has finished, and otherwise ends the process.
      const std::string said = WithinDeadline(what, [&] { return reader.read(*this, path); });
      // Reported at the end but held to no limit; the deadline alone decides.
      slowest = std::max(slowest, std::chrono::steady_clock::now() - start);
      EXPECT_NE(said.find(reader.says), std::string::npos) << said;
      if (reader.namesPath) {
        // Looks for the full path, so that the operator learns which file was meant.
        EXPECT_NE(said.find(path), std::string::npos) << said;
      }
      // The obstacle must still be of its own kind, not swapped for a regular file.
      EXPECT_EQ(std::filesystem::symlink_status(path).type(), kTypes[static_cast<int>(kind)]) << "replaced";
      // Some rows share a name, such as zeb.cfg, and making the next obstacle would fail if this
      // one remained. For a link, the link goes and /dev/zero stays.
      std::filesystem::remove(path);
    }
  }
  std::cout << "slowest refusal: " << std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count() << " ms\n";
  // STOR is FTP's upload command, so its absence shows that no upload was even begun, which an
  // empty folder alone would not prove.
  EXPECT_EQ(adapter.Log().find("STOR"), std::string::npos) << adapter.Log();
  EXPECT_TRUE(std::filesystem::is_empty(adapter.Root()));
}

// The counterpart of Reader, with two expected texts, since some writers explain a FIFO
// differently from the other obstacles.
struct Writer {
  const char* name;
  // The file name the writer is given.
  const char* file;
  // The writer's refusal: its message or the boxes it showed.
  std::function<std::string(HostileFiles&, const std::string& path)> write;
  // What the refusal says of a FIFO that no one reads, and of a device or a folder; the path is looked for
  // as well where the message names it.
  std::string saysOfFifo;
  // Used for the device and the folder alike.
  std::string saysOfOthers;
  bool namesPath = false;
};

TEST_F(HostileFiles, EveryWriterRefusesAFifoWithoutAReaderADeviceAndAFolderAtOnce) {
  SimulatedAdapterFtp adapter(kAdapter);
  ASSERT_TRUE(adapter.Ready()) << adapter.Log();
  // Gives the download row something to fetch; otherwise the server's own refusal could hide the
  // one for the local file.
  WriteFileText(adapter.Root() + "/zeb.cfg", "adapter file");
  const std::string workspace = folder_.Root() + "/hostile";
  ASSERT_TRUE(std::filesystem::create_directory(workspace));
  // Making a device node needs a privilege that the test may lack, so it is tried once here and
  // the device rows depend on the outcome.
  const bool haveDevice = MakeCharacterDevice(workspace + "/probe");
  std::filesystem::remove(workspace + "/probe");
  // The wording shared by the rows that refuse all three kinds alike. The verifier reports and the
  // marker file use it for a device or a folder, but say of a FIFO that no program reads it.
  const std::string whole = "not a regular file";

  const std::vector<Writer> writers = {
      {"settings file", "LastSettings.log",
       [](HostileFiles& t, const std::string& path) {
         // The path is global here, and the loop puts the old one back after each row.
         Paths.settingsFile = path;
         LoadLastSettings();
         return t.NewBoxes();
       },
       whole, whole, true},
      {"settings snapshot", "snapshot.set",
       [](HostileFiles& t, const std::string& path) {
         FakeMainForm main;
         ConfigBusReaderCore core(main);
         // Fills the form from the settings, so that the snapshot has values to save.
         core.LoadFormFromSettings(false);
         // The lambda stands in for the file dialog and answers with the obstacle's path.
         SaveSettingsClick(core, [&](const std::string&, const std::string&) { return std::optional<std::string>(path); });
         return t.NewBoxes();
       },
       whole, whole, true},
      {"hardware sets", "AscbRxTabSettings.log",
       [](HostileFiles&, const std::string& path) {
         // The result of the write is passed through the text that an operator would be shown, so
         // the row checks the wording and the path together.
         return SaveFailureText("Error opening settings file.", path, WriteHardwareSets(path, HardwareSetTable{}));
       },
       whole, whole, true},
      {"MAP file", "plane.map",
       [](HostileFiles& t, const std::string& path) {
         // SaveMapFile takes no argument; it writes to the map named in the global editing state.
         MapEditing.CurrentMapFileName = path;
         SaveMapFile();
         return t.NewBoxes();
       },
       whole, whole, true},
      {"MAP listing export", "plane.csv",
       [](HostileFiles&, const std::string& path) {
         // The export is given the map's name and derives its own from it: cutting 4 characters
         // turns plane.csv into plane, and adding .map gives plane.map, whose listing goes to the
         // obstacle at plane.csv.
         return MapExportsNotWrittenText(WriteMapExports(path.substr(0, path.size() - 4) + ".map"));
       },
       "could not be written", "could not be written", true},
      {"parameter file", "rows.prm",
       [](HostileFiles&, const std::string& path) { return SaveParameterFile(path, ParamTxGrid{}).error; },
       whole, whole, true},
      {"ARINC-429 settings", "a429.set",
       [](HostileFiles& t, const std::string& path) {
         // Kept so that the global path can be put back at the end of this row.
         const std::string settingsFile = Paths.a429SettingsFile;
         Paths.a429SettingsFile = path;
         // Adapter 17 live, as its status makes it, for the Apply button to save.
         const std::uint8_t level[4] = {12, 0, 0, 0};
         AdapterLink.StoreStatusDatagram(0x7F000011u, level);
         ARINC429SetupLogic setup;
         setup.OnFormShow();
         // Applies the controls just as OnFormShow left them, because the save and not a changed
         // value is under test.
         setup.ApplyTxButtonClick(setup.Controls());
         // The commands and the adapter's status are global too, so they are cleared here before
         // the next row runs.
         AdapterCommandMailboxes.DisarmAll();
         AdapterLink.Reset();
         Paths.a429SettingsFile = settingsFile;
         return t.NewBoxes();
       },
       whole, whole, true},
      {"ARINC-429 conversion output", "a429.csv",
       [](HostileFiles& t, const std::string& path) {
         const std::string input = t.folder_.Root() + "/a429.01";
         // An empty but regular recording passes the check of the input, which leaves the output
         // as the one thing to refuse.
         WriteFileText(input, "");
         return t.ConversionStart({.inputFile = input, .outputFile = path});
       },
       "Cannot open output file.", "Cannot open output file."},
      {"ZEB verifier report", "zeb.rpt",
       [](HostileFiles& t, const std::string& path) { return t.VerifierFailure({path, path + ".csv"}); },
       "a FIFO that no program reads", whole, true},
      {"ZEB verifier CSV report", "zeb.rpt.csv",
       [](HostileFiles& t, const std::string& path) {
         // Cutting 4 characters from zeb.rpt.csv gives zeb.rpt, an ordinary path for the text
         // report, so just the CSV report meets the obstacle.
         return t.VerifierFailure({path.substr(0, path.size() - 4), path});
       },
       "a FIFO that no program reads", whole, true},
      {"FTP download", "zeb.cfg",
       [](HostileFiles&, const std::string& path) {
         FtpSession session;
         FtpResult result = session.Connect(AdapterFtpSettings(kAdapter, false));
         // The login has to succeed first; the remote file exists, so the expected refusal
         // concerns the local path.
         if (result) result = session.Get("zeb.cfg", path);
         return result.message;
       },
       whole, whole, true},
      {"CSV capture", "capture.csv",
       [](HostileFiles& t, const std::string& path) {
         // Set for this call alone, so that the capture is not turned down for want of an
         // acquisition before it reaches the file.
         RunControl.AcquisitionReady = true;
         SetFixedText(LastSettings.CsvFilePath, path);
         LastSettings.CsvAddTimestamp = 0;
         const CsvStartResult started = StartCsvCapture();
         RunControl.AcquisitionReady = false;
         // A capture that started against expectation is stopped, so that it does not run on into
         // the next rows.
         if (started == CsvStartResult::Started) StopCsvCapture();
         return t.NewBoxes();
       },
       "Cannot open CSV file for writing.", "Cannot open CSV file for writing."},
      {"marker text file", "markers.txt",
       [](HostileFiles&, const std::string& path) { return AppendToFile(path, "line\r\n").value_or("written"); },
       "a FIFO that no program reads", whole},
  };
  // The device is a real node here, not a link to one, so its type is character and not symlink as
  // in the readers' test.
  constexpr std::filesystem::file_type kTypes[] = {std::filesystem::file_type::fifo,
                                                   std::filesystem::file_type::character,
                                                   std::filesystem::file_type::directory};
  const std::string settingsFile = Paths.settingsFile;
  for (const Hostile kind : {Hostile::Fifo, Hostile::Device, Hostile::Folder}) {
    // Skipping is printed and not counted as a failure, because the missing privilege says nothing
    // about the writers.
    if (kind == Hostile::Device && !haveDevice) {
      std::cout << "no device node may be made here: the writers of one are not tried\n";
      continue;
    }
    for (const Writer& writer : writers) {
      // KindName would say /dev/zero, which is wrong for a node made in the test's own folder.
      const std::string what = std::string(writer.name) + " to a " + (kind == Hostile::Device ? "device" : KindName(kind));
      SCOPED_TRACE(what);
      const std::string path = workspace + "/" + writer.file;
      // ASSERT works here, in a test body without a return value, and stops the test: a row
      // without its obstacle would write an ordinary file.
      switch (kind) {
        case Hostile::Fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
        case Hostile::Device: ASSERT_TRUE(MakeCharacterDevice(path)); break;
        case Hostile::Folder: ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); break;
      }
      const std::string said = WithinDeadline(what, [&] { return writer.write(*this, path); });
      // For a folder given to the marker file this picks "not a regular file", and for a FIFO "a
      // FIFO that no program reads".
      const std::string& says = kind == Hostile::Fifo ? writer.saysOfFifo : writer.saysOfOthers;
      EXPECT_NE(said.find(says), std::string::npos) << said;
      if (writer.namesPath) {
        EXPECT_NE(said.find(path), std::string::npos) << said;
      }
      // A writer that puts a finished file in place by renaming could replace a FIFO or a device
      // without an error, so the type is checked again after the refusal.
      EXPECT_EQ(std::filesystem::symlink_status(path).type(), kTypes[static_cast<int>(kind)]) << "replaced";
      // Checks the whole folder for leftovers of a write that was begun under a temporary name
      // beside its target.
      for (const auto& entry : std::filesystem::directory_iterator(workspace)) {
        EXPECT_EQ(entry.path().string().find(".cvx-partial-"), std::string::npos) << entry.path();
      }
      std::filesystem::remove(path);
      // Undoes the settings file row, so that later rows and tests do not use a path that has been
      // removed.
      Paths.settingsFile = settingsFile;
    }
  }
}

}  // namespace
}  // namespace cvx::testing
