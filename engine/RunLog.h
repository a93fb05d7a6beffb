// The run log: a plain-text journal that every thread appends to, one whole line per write.
#pragma once

#include <ctime>

namespace cvx {

// Writes the local time as the 24 characters of the asctime layout without its line break
// ("Mon Dec 14 13:55:50 2026"), with English names whatever the locale; returns 24.
// The buffer holds at least 25 bytes.
int FormatLogTime(std::time_t seconds, char* buffer);

struct LogTimeText {
  char text[32];
};
// The current time as FormatLogTime writes it.
LogTimeText LogTimeNow();

// Appends one formatted line to the run log. By the log's layout the format begins with its line
// breaks and "%-25s", whose argument is the time text: RunLogWrite("\n%-25s MON BIND Successful",
// LogTimeNow().text). The file is opened and closed for every line, so no handle is held and lines of
// different threads never interleave; when the log cannot be opened the line is dropped.
void RunLogWrite(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace cvx
