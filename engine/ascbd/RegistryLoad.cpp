/*
 * Moves an ESCAPE registry image through two stages, staging and installation, and turns the
 * decoder's negative result codes into message text. Staging fills the shared receive buffer
 * without taking the mutex; installation hands that buffer to InitializePdd and needs the mutex
 * held. LoadEscapeRegistry runs both in order, and AcquisitionReady stays false unless
 * installation succeeds.
 */
#include "engine/ascbd/RegistryLoad.h"

#include <chrono>
#include <string>

#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "engine/ascbd/EscapeRegistry.h"
#include "engine/ascbd/PddDecoder.h"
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

void ShowRegistryRefusal(const RegistryRefusal& refusal) {
  AppDialogs().MessageBox(refusal.text, "Corvexanth ASCB", DialogButtons::Ok,
                          refusal.playback ? DialogIcon::Error : DialogIcon::None);
}

bool StageEscapeRegistry() {
  // The recorded image was read by the recording's open; a failed file load before it must not refuse it.
  if (LastSettings.AcquisitionMode == kModeAscbDPlayback && LastSettings.UseRecordedRegistry) return true;
  RunControl.RegistryLoadResult =
      ReadRegistryFile(*PddReceive.staging, std::string(FixedText(LastSettings.EscapeRegistryPath)));
  // Just this one result stops the load here; with any other, InitializePdd still decides whether
  // the image is usable.
  return RunControl.RegistryLoadResult != kReadRegistryRefused;
}

std::optional<RegistryRefusal> InstallStagedRegistry() {
  const std::int32_t result = InitializePdd();
  // A refusal leaves AcquisitionReady as it was, so a caller using the two halves directly must
  // clear it beforehand if it needs it false.
  if (result < 0) {
    const bool playback = LastSettings.AcquisitionMode == kModeAscbDPlayback;
    return RegistryRefusal{RegistryRefusalText(result, playback), playback};
  }
  RunControl.AcquisitionReady = true;
  return std::nullopt;
}

bool LoadEscapeRegistry() {
  using namespace std::chrono_literals;
  RunControl.AcquisitionReady = false;
  if (!StageEscapeRegistry()) return false;
  std::optional<RegistryRefusal> refusal;
  {
    // After five seconds without the mutex the load gives up with no message box, and the staged
    // image is not installed.
    MutexLock lock("MappedParametersMutex", 5000ms);
    if (!lock) return false;
    refusal = InstallStagedRegistry();
  }
  // The inner block has released the mutex by now, so an open message box does not hold up the
  // threads waiting for it.
  if (refusal) ShowRegistryRefusal(*refusal);
  return !refusal;
}

}  // namespace cvx
