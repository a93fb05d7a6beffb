// Recording segment sets written for a test by the independent writer of tools/fixtures, from a JSON job
// (see tools/fixtures/recording_writer.py).
#pragma once

#include <string>

namespace cvx::testing {

// Writes the job next to its base and runs the writer; true when it succeeded.
bool WriteRecordingSet(const std::string& jobJson, const std::string& jobPath);

}  // namespace cvx::testing
