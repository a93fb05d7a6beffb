// Reading the adapter simulator's log as a test goes: one JSON object a line, picked by its event.
#pragma once

#include <fstream>
#include <string>
#include <vector>

namespace cvx::testing {

// The log's lines of one event ("command", "playback", ...), in order, as far as written so far.
inline std::vector<std::string> SimLines(const std::string& log, const std::string& event) {
  std::vector<std::string> lines;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.find("\"event\": \"" + event + "\"") != std::string::npos) lines.push_back(line);
  }
  return lines;
}

}  // namespace cvx::testing
