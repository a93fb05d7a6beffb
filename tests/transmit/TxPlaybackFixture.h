// What the transmit playback tests share: recording sets written by the independent writer of tools/fixtures
// with the frames an adapter must take of them (its "sent" reference), and a receiver that stands for the
// adapter's transmit-playback port.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/RemoteCommandPeers.h"
#include "tests/rxsetup/RecordingSets.h"
#include "tests/support/TempBaseFolder.h"

namespace cvx::testing {

using Bytes = std::vector<std::uint8_t>;

// A set written from the job's fields (without braces) with base folder/name, NIC data in a pattern and
// the reference at folder/name.sent; true when the writer succeeded.
inline bool WriteTxSet(const std::string& folder, const std::string& name, const std::string& fields) {
  const std::string base = folder + "/" + name;
  const std::string job = "{\"base\": \"" + base + "\", \"nic\": \"pattern\", \"sent\": \"" + base + ".sent\"" +
                          (fields.empty() ? "" : ", " + fields) + "}";
  return WriteRecordingSet(job, base + ".json");
}

// The reference frames of a set, frameBytes each.
inline std::vector<Bytes> SentFrames(const std::string& folder, const std::string& name, std::size_t frameBytes) {
  const Bytes all = ReadFileBytes(folder + "/" + name + ".sent");
  std::vector<Bytes> frames;
  for (std::size_t at = 0; at + frameBytes <= all.size(); at += frameBytes) {
    frames.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(at),
                        all.begin() + static_cast<std::ptrdiff_t>(at + frameBytes));
  }
  return frames;
}

// The frame number in word 0 of each frame, for messages that say which frames came.
inline std::vector<std::uint32_t> FrameNumbers(const std::vector<Bytes>& frames) {
  std::vector<std::uint32_t> numbers;
  for (const Bytes& frame : frames) {
    numbers.push_back(frame.size() < 4 ? 0 : frame[0] | frame[1] << 8 | frame[2] << 16 | std::uint32_t{frame[3]} << 24);
  }
  return numbers;
}

// A peer on address:port (port 0: a free one) that keeps every datagram from the moment it is made, read
// by a thread of its own so that none is lost while the test waits elsewhere.
class FrameReceiver {
 public:
  explicit FrameReceiver(const char* address = "127.0.0.1", std::uint16_t port = 0)
      : peer_(address, port), reader_([this] { Read(); }) {}
  ~FrameReceiver() {
    stop_ = true;
    reader_.join();
  }
  FrameReceiver(const FrameReceiver&) = delete;
  FrameReceiver& operator=(const FrameReceiver&) = delete;

  bool Bound() const { return peer_.Bound(); }
  std::uint16_t Port() const { return peer_.Port(); }
  std::vector<Bytes> Take() const {
    std::lock_guard lock(mutex_);
    return frames_;
  }

 private:
  void Read() {
    while (!stop_) {
      Bytes datagram = peer_.Receive();
      if (datagram.empty()) continue;
      std::lock_guard lock(mutex_);
      frames_.push_back(std::move(datagram));
    }
  }

  UdpPeer peer_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<Bytes> frames_;
  std::thread reader_;
};

}  // namespace cvx::testing
