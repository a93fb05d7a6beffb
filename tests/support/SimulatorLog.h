// Reading the adapter simulator's log as a test goes: one JSON object a line, picked by its event and
// by what it holds, never by where it stands (keep-alives and status lines come in between at any time).
#pragma once

#include <fstream>
#include <string>
#include <vector>

namespace cvx::testing {

// The log's lines of one event ("command", "playback", ...) that hold every piece given, in order, as far
// as written so far.
inline std::vector<std::string> SimLines(const std::string& log, const std::string& event,
                                         const std::vector<std::string>& holding = {}) {
  std::vector<std::string> lines;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.find("\"event\": \"" + event + "\"") == std::string::npos) continue;
    bool holdsAll = true;
    for (const std::string& piece : holding) holdsAll = holdsAll && line.find(piece) != std::string::npos;
    if (holdsAll) lines.push_back(line);
  }
  return lines;
}

}  // namespace cvx::testing
