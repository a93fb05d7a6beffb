#include "engine/TimeStamps.h"

#include <cstdio>

#include "engine/RunLog.h"

namespace cvx {

std::string MakeTimeStampNameAt(std::time_t seconds) {
  std::tm t{};
  gmtime_r(&seconds, &t);
  char text[64];
  std::snprintf(text, sizeof text, "%02d_%02d_%02d_%02d", t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min);
  return text;
}

std::string MakeTimeStampName() { return MakeTimeStampNameAt(std::time(nullptr)); }

std::string MakeCTimeStampNameAt(std::time_t seconds) {
  char text[32];
  FormatLogTime(seconds, text);
  std::string stamp(text);
  for (char& c : stamp) {
    if (c == ':' || c == ' ') c = '_';
  }
  return stamp;
}

std::string MakeCTimeStampName() { return MakeCTimeStampNameAt(std::time(nullptr)); }

}  // namespace cvx
