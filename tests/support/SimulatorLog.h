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

// The keep-alives logged for one adapter. The program's command sender sends each after every command it
// had for that adapter, so a keep-alive logged after a step shows that the step's commands are all in the
// log by then.
inline std::size_t KeepAlivesLogged(const std::string& log, int adapter) {
  return SimLines(log, "command", {"\"adapter\": " + std::to_string(adapter) + ",", "\"name\": \"KeepAlive\""}).size();
}

}  // namespace cvx::testing
