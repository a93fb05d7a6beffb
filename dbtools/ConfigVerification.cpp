/*
 * Runs a check of a chosen ZEB configuration file against the current configuration of the open
 * database, and keeps the view in step with it. FormShow gathers the request and starts a
 * ConfigVerifyThread, whose progress comes back through the link into Show. EndRun is the shared
 * way out for closing, aborting, restarting and a changed database. The running_ flag ties these
 * together: progress that arrives while it is false is dropped.
 */
#include "dbtools/ConfigVerification.h"

#include <algorithm>

#include "engine/FolderTree.h"
#include "engine/FormatText.h"
#include "engine/LastSettings.h"
#include "platform/ByteRecord.h"
#include "platform/Dialogs.h"
#include "ui/MainFormAccess.h"
#include "ui/tree/EscapeDatabase.h"

namespace cvx {

namespace {

// The name of a configuration in the open database's list, nothing when it is not there.
std::optional<std::string> ConfigurationNameOf(std::int32_t id) {
  // A count outside 0 to kMaxDatabaseConfigurations is cut to that range, so a negative one
  // searches nothing and gives nullopt.
  const int count = std::clamp(LastSettings.ConfigurationCount, 0, kMaxDatabaseConfigurations);
  for (int i = 0; i < count; ++i) {
    const DatabaseConfigurationEntry& entry = LastSettings.Configurations[i];
    if (entry.ConfigurationId == id) return std::string(FixedText(entry.Name));
  }
  return std::nullopt;
}

FileDialogRequest LoadCfgDialogRequest() {
  FileDialogRequest request;
  request.title = "Select ZEB Configuration File";
  request.initialFolder = Paths.configFolder;
  request.filter = "ZEB CFG files (*.cfg)|*.cfg|All files (*.*)|*.*";
  request.filterIndex = 1;
  return request;
}

}  // namespace

// The link's callback holds this object's address, so the run is ended before the members go.
ConfigVerificationLogic::~ConfigVerificationLogic() { EndRun(); }

void ConfigVerificationLogic::FormShow() {
  EndRun();
  connection_ = EscapeDatabaseConnection();
  const std::int32_t configurationId = CurrentConfigurationId;
  // The list is consulted only with a connection, so a name left in the settings cannot pass for
  // an open configuration.
  const std::optional<std::string> configurationName =
      connection_ ? ConfigurationNameOf(configurationId) : std::nullopt;
  view_.DBFileNameDisplay = connection_ ? connection_->Path() : std::string();
  view_.ConfigurationNameDisplay = configurationName.value_or("");
  Changed();
  if (!connection_ || !configurationName) {
    ShowError("Please select a database and configuration using the ASCB Rx Configuration Form", "Corvexanth");
    return;
  }
  ResetRunDisplays();
  Changed();
  const std::optional<std::string> cfgPath = AppDialogs().OpenFile(LoadCfgDialogRequest());
  if (!cfgPath) return;
  ConfigVerifyRequest request;
  request.cfgPath = *cfgPath;
  request.reports = ReportPathsFor(*cfgPath);
  request.connection = connection_;
  request.configurationId = static_cast<std::uint32_t>(configurationId);
  request.configurationName = *configurationName;
  request.clock = clock;
  // The paths are copied to the view here because the request is moved into the thread below.
  view_.CFGFileNameDisplay = request.cfgPath;
  view_.ReportFileNameDisplay = request.reports.text;
  view_.CSVReportFileNameDisplay = request.reports.csv;
  link_ = std::make_shared<ConfigVerifyLink>();
  link_->show = [this](const VerifyProgress& progress) { Show(progress); };
  thread_ = std::make_unique<ConfigVerifyThread>(std::move(request), link_);
  view_.ExitButtonCaption = "Abort";
  // Set before Start: Show would discard a first report that came while this was still false.
  running_ = true;
  cursor_.emplace();
  Changed();
  thread_->Start();
}

// Copies single defaults rather than a whole fresh view, so the database, configuration and file
// names stay on display.
void ConfigVerificationLogic::ResetRunDisplays() {
  const ConfigVerificationView fresh;
  view_.CFGFileRecordsDisplay = fresh.CFGFileRecordsDisplay;
  view_.CFGFileRecordsColour = fresh.CFGFileRecordsColour;
  view_.CFGLoadProgressBar = fresh.CFGLoadProgressBar;
  view_.DBParametersDisplay = fresh.DBParametersDisplay;
  view_.ProgressBarLoadDB = fresh.ProgressBarLoadDB;
  view_.ProgressBarChecking = fresh.ProgressBarChecking;
  view_.DiscCountEdit = fresh.DiscCountEdit;
  view_.DiscCountColour = fresh.DiscCountColour;
  view_.DoneMessageShown = false;
  view_.OpenReportButtonEnabled = false;
  done_ = false;
}

void ConfigVerificationLogic::ExitButtonClick() {
  // The caption doubles as the state: it reads "Abort" only from the start of a run to its end.
  if (view_.ExitButtonCaption == "Abort") {
    EndRun();
    Changed();
  }
}

void ConfigVerificationLogic::FormClose() { EndRun(); }

void ConfigVerificationLogic::OpenReportButtonClick() {
  if (done_ && WindowCommands.openFileInNotepad) WindowCommands.openFileInNotepad(view_.ReportFileNameDisplay);
}

// May be called repeatedly or with no run begun. The link is marked detached before the stop, so
// progress made while stopping already meets the mark.
void ConfigVerificationLogic::EndRun() {
  if (link_) link_->detached = true;
  if (thread_) thread_->Stop();
  if (running_) view_.ExitButtonCaption = "Exit";
  running_ = false;
  cursor_.reset();
}

void ConfigVerificationLogic::Show(const VerifyProgress& p) {
  if (!running_) return;
  // Another database opened meanwhile (the set-up's Change, a reload): the check would name one no
  // longer in use.
  if (EscapeDatabaseConnection() != connection_) {
    EndRun();
    Changed();
    return;
  }
  // A negative count marks a failed read: the text shows ERROR while the bars get a maximum of 0.
  const int records = std::max(p.records, 0);
  view_.CFGLoadProgressBar = {records, p.recordsRead};
  const bool failed = p.stage == VerifyStage::Failed;
  if (p.stage != VerifyStage::ReadingCfg) {
    view_.CFGFileRecordsDisplay = p.records < 0 ? "ERROR" : FormatText("%d", p.records);
    view_.CFGFileRecordsColour = p.records < 0 ? DisplayColour::Red : DisplayColour::Blue;
  }
  // The comparisons need VerifyStage declared in running order. A later stage passes through the
  // earlier blocks too, and a failure leaves their last figures standing.
  if (p.stage >= VerifyStage::LoadingDb && !failed) {
    view_.ProgressBarLoadDB = {p.rowsReported, static_cast<int>(p.rowsRead)};
    view_.DBParametersDisplay = FormatText("%u", p.rowsRead);
  }
  if (p.stage >= VerifyStage::Checking && !failed) {
    view_.ProgressBarLoadDB.position = view_.ProgressBarLoadDB.maximum;
    view_.ProgressBarChecking = {records, static_cast<int>(p.recordsChecked)};
    view_.DiscCountEdit = FormatText("%u", p.discrepancies);
  }
  if (p.stage >= VerifyStage::Counted && !failed) {
    // Fills the bar whatever the last count was: with 500 records and 480 reported checked, it
    // still ends at 500.
    view_.ProgressBarChecking.position = records;
    view_.DiscCountColour = p.discrepancies != 0 ? DisplayColour::Red : DisplayColour::Blue;
  }
  if (p.stage == VerifyStage::Done) {
    view_.DoneMessageShown = true;
    view_.OpenReportButtonEnabled = WindowCommands.openFileInNotepad != nullptr;
    done_ = true;
  }
  if (p.stage == VerifyStage::Done || failed) {
    view_.ExitButtonCaption = "Exit";
    running_ = false;
    cursor_.reset();
  }
  Changed();
  // Comes last, so the form already shows the ended run when the message appears.
  if (failed && !p.failure.empty()) ShowError(p.failure, "Corvexanth");
}

}  // namespace cvx
