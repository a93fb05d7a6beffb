// What the fuzz targets share: a cursor that takes fields off the front of an input, dialogs that answer
// every box at once, a memory-backed folder for the files a target hands to a reader, the data files the
// build makes for the targets, and the check that stops a run when a reader breaks its promise.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/Dialogs.h"

namespace cvx::fuzz {

// A broken promise is a finding like a crash: libFuzzer keeps the input that led to it.
inline void Require(bool holds, const char* promise) {
  if (holds) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", promise);
  std::abort();
}

// Takes fields off the front of the input; a field the input does not reach reads as zeros.
class InputCursor {
 public:
  explicit InputCursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint32_t TakeWord() {
    std::uint32_t word = 0;
    const std::span<const std::uint8_t> taken = TakeBytes(sizeof(word));
    if (!taken.empty()) std::memcpy(&word, taken.data(), taken.size());
    return word;
  }
  std::uint8_t TakeByte() {
    const std::span<const std::uint8_t> taken = TakeBytes(1);
    return taken.empty() ? 0 : taken[0];
  }
  std::span<const std::uint8_t> TakeBytes(std::size_t count) {
    const std::span<const std::uint8_t> taken = bytes_.first(std::min(count, bytes_.size()));
    bytes_ = bytes_.subspan(taken.size());
    return taken;
  }
  std::span<const std::uint8_t> Rest() const { return bytes_; }

 private:
  std::span<const std::uint8_t> bytes_;
};

class SilentDialogs final : public Dialogs {
 public:
  DialogResult MessageBox(const std::string&, const std::string&, DialogButtons, DialogIcon) override {
    return DialogResult::Ok;
  }
  bool InputQuery(const std::string&, const std::string&, std::string&) override { return false; }
  std::optional<std::string> OpenFile(const FileDialogRequest&) override { return std::nullopt; }
  std::optional<std::string> SaveFile(const FileDialogRequest&) override { return std::nullopt; }
};

// Installs the silent dialogs once, for targets whose readers may show a box.
inline void SilenceDialogs() {
  static SilentDialogs dialogs;
  SetAppDialogs(&dialogs);
}

// A folder in memory (every file a reader gets is written once per input), removed again at the end. A
// target that crashes, or that libFuzzer ends without running destructors, leaves it behind, so
// scripts/fuzz gives each run a folder of its own in CORVEXANTH_FUZZ_SCRATCH and removes that afterwards.
class ScratchFolder {
 public:
  explicit ScratchFolder(const char* name) {
    const char* root = std::getenv("CORVEXANTH_FUZZ_SCRATCH");
    std::string pattern = std::string(root && *root ? root : "/dev/shm") + "/" + name + ".XXXXXX";
    path_ = ::mkdtemp(pattern.data());
    Require(!path_.empty(), "the scratch folder can be made");
  }
  ~ScratchFolder() { std::filesystem::remove_all(path_); }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Writes the bytes as the whole file at path, in pieces at the given offsets; what lies between pieces
// is a hole that reads as zeros and costs nothing in memory.
struct FilePiece {
  std::uint64_t offset = 0;
  std::span<const std::uint8_t> bytes;
};
inline void WriteScratchFile(const std::string& path, std::span<const FilePiece> pieces) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  Require(fd >= 0, "the scratch file can be created");
  std::uint64_t end = 0;
  for (const FilePiece& piece : pieces) {
    std::size_t done = 0;
    while (done < piece.bytes.size()) {
      const ssize_t n = ::pwrite(fd, piece.bytes.data() + done, piece.bytes.size() - done,
                                 static_cast<off_t>(piece.offset + done));
      Require(n > 0, "the scratch file can be written");
      done += static_cast<std::size_t>(n);
    }
    end = std::max<std::uint64_t>(end, piece.offset + piece.bytes.size());
  }
  Require(::ftruncate(fd, static_cast<off_t>(end)) == 0, "the scratch file can be sized");
  ::close(fd);
}
inline void WriteScratchFile(const std::string& path, std::span<const std::uint8_t> bytes) {
  const FilePiece whole{0, bytes};
  WriteScratchFile(path, std::span<const FilePiece>(&whole, 1));
}

// A file the build made for the targets (tests/fuzz/seeds/make_seeds.py data): its bytes, or the run
// stops, as a target without its data would fuzz nothing of use.
inline std::vector<std::uint8_t> ReadFuzzData(const std::string& name) {
  const std::string path = std::string(CORVEXANTH_FUZZ_DATA) + "/" + name;
  std::ifstream file(path, std::ios::binary);
  if (!file) std::fprintf(stderr, "fuzz data %s is missing; build the tree of the fuzz targets again\n", path.c_str());
  Require(static_cast<bool>(file), "the fuzz data can be read");
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace cvx::fuzz
