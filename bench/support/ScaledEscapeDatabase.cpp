#include "bench/support/ScaledEscapeDatabase.h"

#include <cstdio>

#include "bench/support/FixtureScript.h"

namespace cvx::bench {

bool MakeEscapeDatabase(const std::string& path, const std::string& descriptionJson) {
  const std::string description = path + ".json";
  if (std::FILE* file = std::fopen(description.c_str(), "w")) {
    std::fputs(descriptionJson.c_str(), file);
    std::fclose(file);
  } else {
    return false;
  }
  return RunFixtureScript("tests/fixtures/escape_db.py", {path, description});
}

bool MakeScaledEscapeDatabase(const std::string& path) {
  return MakeEscapeDatabase(path, "{\"base\": \"scaled\", \"scale\": [40, 25, 30, 10]}\n");
}

}  // namespace cvx::bench
