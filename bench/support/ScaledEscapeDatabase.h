// The benchmarks' ESCAPE configuration databases, written by tests/fixtures/escape_db.py from a
// description: the large one is configuration 1 of 40 functions x 25 applications x 30 groups x 10
// parameters (300,000).
#pragma once

#include <string>

namespace cvx::bench {

// Writes the database the JSON description names at path (the description beside it, path + ".json");
// false when the builder failed.
bool MakeEscapeDatabase(const std::string& path, const std::string& descriptionJson);
bool MakeScaledEscapeDatabase(const std::string& path);

}  // namespace cvx::bench
