// What the "Kestrel-10 Playback Control" window does, apart from its widgets: its entries kept under
// "Playback" in the settings store, the checks and the playback command of Start, Stop, the switch to
// live mode, the recordings its file box offers, and its help texts. Qt-free; user-interface thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/adapter/KEST10Cmd.h"
#include "platform/RegistryStore.h"

namespace cvx {

inline constexpr const char* kPlaybackKey = "Playback";
inline constexpr const char* kIrigStartDefault = "001:00:00:00";
inline constexpr const char* kInvalidIrigText = "Invalid IRIG time format.";
inline constexpr const char* kInvalidPlaybackFileText = "Invalid playback file specified.";

extern const char* const kPlaybackTypeHelpText;
extern const char* const kPlaybackFileHelpText;
extern const char* const kLiveModeHelpText;

enum class PlaybackType : int { RxRaw = 0, TxRaw = 1 };

// The window's entries as typed (UTF-8); the command carries the file name in Windows-1252.
struct PlaybackEntries {
  std::string irigTime = kIrigStartDefault;
  PlaybackType type = PlaybackType::RxRaw;
  std::string fileName;
};

// A missing key changes nothing; in an existing one a missing "IrigTime" keeps the edit's text, a missing
// "PlaybackName" empties the file box, and a "FileType" that is missing or not 0 or 1 gives 0.
void LoadPlaybackSettings(RegistryStore& store, PlaybackEntries& entries);
bool SavePlaybackSettings(RegistryStore& store, const PlaybackEntries& entries);

struct IrigStart {
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};
// "DDD:HH:MM:SS": four decimal numbers separated by ':' and nothing else, days 1 to 366, hours 0 to 23,
// minutes and seconds 0 to 59.
std::optional<IrigStart> ParseIrigStart(std::string_view text);

class PlaybackControlLogic {
 public:
  // The switch to live mode goes to this port of the adapter.
  explicit PlaybackControlLogic(std::uint16_t commandPort = kAdapterCommandPort) : commandPort_(commandPort) {}

  // The entries saved first, so a refused start still keeps what was typed; then the adapter, its
  // software and the entries checked, and the playback command armed. False after the box of a refusal.
  bool StartButtonClick(const PlaybackEntries& entries);
  // Arms the playback stop for the selected adapter.
  void StopButtonClick();
  void LiveModeButtonClick();
  // The numbered recordings on the selected adapter's media card for the file box's list, in listing
  // order; empty after the boxes of a refusal or failure, or the warning that there is none.
  std::vector<std::string> PlaybackFileDropDown();

 private:
  std::uint16_t commandPort_;
};

}  // namespace cvx
