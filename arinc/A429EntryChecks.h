// The checks the ARINC-429 add and interactive windows make of a typed entry, and their messages.
#pragma once

namespace cvx {

inline constexpr bool IsA429EntryRate(double ms) { return ms >= 1.0 && ms <= 1000.0; }
inline constexpr const char* kA429EntryRateMessage = "ARINC-429 Rate must be in range 1.0 .. 1000.0 MS, Please correct";
inline constexpr const char* kA429AdapterIdMessage = "Kestrel ID must be in range 1..254 Decimal, Please correct";

}  // namespace cvx
