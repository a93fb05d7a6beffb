// The benchmarks' large ESCAPE configuration database: configuration 1 of 40 functions x 25 applications
// x 30 groups x 10 parameters (300,000), written by tests/fixtures/escape_db.py.
#pragma once

#include <string>

namespace cvx::bench {

// Writes it at path (its description beside it, path + ".json"); false when the builder failed.
bool MakeScaledEscapeDatabase(const std::string& path);

}  // namespace cvx::bench
