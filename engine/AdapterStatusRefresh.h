// What the adapter status refresh reads of the selected adapter's status record: its ASCB version, and
// from it SelectedAdapterAscbKind, which the Record action checks against the running reader.
#pragma once

#include <cstdint>
#include <string>

#include "engine/AdapterTables.h"

namespace cvx {

inline constexpr std::int32_t kAscbKindNone = 0;
inline constexpr std::int32_t kAscbKindD = 1;
inline constexpr std::int32_t kAscbKindAbc = 2;

// "eASCB-MAX", "eASCB", "ASCB-ABC" or "ASCB-D" for a connected adapter; empty when it is not connected.
std::string AscbVersionText(const AdapterStatusRecord& status, bool connected);
// kAscbKindD for the ASCB-D family, kAscbKindAbc for ASCB-A/B/C, kAscbKindNone when not connected.
std::int32_t AscbKindOf(const AdapterStatusRecord& status, bool connected);

// The refresh's part for run control: SelectedAdapterAscbKind from the selected adapter's entry.
void RefreshSelectedAdapterAscbKind();

}  // namespace cvx
