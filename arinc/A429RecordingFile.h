// ARINC-429 recordings as the adapters write them onto their media: 12-byte records in numbered
// segments (".01", ".02", ...), read one segment after the other in large blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace cvx {

// One received word, all fields little-endian.
struct A429RecordingRecord {
  std::uint32_t seconds;                // since 1970-01-01 00:00:00 UTC
  std::uint32_t channelAndNanoseconds;  // bits 31-30 the receive channel, bits 29-0 ns within the second
  std::uint32_t word;                   // the ARINC-429 word, label in bits 0-7
};
static_assert(sizeof(A429RecordingRecord) == 12);
static_assert(offsetof(A429RecordingRecord, seconds) == 0);
static_assert(offsetof(A429RecordingRecord, channelAndNanoseconds) == 4);
static_assert(offsetof(A429RecordingRecord, word) == 8);

inline int RecordChannel(const A429RecordingRecord& record) { return static_cast<int>(record.channelAndNanoseconds >> 30); }
inline std::uint32_t RecordNanoseconds(const A429RecordingRecord& record) {
  return record.channelAndNanoseconds & 0x3FFFFFFF;
}

// The segments of a recording from the first one named (its extension a number, see PathSegmentNumber):
// it and every following one that exists, the extension's number + 1 written with at least two digits,
// each with its size. Empty when the first is not a regular file that can be read.
struct RecordingSegment {
  std::string path;
  std::uint64_t size = 0;
};
std::vector<RecordingSegment> FindRecordingSegments(const std::string& firstPath);

// Reads the records of the segments in order. A segment that ends in part of a record has that part
// skipped, with a run-log line.
class A429RecordingReader {
 public:
  explicit A429RecordingReader(std::vector<RecordingSegment> segments);
  ~A429RecordingReader();
  A429RecordingReader(const A429RecordingReader&) = delete;
  A429RecordingReader& operator=(const A429RecordingReader&) = delete;

  enum class Status { Records, End, Error };
  // The next block of records (Records), the end of the last segment (End) or a segment that could not
  // be opened or read (Error, with the run-log line written). The block stays valid until the next call.
  Status NextBlock(std::span<const A429RecordingRecord>& block);

  std::uint64_t TotalBytes() const { return totalBytes_; }
  std::uint64_t BytesRead() const { return bytesRead_; }
  const std::vector<RecordingSegment>& Segments() const { return segments_; }

 private:
  bool OpenSegment(int& error);
  void CloseSegment();
  Status ReadFailed(const char* reason);

  std::vector<RecordingSegment> segments_;
  std::size_t next_ = 0;
  std::FILE* file_ = nullptr;
  std::vector<A429RecordingRecord> records_;
  std::uint64_t totalBytes_ = 0;
  std::uint64_t bytesRead_ = 0;
};

}  // namespace cvx
