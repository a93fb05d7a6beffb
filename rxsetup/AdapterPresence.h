// What the adapter windows check before they command the selected adapter: that there is one, that it
// still reports, and what its software can do.
#pragma once

#include <cstdint>

#include "engine/adapter/AdapterTables.h"

namespace cvx {

inline constexpr const char* kAdapterBoxCaption = "Corvexanth";
inline constexpr const char* kNoAdapterText = "No Kestrel-10s connected.";
inline constexpr const char* kAdapterNoLongerActiveText = "Selected Kestrel-10 no longer active.";
inline constexpr const char* kAdapterNoLongerConnectedText = "Selected Kestrel-10 no longer connected.";

// The capability byte's bits; the byte means something only from software level 6.
inline constexpr std::uint8_t kCapabilityRxRawPlayback = 0x01;
inline constexpr std::uint8_t kCapabilityPassiveFtp = 0x04;
inline constexpr std::uint8_t kCapabilityA717Recording = 0x08;
inline constexpr std::uint8_t kCapabilityTxRawPlayback = 0x10;
inline constexpr std::uint8_t kCapabilityMultiStream = 0x20;
// One bit for both: the software that sets its clock from the PC also switches back to live mode.
inline constexpr std::uint8_t kCapabilitySetTime = 0x80;
inline constexpr std::uint8_t kCapabilitySwitchToLive = 0x80;

// Byte 6: the media card is CompactFlash, as the media format and the recording listing take it.
inline constexpr std::uint8_t kMediaIsCompactFlash = 0x10;
// Byte 7: an ASCB-A/B/C adapter.
inline constexpr std::uint8_t kModeAbcAdapter = 0x08;

bool HasCapability(const AdapterStatusRecord& status, std::uint8_t capability);
bool MediaIsCompactFlash(const AdapterStatusRecord& status);

// The selected adapter, or 0 after an error box: "No Kestrel-10s connected." when none is selected, and,
// unless goneText is null, goneText when its liveness has run out. No command ever goes to id 0.
int AdapterForCommand(const char* goneText);

// An error box with the adapter windows' caption, and its information and warning boxes.
void ShowAdapterError(const char* text);
void ShowAdapterInformation(const char* text);
void ShowAdapterWarning(const char* text);
// A question box with Yes and No; true for Yes.
bool AskAdapterQuestion(const char* text);

}  // namespace cvx
