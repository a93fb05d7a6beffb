// What the ASCB transmit configuration window's controls hold, and their per-user settings under the
// product key: one value a control, loaded when the window is made and written when its Part says.
#pragma once

#include <array>
#include <string>

#include "platform/RegistryStore.h"

namespace cvx {

inline constexpr const char* kNoIrigStartText = "001:00:00:00";
inline constexpr const char* kNoNicIdsText = "0x00000000";

struct AscbTxControls {
  bool live = true;  // LiveRadioButton checked, else PlaybackRadioButton
  std::string playbackFile;
  std::string irigStart = kNoIrigStartText;
  std::array<std::string, 2> registryPath;
  std::array<std::string, 2> configPath;
  std::array<bool, 2> txEnable{};
  std::array<std::string, 2> nicIds{kNoNicIdsText, kNoNicIdsText};
  bool writeNicIds = true;
};

// The value names, by bus where there are two.
namespace AscbTxSettings {
inline constexpr std::array<const char*, 2> kRegistryPath = {"Bus0TxRegistryPath", "Bus1TxRegistryPath"};
inline constexpr std::array<const char*, 2> kConfigFilePath = {"Bus0TxConfigFilePath", "Bus1TxConfigFilePath"};
inline constexpr std::array<const char*, 2> kTxEnable = {"Bus0TxEnable", "Bus1TxEnable"};
inline constexpr std::array<const char*, 2> kNicIds = {"Bus0NicIds", "Bus1NicIds"};
inline constexpr const char* kWriteNicIds = "WriteNicIds";
inline constexpr const char* kTxMode = "TxMode";
inline constexpr const char* kTxPlaybackFile = "TxPlaybackFile";
inline constexpr const char* kIrigStartTime = "IrigStartTime";
}  // namespace AscbTxSettings

// Only when the product key exists: the path edits take their values, each box is checked exactly when its
// value is "TRUE", the NIC ID, playback file and IRIG start texts take theirs when not empty, and TxMode
// "Playback" or "Live" checks its button. Otherwise the controls keep what they hold.
void LoadAscbTxSettings(RegistryStore& store, AscbTxControls& controls);
void WriteAscbTxSetting(RegistryStore& store, const char* name, const std::string& value);
// What Start writes before its checks: the NIC ID texts, WriteNicIds and both transmit enables.
void WriteAscbTxStartSettings(RegistryStore& store, const AscbTxControls& controls);

}  // namespace cvx
