// Opening the files that settings and operators name. For reading only regular files are opened, as a
// FIFO or a device named instead would block the reader for ever or feed it without end; and a reader
// that takes a whole file gives the most it can hold, so that a larger file is refused before any byte of
// it is read. For appending, a regular file or a FIFO that a program reads; the open never waits for a
// reader that is not there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace cvx {

// The error of a path that names something other than a regular file (errno values are positive).
inline constexpr int kNotRegularFile = -1;
// The error of a regular file larger than its reader takes.
inline constexpr int kFileTooLarge = -2;
// The error of an append to a FIFO that no program has open for reading.
inline constexpr int kFifoWithoutReader = -3;
// For a reader that reads a fixed number of bytes whatever the file's size.
inline constexpr std::uint64_t kAnyFileSize = UINT64_MAX;

// A read-only descriptor of the regular file at path, or -1 with error set: errno, kNotRegularFile, or
// kFileTooLarge when it holds more than maxBytes. The open never waits, whatever the path names.
int OpenRegularFile(const std::string& path, int& error, std::uint64_t maxBytes = kAnyFileSize);
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
// A stdio stream closed when it goes.
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// The same as a binary stdio stream, or nullptr.
std::FILE* OpenRegularFileStream(const std::string& path, int& error, std::uint64_t maxBytes = kAnyFileSize);

// The whole regular file at path when it holds at most maxBytes; false with error set as for the open
// (and kFileTooLarge for a file that grew past maxBytes while it was read), bytes then empty.
bool ReadRegularFile(const std::string& path, std::uint64_t maxBytes, std::vector<std::uint8_t>& bytes, int& error);

// An append-only binary stream of the file at path, made (mode 0666 less the umask) when missing: a
// regular file, or a FIFO that a program reads. Otherwise nullptr with error set: kFifoWithoutReader,
// kNotRegularFile for a device or a folder, or another errno. The open never waits.
std::FILE* OpenAppendStream(const std::string& path, int& error);

// Where an output opened by OpenOutputStream starts: after what the file holds, or in a regular file
// emptied first, as a new output replaces the old one (a FIFO has nothing to empty).
enum class OutputStart { AtTheEnd, Emptied };
// OpenAppendStream, and with OutputStart::Emptied a regular file's old bytes dropped once it is open.
std::FILE* OpenOutputStream(const std::string& path, OutputStart start, int& error);

// Appends the bytes to the file as OpenAppendStream opens it, all of them or an error: 0 when written.
int AppendWholeFile(const std::string& path, const void* data, std::size_t size);

// What an error of these says: "not a regular file", "larger than 16 MiB" (the maxBytes the reader gave),
// "a FIFO that no program reads", or the system's text of the errno.
std::string OpenErrorText(int error, std::uint64_t maxBytes = kAnyFileSize);

// A size as a reader's limit is told: "2 GiB", "16 MiB", "40 KiB", or "40,964 bytes" when it is none.
std::string ByteCountText(std::uint64_t bytes);

// A count as a limit is told: "33,554,432".
std::string GroupedDigits(std::uint64_t value);

}  // namespace cvx
