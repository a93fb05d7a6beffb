// The ARINC-717 receiver: flight-data-recorder sub-frames from one adapter over UDP, recognised by their
// sync words, and the FDR spreadsheet's parameters extracted from their words and bit ranges.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Socketclass.h"
#include "engine/channels/ChannelMapPeers.h"
#include "platform/WorkerThread.h"

namespace cvx {

// One sub-frame as the adapter sends it: a header nobody reads, then the words, word 1 the sync word.
#pragma pack(push, 1)
struct A717Datagram {
  std::uint8_t Header[16];
  std::uint16_t Words[8192];
};
#pragma pack(pop)
static_assert(sizeof(A717Datagram) == 16400);
static_assert(offsetof(A717Datagram, Words) == 16);

inline constexpr std::size_t kA717HeaderBytes = offsetof(A717Datagram, Words);
inline constexpr std::uint16_t kA717MaxWords = 8192;
inline constexpr int kA717SubFrames = 4;
inline constexpr int kA717Slices = 32;
// The sync words of sub-frames 1 to 4 (octal 1107, 2670, 5107, 6670).
inline constexpr std::array<std::uint16_t, kA717SubFrames> kA717SyncWords = {0x247, 0x5B8, 0xA47, 0xDB8};
inline constexpr std::chrono::milliseconds kA717PassPeriod{31};

// The receiver's own data-type codes, apart from the channel map's (ChannelDecode.h).
enum class A717DataType : std::uint8_t {
  Float = 1,
  Binary = 2,
  Int = 3,
  Uint = 5,
  Other = 7,
  Bitfield = 8,
  Smag = 9,
  Bcd = 10,
};
// The code of a spreadsheet's type text, compared in lower case; Other for a text that is not known.
A717DataType A717DataTypeOf(std::string_view text);

// One distinct parameter of the spreadsheet, identified by (name, application, group). The receive thread
// alone writes it while running; the atomics are what other threads read.
struct A717Parameter {
  std::uint32_t raw = 0;  // the accumulator the pieces are written into
  std::atomic<std::uint32_t> latchedRaw{0};
  std::atomic<double> value{0.0};
  A717DataType dataType = A717DataType::Other;
  std::uint8_t totalBits = 0;
  double resolution = 0.0;
  std::atomic<std::uint32_t> receptionCount{0};
  std::string name, application, group, dataTypeText, units;
};

// One piece of a parameter: bits start..stop of a word, written to bits destStart..destStop of the
// parameter's raw value (all 1-based, bit 1 the least significant).
struct A717WordSlice {
  std::uint8_t startBit = 0;
  std::uint8_t stopBit = 0;
  std::uint8_t destStart = 0;
  std::uint8_t destStop = 0;
  std::uint16_t word = 0;
  std::uint8_t split = 0;  // not 0: more pieces of the parameter follow in later words
  std::int32_t parameter = -1;
};

// A spreadsheet row as the receiver takes it.
struct A717ParameterPiece {
  std::string_view name, application, group, units, dataType;
  double resolution = 1.0;
  std::int32_t word = 0;
  bool split = false;
  std::int32_t startBit = 0;
  std::int32_t stopBit = 0;
  std::int32_t subFrame = 0;  // 1..4, or 0 for every sub-frame
};

class ARINC717Class final : public WorkerThread, public Arinc717Receiver {
 public:
  // Words per sub-frame other than 64, 128, ..., 8192 become 0: then no row can be added. Not started.
  explicit ARINC717Class(std::uint32_t wordsPerSubFrame);
  ~ARINC717Class() override;

  // Before Start: a non-blocking UDP socket bound to the port on every local address, taking datagrams
  // from the adapter's dotted address only. 0, or -1 when any step fails.
  int OpenSocket(std::uint16_t port, const std::string& adapterAddress);

  // Before Start: one piece of a parameter. -1 (nothing changed) when the word is 0 or past the words per
  // sub-frame, the bits are not 1 <= start <= stop <= 16, the sub-frame is not 0..4, the joined pieces
  // would pass 32 bits, or the piece would make a parameter past the value table's slots.
  int AddParameter(const A717ParameterPiece& piece);

  const A717Parameter* FindParameterRecord(std::string_view name, std::string_view application,
                                           std::string_view group) const;
  // The parameter's 0-based index, or -1.
  std::int32_t FindParameter(std::string_view name, std::string_view application, std::string_view group) const;
  std::int32_t FindParameterIndex(std::string_view parameter, std::string_view application,
                                  std::string_view group) override {
    return FindParameter(parameter, application, group);
  }
  // The parameter of a 0-based index, or nullptr past the parameters.
  const A717Parameter* ParameterAt(std::int32_t index) const;
  std::int32_t ParameterCount() const { return static_cast<std::int32_t>(parameters_.size()); }

  // The value text of a parameter cut to size - 2 characters, and its reception count when asked;
  // -1 when there is no such parameter. Any thread.
  int FormatParameterValue(char* text, std::size_t size, std::uint32_t* count, std::int32_t index) const;

  std::uint16_t WordsPerSubFrame() const { return wordsPerSubFrame_; }
  std::uint32_t SubFrameCount() const { return subFrameCount_.load(std::memory_order_relaxed); }
  std::uint16_t LastSyncWord() const { return lastSyncWord_.load(std::memory_order_relaxed); }
  // Datagrams dropped: from another sender, or shorter than a sub-frame.
  std::uint32_t ForeignDatagrams() const { return foreignDatagrams_.load(std::memory_order_relaxed); }
  std::uint32_t ShortDatagrams() const { return shortDatagrams_.load(std::memory_order_relaxed); }

  // Before Start; tests run the extraction faster than a slice every 31 ms.
  void SetPassPeriod(std::chrono::milliseconds period) { passPeriod_ = period; }
  // One pass of the receive loop: every waiting datagram taken, then the next slice. Called by the thread,
  // or by a test on a receiver that is not started.
  void Pass();
  // A datagram from the adapter: when it holds a whole sub-frame, the previous sub-frame's remaining
  // slices are processed and it becomes the current one; false (counted) when it is too short.
  bool AcceptDatagram(std::span<const std::uint8_t> datagram);

 protected:
  void Execute() override;

 private:
  using SliceList = std::vector<A717WordSlice>;

  void ReceiveWaiting();
  void ProcessSlice(int slice);
  void ScaleParameter(A717Parameter& parameter) const;
  void Publish(std::int32_t index) const;
  SliceList& SlicesOf(int subFrame, std::uint16_t word);
  // The split pieces of a parameter in a sub-frame that a piece at the word continues.
  std::vector<A717WordSlice*> SplitChain(int subFrame, std::int32_t word, std::int32_t parameter);
  // The highest destination bit of the chain: the bits the pieces joined so far take.
  static int ChainTop(const std::vector<A717WordSlice*>& chain);
  // Raises the chain's destination bits by the new piece's width, so that earlier words land above it.
  static void ExtendSplitWord(const std::vector<A717WordSlice*>& chain, std::uint8_t width);
  static std::string ParameterKey(std::string_view name, std::string_view application, std::string_view group);

  std::uint16_t wordsPerSubFrame_ = 0;
  std::uint16_t sliceSize_ = 0;
  std::chrono::milliseconds passPeriod_ = kA717PassPeriod;

  std::array<std::array<SliceList, kA717Slices>, kA717SubFrames> slices_;
  std::deque<A717Parameter> parameters_;
  std::map<std::string, std::int32_t, std::less<>> parameterIndex_;

  std::unique_ptr<SocketClass> socket_;
  std::uint32_t adapterAddress_ = 0;  // host order
  // A datagram is read whole, at most its first 16,400 bytes used.
  std::vector<std::uint8_t> receiveBuffer_;
  A717Datagram current_{};
  int slicePosition_ = kA717Slices;  // kA717Slices: no slice pending

  std::atomic<std::uint32_t> subFrameCount_{0};
  std::atomic<std::uint16_t> lastSyncWord_{0};
  std::atomic<std::uint32_t> foreignDatagrams_{0};
  std::atomic<std::uint32_t> shortDatagrams_{0};
};

}  // namespace cvx
