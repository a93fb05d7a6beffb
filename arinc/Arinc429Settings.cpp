#include "arinc/Arinc429Settings.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/FolderTree.h"
#include "engine/RunLog.h"
#include "platform/RegularFile.h"

namespace cvx {

A429SettingsState A429Settings;

namespace {

void CleanSpeed(std::int32_t& choice) {
  if (choice != 0 && choice != 1) choice = 0;
}

void CleanRate(double& ms, double fallback) {
  if (!IsValidA429Rate(ms)) ms = fallback;
}

// What a damaged or hand-edited file may hold that no window or command can use.
void CleanSettings(A429SettingsImage& image) {
  for (A429AdapterSettings& adapter : image.Adapters) {
    for (A429RxChannelSettings& rx : adapter.Rx) {
      CleanSpeed(rx.Speed);
      CleanRate(rx.PollRateMs, kDefaultPollRateMs);
    }
    for (A429TxChannelSettings& tx : adapter.Tx) {
      CleanSpeed(tx.Speed);
      CleanSpeed(tx.Parity);
      CleanRate(tx.MasterRateMs, kDefaultMasterRateMs);
    }
  }
}

}  // namespace

A429SettingsImage DefaultA429Settings() {
  A429SettingsImage image{};
  image.SelectedAdapter = 1;
  for (A429AdapterSettings& adapter : image.Adapters) {
    for (A429RxChannelSettings& rx : adapter.Rx) rx.PollRateMs = kDefaultPollRateMs;
    for (A429TxChannelSettings& tx : adapter.Tx) {
      tx.MasterRateMs = kDefaultMasterRateMs;
      tx.WordGapBits = kDefaultWordGapBits;
    }
  }
  return image;
}

bool IsValidA429Rate(double ms) { return std::isfinite(ms) && ms > 0.0 && ms <= kMaxRateMs; }

std::uint32_t A429RateMicroseconds(double ms) { return static_cast<std::uint32_t>(std::trunc(ms * 1000.0)); }

A429SettingsState::A429SettingsState() : image_(DefaultA429Settings()) {}

A429AdapterSettings A429SettingsState::Adapter(std::uint32_t id) const {
  if (id >= kA429SettingsAdapters) return DefaultA429Settings().Adapters[0];
  std::lock_guard guard(lock_);
  return image_.Adapters[id];
}

void A429SettingsState::StoreAdapter(std::uint32_t id, const A429AdapterSettings& settings) {
  if (id >= kA429SettingsAdapters) return;
  std::lock_guard guard(lock_);
  image_.Adapters[id] = settings;
}

std::uint32_t A429SettingsState::SelectedAdapter() const {
  std::lock_guard guard(lock_);
  return image_.SelectedAdapter;
}

void A429SettingsState::SelectAdapter(std::uint32_t id) {
  std::lock_guard guard(lock_);
  image_.SelectedAdapter = id;
}

double A429SettingsState::TxMasterRate(std::uint32_t id, std::uint32_t txChannel) const {
  if (id >= kA429SettingsAdapters || txChannel >= kA429TxChannels) return 0.0;
  std::lock_guard guard(lock_);
  return image_.Adapters[id].Tx[txChannel].MasterRateMs;
}

void A429SettingsState::SetDefaultSettings() {
  const A429SettingsImage defaults = DefaultA429Settings();
  std::lock_guard guard(lock_);
  image_ = defaults;
}

A429SettingsRead A429SettingsState::Load(const std::string& path) {
  int error = 0;
  const FileHandle file(OpenRegularFileStream(path, error));
  if (!file && error == ENOENT) {
    SetDefaultSettings();
    const FileResult written = Save(path);
    if (written) return A429SettingsRead::Defaulted;
    RunLogWrite("\n%-25s ARINC-429 settings file %s cannot be written: %s", LogTimeNow().text, path.c_str(),
                OpenErrorText(written.error).c_str());
    return A429SettingsRead::DefaultedUnsaved;
  }
  if (!file) {
    RunLogWrite("\n%-25s ARINC-429 settings file %s cannot be read: %s", LogTimeNow().text, path.c_str(),
                OpenErrorText(error).c_str());
    return A429SettingsRead::Unreadable;
  }
  // One byte more than the file is asked for, so that a longer file is told from a whole one.
  std::vector<std::uint8_t> bytes(kA429SettingsFileBytes + 1);
  const std::size_t n = std::fread(bytes.data(), 1, bytes.size(), file.get());
  if (std::ferror(file.get()) != 0) {
    RunLogWrite("\n%-25s ARINC-429 settings file %s cannot be read", LogTimeNow().text, path.c_str());
    return A429SettingsRead::Unreadable;
  }
  if (n != kA429SettingsFileBytes) {
    RunLogWrite("\n%-25s ARINC-429 settings file %s is not %zu bytes long: not read, the settings kept",
                LogTimeNow().text, path.c_str(), kA429SettingsFileBytes);
    return A429SettingsRead::WrongSize;
  }
  A429SettingsImage read{};
  std::memcpy(&read.SelectedAdapter, bytes.data(), 4);
  std::memcpy(read.Adapters, bytes.data() + 4, sizeof read.Adapters);
  CleanSettings(read);
  std::lock_guard guard(lock_);
  image_ = read;
  return A429SettingsRead::Read;
}

FileResult A429SettingsState::Save(const std::string& path) const {
  std::vector<std::uint8_t> bytes(kA429SettingsFileBytes);
  {
    std::lock_guard guard(lock_);
    std::memcpy(bytes.data(), &image_.SelectedAdapter, 4);
    std::memcpy(bytes.data() + 4, image_.Adapters, sizeof image_.Adapters);
  }
  return WriteFileAtomically(path, bytes.data(), bytes.size());
}

void A429SettingsState::ClearSlotCounters() {
  std::lock_guard guard(lock_);
  for (auto& channel : slotCounters_) channel.fill(0);
}

std::optional<std::uint32_t> A429SettingsState::TakeSlot(std::uint8_t id, std::uint32_t txChannel) {
  if (txChannel >= kA429TxChannels) return std::nullopt;
  std::lock_guard guard(lock_);
  std::uint32_t& next = slotCounters_[txChannel][id];
  if (next >= kA429SlotsPerChannel) return std::nullopt;
  return next++;
}

void A429SettingsState::RestartSlots(std::uint8_t id, std::uint32_t txChannel) {
  if (txChannel >= kA429TxChannels) return;
  std::lock_guard guard(lock_);
  slotCounters_[txChannel][id] = 0;
}

void Initialize_ARINC429_settings() {
  RunLogWrite("\n%-25s ARINC-429 Init Started", LogTimeNow().text);
  A429Settings.ClearSlotCounters();
  const A429SettingsRead read = A429Settings.Load(Paths.a429SettingsFile);
  if (read == A429SettingsRead::Defaulted || read == A429SettingsRead::DefaultedUnsaved) {
    RunLogWrite("\n%-25s ARINC-429 Init Had to Default, no settings file!", LogTimeNow().text);
  }
  // A file just written with the defaults holds what is in memory: it reads back as it was written.
  if (read == A429SettingsRead::Read || read == A429SettingsRead::Defaulted) {
    RunLogWrite("\n%-25s ARINC-429 Last Settings Read", LogTimeNow().text);
  }
}

}  // namespace cvx
