#include "engine/RunLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "engine/FolderTree.h"

namespace cvx {

namespace {
const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
}  // namespace

int FormatLogTime(std::time_t seconds, char* buffer) {
  std::tm t{};
  localtime_r(&seconds, &t);
  return std::snprintf(buffer, 25, "%.3s %.3s%3d %.2d:%.2d:%.2d %d", kWeekdays[t.tm_wday % 7],
                       kMonths[t.tm_mon % 12], t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, 1900 + t.tm_year);
}

LogTimeText LogTimeNow() {
  LogTimeText time{};
  FormatLogTime(std::time(nullptr), time.text);
  return time;
}

void RunLogWrite(const char* format, ...) {
  if (Paths.runLogFile.empty()) return;
  char small[512];
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  std::vector<char> large;
  const char* line = small;
  if (length >= static_cast<int>(sizeof small)) {
    large.resize(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(large.data(), large.size(), format, copy);
    line = large.data();
  }
  va_end(copy);
  if (length <= 0) return;
  // One write of the whole line to a file opened for append keeps lines of different threads whole.
  const int fd = ::open(Paths.runLogFile.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t written = ::write(fd, line, static_cast<std::size_t>(length));
  ::close(fd);
}

}  // namespace cvx
