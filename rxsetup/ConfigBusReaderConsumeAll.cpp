// Gen Consume All of the receive set-up: the Consume-All registry of the selected configuration made on
// a worker thread while the dialog waits disabled, its bar fed by the run's steps, its boxes shown after.
#include "rxsetup/ConfigBusReaderCore.h"

namespace cvx {

const FileDialogRequest kRegSaveDialog{"Select Consume All ESCAPE Registry Filename to Save As", "", "",
                                       "ESCAPE Registry Files|*.le_reg|All Files|*", 1, ".le_reg"};

namespace {

// Where the second bus's messages lie in the frame record, and how far the other bus's are moved.
constexpr std::uint16_t kEascbBus2Base = 0x3000;
constexpr std::uint16_t kEascbDisplacement = 0x3000;
constexpr std::uint16_t kMaxBus2Base = 0x1800;
constexpr std::uint16_t kMaxDisplacement = 0x3C00;

}  // namespace

ConfigBusReaderCore::~ConfigBusReaderCore() {
  if (consumeAllLink_) consumeAllLink_->detached = true;
  consumeAll_.reset();
}

bool ConfigBusReaderCore::GenConsAllButtonEnabled() const {
  const int index = controls_.ConfigDBConfigIndex;
  return !controls_.consumeAllRunning && index >= 0 &&
         index < static_cast<int>(controls_.ConfigDBConfigComboBox.size()) && !listedDatabase_.empty() &&
         listedDatabase_ == controls_.ConfigDBFile;
}

void ConfigBusReaderCore::GenConsAllButtonClick() {
  if (!GenConsAllButtonEnabled()) return;
  const std::optional<std::string> chosen = ChooseFile(kRegSaveDialog, "", true);
  if (!chosen) return;
  const bool max = controls_.eASCBMAXCheckBox;
  ConsumeAllRequest request{listedDatabase_,
                            LastSettings.Configurations[controls_.ConfigDBConfigIndex].ConfigurationId, *chosen,
                            max ? kMaxBus2Base : kEascbBus2Base, max ? kMaxDisplacement : kEascbDisplacement};
  consumeAllLink_ = std::make_shared<ConsumeAllLink>();
  consumeAllLink_->position = [this](int position) { ShowConsumeAllProgress(position); };
  consumeAllLink_->ended = [this](int result) { ConsumeAllEnded(result); };
  consumeAll_ = std::make_unique<ConsumeAllThread>(std::move(request), consumeAllLink_);
  controls_.consumeAllRunning = true;
  ShowConsumeAllProgress(0);
  consumeAll_->Start();
}

void ConfigBusReaderCore::ShowConsumeAllProgress(int position) {
  controls_.ProgressBar1Visible = true;
  controls_.ProgressBar1Position = position;
  if (ShowConsumeAllRun) ShowConsumeAllRun();
}

void ConfigBusReaderCore::ConsumeAllEnded(int result) {
  const std::unique_ptr<ConsumeAllThread> run = std::move(consumeAll_);
  consumeAllLink_.reset();
  run->WaitFor();
  controls_.consumeAllRunning = false;
  if (ShowConsumeAllRun) ShowConsumeAllRun();
  run->Generator().ShowMessages();
  if (result == 0) {
    AppDialogs().MessageBox("Consume All Registry Generation Complete.", "", DialogButtons::Ok,
                            DialogIcon::Information);
  }
  controls_.ProgressBar1Visible = false;
  controls_.ProgressBar1Position = 0;
  if (ShowConsumeAllRun) ShowConsumeAllRun();
}

}  // namespace cvx
