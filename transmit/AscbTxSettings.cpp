#include "transmit/AscbTxSettings.h"

#include <optional>

namespace cvx {

namespace {

constexpr const char* kProductKey = "";
constexpr const char* kTrue = "TRUE";

bool IsTrue(RegistryStore& store, const char* name) { return store.ReadString(kProductKey, name) == kTrue; }

void TakeUnlessEmpty(RegistryStore& store, const char* name, std::string& control) {
  const std::optional<std::string> text = store.ReadString(kProductKey, name);
  if (text && !text->empty()) control = *text;
}

}  // namespace

void LoadAscbTxSettings(RegistryStore& store, AscbTxControls& controls) {
  using namespace AscbTxSettings;
  if (!store.KeyExists(kProductKey)) return;
  for (std::size_t bus = 0; bus < 2; ++bus) {
    controls.registryPath[bus] = store.ReadString(kProductKey, kRegistryPath[bus]).value_or("");
    controls.configPath[bus] = store.ReadString(kProductKey, kConfigFilePath[bus]).value_or("");
    controls.txEnable[bus] = IsTrue(store, kTxEnable[bus]);
    TakeUnlessEmpty(store, kNicIds[bus], controls.nicIds[bus]);
  }
  controls.writeNicIds = IsTrue(store, kWriteNicIds);
  TakeUnlessEmpty(store, kTxPlaybackFile, controls.playbackFile);
  TakeUnlessEmpty(store, kIrigStartTime, controls.irigStart);
  const std::optional<std::string> mode = store.ReadString(kProductKey, kTxMode);
  if (mode == "Playback") controls.live = false;
  if (mode == "Live") controls.live = true;
}

void WriteAscbTxSetting(RegistryStore& store, const char* name, const std::string& value) {
  store.WriteString(kProductKey, name, value);
}

void WriteAscbTxStartSettings(RegistryStore& store, const AscbTxControls& controls) {
  using namespace AscbTxSettings;
  const auto flag = [](bool on) { return std::string(on ? kTrue : "FALSE"); };
  for (std::size_t bus = 0; bus < 2; ++bus) WriteAscbTxSetting(store, kNicIds[bus], controls.nicIds[bus]);
  WriteAscbTxSetting(store, kWriteNicIds, flag(controls.writeNicIds));
  for (std::size_t bus = 0; bus < 2; ++bus) WriteAscbTxSetting(store, kTxEnable[bus], flag(controls.txEnable[bus]));
}

}  // namespace cvx
