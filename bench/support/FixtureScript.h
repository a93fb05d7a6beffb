// The benchmarks' way to run a fixture builder of the source tree (Python, standard library only).
#pragma once

#include <string>
#include <vector>

namespace cvx::bench {

// Runs the script (a path below the source tree) with these arguments; true when it exited with 0.
bool RunFixtureScript(const std::string& script, const std::vector<std::string>& arguments);

}  // namespace cvx::bench
