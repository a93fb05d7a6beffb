// An output file of the ARINC-429 conversion: lines written through one large buffer, each ended with
// CR LF on disk, and the count of what the segment holds as the segment limit counts it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "arinc/A429ConversionCsv.h"

namespace cvx {

class A429CsvOutput {
 public:
  A429CsvOutput();
  ~A429CsvOutput();
  A429CsvOutput(const A429CsvOutput&) = delete;
  A429CsvOutput& operator=(const A429CsvOutput&) = delete;

  // Closes what is open (unchecked), then creates the file, or appends to it when it exists and append
  // is set. False when it cannot be opened; errno tells why.
  bool Open(const std::string& path, bool append);
  // Flushes and closes; false when a write or the close failed. Closing nothing succeeds.
  bool Close();
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }

  // What the file holds: its size when it was appended to, plus every line with its break counted as one
  // character, as the text written before line ends become CR LF.
  std::uint64_t Count() const { return count_; }

  // Room for one line of up to kA429LineMax characters; the line is written by EndLine(end).
  char* Line() { return buffer_.data() + used_; }
  // False when a write failed; the file is then closed and errno tells why.
  bool EndLine(char* end) {
    const auto length = static_cast<std::size_t>(end - Line());
    std::memcpy(end, "\r\n", 2);
    used_ += length + 2;
    count_ += length + 1;
    return buffer_.size() - used_ >= kLineRoom || Flush();
  }
  bool WriteLine(std::string_view text);

 private:
  // A line, its CR LF.
  static constexpr std::size_t kLineRoom = kA429LineMax + 2;

  bool Flush();

  int fd_ = -1;
  std::string path_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  std::uint64_t count_ = 0;
};

}  // namespace cvx
