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
  // is set. A FIFO is written when a program reads it. False at once when it cannot be opened, for a
  // FIFO that none reads, a device or a folder too.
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
    std::memcpy(end, "\r\n", 2);
    return Took(end + 2, 1);
  }
  bool WriteLine(std::string_view text);
  // The lines from Line() to end, each with its CR LF, none begun past LastLineStart(), where a line still
  // has its room. False when a write failed, as for EndLine.
  bool Took(char* end, std::size_t lines) {
    const auto length = static_cast<std::size_t>(end - Line());
    used_ += length;
    count_ += length - lines;
    return used_ <= buffer_.size() - kLineRoom || Flush();
  }
  const char* LastLineStart() const { return buffer_.data() + buffer_.size() - kLineRoom; }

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

// Lines written straight into an output's buffer, one after the other, and handed to it together: a loop
// that writes them holds this in its registers, where the output's own position would be read back after
// every character written into its buffer.
class A429LineCursor {
 public:
  explicit A429LineCursor(A429CsvOutput& output)
      : output_(&output), start_(output.Line()), at_(start_), last_(output.LastLineStart()) {}

  // Room for one line of up to kA429LineMax characters, while HasRoom(); EndLine(end) ends it with CR LF.
  char* Line() const { return at_; }
  bool HasRoom() const { return at_ <= last_; }
  void EndLine(char* end) {
    std::memcpy(end, "\r\n", 2);
    at_ = end + 2;
    ++lines_;
  }
  // The output's count with these lines.
  std::uint64_t Count() const { return output_->Count() + static_cast<std::uint64_t>(at_ - start_) - lines_; }
  // Hands the lines to the output and goes on after them; false when a write failed, as for EndLine.
  bool Hand() {
    const bool written = output_->Took(at_, lines_);
    *this = A429LineCursor(*output_);
    return written;
  }

 private:
  A429CsvOutput* output_;
  char* start_;
  char* at_;
  const char* last_;
  std::size_t lines_ = 0;
};

}  // namespace cvx
