// The load of the ESCAPE registry into the receive decoder when reception or playback is set up.
#pragma once

#include <cstdint>
#include <string>

namespace cvx {

// The text a registry refused with a CheckRegistryImage code is reported with; playback words two of them
// as it always has, live reception with its own capitals.
std::string RegistryRefusalText(std::int32_t code, bool playback);

// In ASCB-D playback with UseRecordedRegistry the image read from the recording is used; otherwise the
// file of EscapeRegistryPath is read. The image is validated whole and taken by the decoder under
// "MappedParametersMutex"; a registry that fails is refused with its message box (shown once the mutex is
// released) and the decoder keeps what it had. Sets AcquisitionReady; true when the registry is in use.
bool LoadEscapeRegistry();

}  // namespace cvx
