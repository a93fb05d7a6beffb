// The load of the ESCAPE registry into the receive decoder when reception or playback is set up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace cvx {

// The text a registry refused with a CheckRegistryImage code is reported with; playback words two of them
// as it always has, live reception with its own capitals.
std::string RegistryRefusalText(std::int32_t code, bool playback);

// A registry the decoder would not take, as its box reports it.
struct RegistryRefusal {
  std::string text;
  bool playback = false;  // the box has the error icon in playback, none in live reception
};
void ShowRegistryRefusal(const RegistryRefusal& refusal);

// The load's two halves, for a caller that replaces more under one lock. First the image is staged: in
// ASCB-D playback with UseRecordedRegistry the one the recording's open read is kept, otherwise the file
// of EscapeRegistryPath is read; false when the file is refused. Then, with "MappedParametersMutex" held,
// the staged image is validated whole and taken by the decoder, which sets AcquisitionReady; a registry
// that fails gives the refusal to show once the mutex is released, the decoder keeping what it had.
bool StageEscapeRegistry();
std::optional<RegistryRefusal> InstallStagedRegistry();

// Both halves under its own wait for the mutex, the refusal shown after it; AcquisitionReady is cleared
// first. True when the registry is in use.
bool LoadEscapeRegistry();

}  // namespace cvx
