// Reading the adapter simulator's log as a test goes: one JSON object a line, picked by its event and
// by what it holds, never by where it stands (keep-alives and status lines come in between at any time).
#pragma once

#include <fstream>
#include <string>
#include <utility>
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

// The lines a log has gained since the last call, whole lines only: a test that polls a log the simulator
// keeps writing reads each line once, where reading it whole at every poll costs more the longer the test
// runs and, on a loaded machine, can fall behind the log for good.
class SimLogTail {
 public:
  explicit SimLogTail(std::string log) : log_(std::move(log)) {}

  std::vector<std::string> NewLines() {
    std::vector<std::string> lines;
    std::ifstream in(log_, std::ios::binary);
    if (!in.seekg(offset_)) return lines;
    for (std::string line; std::getline(in, line);) {
      // A line without its end is still being written: it is read again whole next time.
      if (in.eof()) break;
      offset_ += static_cast<std::streamoff>(line.size() + 1);
      lines.push_back(std::move(line));
    }
    return lines;
  }

 private:
  std::string log_;
  std::streamoff offset_ = 0;
};

// The keep-alives logged for one adapter. The program's command sender sends each after every command it
// had for that adapter, so a keep-alive logged after a step shows that the step's commands are all in the
// log by then.
inline std::size_t KeepAlivesLogged(const std::string& log, int adapter) {
  return SimLines(log, "command", {"\"adapter\": " + std::to_string(adapter) + ",", "\"name\": \"KeepAlive\""}).size();
}

}  // namespace cvx::testing
