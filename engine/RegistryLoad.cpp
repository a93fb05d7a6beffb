#include "engine/RegistryLoad.h"

#include <chrono>
#include <string>

#include "engine/EscapeRegistry.h"
#include "engine/LastSettings.h"
#include "engine/PddDecoder.h"
#include "engine/RunControl.h"
#include "platform/ByteRecord.h"
#include "platform/Dialogs.h"
#include "platform/NamedMutex.h"

namespace cvx {

std::string RegistryRefusalText(std::int32_t code, bool playback) {
  switch (code) {
    case kRegistryBadMarker:
      return playback ? "Escape Registry is missing proper Endian Marker"
                      : "Escape Registry is Missing proper Endian Marker";
    case kRegistryTooBig:
      return playback ? "Escape Registry is too big for this application"
                      : "Escape Registry is Too Big for this Application";
    case kRegistryNoTerminator: return "Escape Registry Table Terminator is missing or in wrong location";
    default: return "Escape Registry tables are invalid";
  }
}

bool LoadEscapeRegistry() {
  using namespace std::chrono_literals;
  RunControl.AcquisitionReady = false;
  const bool playback = LastSettings.AcquisitionMode == kModeAscbDPlayback;
  // The recorded image was read by the recording's open; a failed file load before it must not refuse it.
  if (!playback || !LastSettings.UseRecordedRegistry) {
    RunControl.RegistryLoadResult =
        ReadRegistryFile(*PddReceive.staging, std::string(FixedText(LastSettings.EscapeRegistryPath)));
    if (RunControl.RegistryLoadResult == kReadRegistryRefused) return false;
  }
  std::int32_t result;
  {
    MutexLock lock("MappedParametersMutex", 5000ms);
    if (!lock) return false;
    result = InitializePdd();
  }
  if (result >= 0) {
    RunControl.AcquisitionReady = true;
    return true;
  }
  AppDialogs().MessageBox(RegistryRefusalText(result, playback), "Corvexanth ASCB", DialogButtons::Ok,
                          playback ? DialogIcon::Error : DialogIcon::None);
  return false;
}

}  // namespace cvx
