// The two time stamps used in generated file names.
#pragma once

#include <ctime>
#include <string>

namespace cvx {

// UTC month, day, hour and minute as "%02d_%02d_%02d_%02d" (12_14_13_55).
std::string MakeTimeStampName();
std::string MakeTimeStampNameAt(std::time_t seconds);
// The local asctime text with every ':' and blank made '_' (Mon_Dec_14_13_55_50_2026; a day below 10
// gives two underscores after the month).
std::string MakeCTimeStampName();
std::string MakeCTimeStampNameAt(std::time_t seconds);

}  // namespace cvx
