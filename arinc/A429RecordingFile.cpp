#include "arinc/A429RecordingFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/RunLog.h"
#include "engine/ascbd/AscbdFormat.h"
#include "platform/ByteRecord.h"
#include "platform/RegularFile.h"

namespace cvx {

namespace {

// Large blocks keep the reads few; the size is a whole number of records.
constexpr std::size_t kRecordsPerBlock = 65536;

std::uint64_t FileSize(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

}  // namespace

std::vector<RecordingSegment> FindRecordingSegments(const std::string& firstPath) {
  std::vector<RecordingSegment> segments;
  int openError = 0;
  const FileHandle first(OpenRegularFileStream(firstPath, openError));
  if (PathSegmentNumber(firstPath) < 0 || !first) return segments;
  segments.push_back({firstPath, FileSize(firstPath)});
  const std::string base = PathWithoutExtension(firstPath);
  std::error_code error;
  for (auto number = static_cast<std::uint32_t>(PathSegmentNumber(firstPath)) + 1;; ++number) {
    const std::string path = SegmentPath(base, number);
    if (!std::filesystem::exists(path, error) || std::filesystem::is_directory(path, error)) break;
    segments.push_back({path, FileSize(path)});
  }
  return segments;
}

A429RecordingReader::A429RecordingReader(std::vector<RecordingSegment> segments)
    : segments_(std::move(segments)), records_(kRecordsPerBlock) {
  for (const RecordingSegment& segment : segments_) totalBytes_ += segment.size;
}

A429RecordingReader::~A429RecordingReader() { CloseSegment(); }

bool A429RecordingReader::OpenSegment(int& error) {
  // A later segment that is a FIFO or a device stops the conversion here rather than hanging it.
  file_ = OpenRegularFileStream(segments_[next_].path, error);
  ++next_;
  return file_ != nullptr;
}

void A429RecordingReader::CloseSegment() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

A429RecordingReader::Status A429RecordingReader::ReadFailed(const char* reason) {
  RunLogWrite("\n%-25s ARINC-429 conversion stopped: reading %s failed: %s", LogTimeNow().text,
              segments_[next_ - 1].path.c_str(), reason);
  CloseSegment();
  return Status::Error;
}

A429RecordingReader::Status A429RecordingReader::NextBlock(std::span<const A429RecordingRecord>& block) {
  block = {};
  for (;;) {
    if (file_ == nullptr) {
      if (next_ == segments_.size()) return Status::End;
      if (int error = 0; !OpenSegment(error)) return ReadFailed(OpenErrorText(error).c_str());
    }
    // The records are little-endian raw copies, as the machine holds them (ByteRecord.h): they are read
    // in place, and any bit pattern of their fields is a record.
    const std::size_t blockBytes = records_.size() * sizeof(A429RecordingRecord);
    const std::size_t count = std::fread(records_.data(), 1, blockBytes, file_);
    if (std::ferror(file_)) return ReadFailed(std::strerror(errno != 0 ? errno : EIO));
    bytesRead_ += count;
    const std::size_t whole = count / sizeof(A429RecordingRecord);
    if (count < blockBytes) {
      // A short read without an error is the segment's end.
      if (const std::size_t partial = count % sizeof(A429RecordingRecord); partial != 0) {
        RunLogWrite("\n%-25s ARINC-429 conversion: %s ends in a partial record of %zu bytes, skipped",
                    LogTimeNow().text, segments_[next_ - 1].path.c_str(), partial);
      }
      CloseSegment();
    }
    if (whole == 0) continue;
    block = std::span<const A429RecordingRecord>(records_.data(), whole);
    return Status::Records;
  }
}

}  // namespace cvx
