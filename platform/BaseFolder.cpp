#include "platform/BaseFolder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace cvx {

std::string DefaultBaseFolder() {
  if (const char* home = std::getenv("CORVEXANTH_HOME"); home && *home) return home;
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/CORVEXANTH";
  return "CORVEXANTH";
}

std::string CurrentDirectory() {
  std::error_code error;
  auto path = std::filesystem::current_path(error);
  return error ? std::string() : path.string();
}

}  // namespace cvx
