// What the adapter windows check before they command the selected adapter: that there is one, that it
// still reports, and what its software can do.
#pragma once

#include <cstdint>

#include "engine/AdapterTables.h"

namespace cvx {

inline constexpr const char* kAdapterBoxCaption = "Corvexanth";
inline constexpr const char* kNoAdapterText = "No Kestrel-10s connected.";
inline constexpr const char* kAdapterNoLongerActiveText = "Selected Kestrel-10 no longer active.";
inline constexpr const char* kAdapterNoLongerConnectedText = "Selected Kestrel-10 no longer connected.";

// The capability byte's bits; the byte means something only from software level 6.
inline constexpr std::uint8_t kCapabilityPassiveFtp = 0x04;
inline constexpr std::uint8_t kCapabilityA717Recording = 0x08;
inline constexpr std::uint8_t kCapabilityMultiStream = 0x20;
inline constexpr std::uint8_t kCapabilitySetTime = 0x80;

bool HasCapability(const AdapterStatusRecord& status, std::uint8_t capability);

// The selected adapter, or 0 after an error box: "No Kestrel-10s connected." when none is selected, and,
// unless goneText is null, goneText when its liveness has run out. No command ever goes to id 0.
int AdapterForCommand(const char* goneText);

// An error box with the adapter windows' caption.
void ShowAdapterError(const char* text);

}  // namespace cvx
