#include "bench/support/ScaledEscapeDatabase.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>

namespace cvx::bench {

bool MakeEscapeDatabase(const std::string& path, const std::string& descriptionJson) {
  const std::string description = path + ".json";
  if (std::FILE* file = std::fopen(description.c_str(), "w")) {
    std::fputs(descriptionJson.c_str(), file);
    std::fclose(file);
  } else {
    return false;
  }
  const std::string script = std::string(CORVEXANTH_SOURCE_DIR) + "/tests/fixtures/escape_db.py";
  char python[] = "/usr/bin/python3";
  char* argv[] = {python, const_cast<char*>(script.c_str()), const_cast<char*>(path.c_str()),
                  const_cast<char*>(description.c_str()), nullptr};
  pid_t pid = 0;
  int status = 0;
  return posix_spawn(&pid, python, nullptr, nullptr, argv, environ) == 0 && waitpid(pid, &status, 0) == pid &&
         WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool MakeScaledEscapeDatabase(const std::string& path) {
  return MakeEscapeDatabase(path, "{\"base\": \"scaled\", \"scale\": [40, 25, 30, 10]}\n");
}

}  // namespace cvx::bench
