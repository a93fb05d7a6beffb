// The parameter transmitter: up to 8,192 channels, each a ramp between its minimum and maximum or a fixed
// word, sent every 12 ms as one parameter block per 256 channels to a destination's base port + block.
//
// Concurrency: the window adds the entries before the start and updates them while the thread runs; one
// lock keeps a tick and an update apart, so that no tick sees an entry half changed. The thread alone
// writes the blocks; the value words and the send count the window shows are atomics.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Socketclass.h"
#include "engine/ascbd/PddParameters.h"
#include "platform/WorkerThread.h"
#include "transmit/ParamTxBlock.h"

namespace cvx {

// The data-type code (kPddType*) of a type text, by the lower-cased text: "float", "binary", "integer",
// "text", "unsigned", "status", "bitfield"; every other text is Enum.
std::uint8_t ParamTxTypeCode(std::string_view typeText);

// Ticks a second the step is reckoned on: the change per second over 80, as the adapters count it,
// although a 12 ms period gives 83.3 ticks.
inline constexpr double kParamTxStepsPerSecond = 80.0;

// How the ticks treat a ramp, from its limits and step and from the entries after its own.
enum class ParamTxMotion : std::uint8_t {
  kHeld,        // at its minimum for good: its word is written with the statuses
  kBounded,     // between limits within 2^51 of zero, its word taken without saturating
  kUnbounded,   // any other moving ramp: its word saturates
  kOverridden,  // a later entry writes its channel, so its word never leaves
};

// A ramp-type entry's ramp, kept apart from the entries so that a tick walks only the ramps.
struct ParamTxRamp {
  double minimum = 0;
  double maximum = 0;
  double step = 0;
  double current = 0;
  std::uint16_t channel = 0;
  std::uint8_t typeCode = kPddTypeEnum;
  ParamTxMotion motion = ParamTxMotion::kHeld;
  bool rising = true;
};

inline constexpr std::uint32_t kParamTxNoRamp = 0xFFFFFFFF;

// One entry as added, in list order: what the statuses and fixed words are written from.
struct ParamTxEntry {
  std::uint32_t fixed = 0;
  std::uint32_t channel = 0;
  std::uint32_t ramp = kParamTxNoRamp;  // its ramp's index, for the ramp types
  std::uint8_t typeCode = kPddTypeEnum;
  std::uint8_t status = 0;
};

class ASCBParamTxThread final : public WorkerThread {
 public:
  // Created suspended: no socket, no entries, every block's header 1292, 0.
  ASCBParamTxThread();
  // Stops the thread when it runs.
  ~ASCBParamTxThread() override;

  // Makes the UDP socket and keeps the base port and the address, a dotted IPv4 text of at most 15
  // characters; -1 when the socket cannot be made or the text is not such an address.
  std::int32_t OpenDestination(std::uint16_t basePort, const std::string& address);
  // Before the start: appends an entry at the minimum, rising; its block joins those sent. -1 for a
  // channel past 8,191.
  std::int32_t AddParameter(std::uint32_t channel, std::string_view typeText, std::uint8_t status, std::uint32_t fixed,
                            double changePerSecond, double maximum, double minimum);
  // The first entry of the channel takes the values and starts its ramp again at the minimum; its type
  // stays. -1 when no entry has that channel.
  std::int32_t UpdateParameter(std::uint32_t channel, std::uint32_t fixed, std::uint8_t status, double changePerSecond,
                               double maximum, double minimum);
  // One tick of every entry, into the blocks. The statuses, the fixed words and the held ramps' words only
  // change with the entries, so they are written on the first tick after an entry is added or updated.
  void StepValues();
  // Each block in use to base + b, as one pass sends them after its tick.
  void SendBlocks();
  // The channel's value word as text by the type text: "%.3f" of the single for Float, "0x%08X" for
  // Binary, Text and Bitfield, "%u" for Unsigned, "%d" for the others. -1 for a channel past 8,191.
  std::int32_t FormatCurrentValue(std::uint32_t channel, std::string_view typeText, std::string& text) const;

  // Datagrams sent whole.
  std::uint32_t SendCount() const { return sent_.load(); }
  // Bit b set when an entry's channel lies in block b.
  std::uint32_t BlockMask() const { return mask_; }
  std::size_t EntryCount() const { return entries_.size(); }
  // A block as the last tick left it; read on the thread that ticks.
  const ParamTxBlock& Block(std::uint32_t block) const { return (*blocks_)[block]; }

 protected:
  // Until terminated: a tick, each block in use sent to base + b, then the rest of the 12 ms period; a
  // late pass starts at once and the period is counted from it, never a burst to catch up.
  void Execute() override;

 private:
  // The words that stay until the entries change, and each ramp's motion.
  void WriteSteadySlots();

  std::uint32_t destination_ = 0;  // host byte order
  std::uint16_t basePort_ = 0;
  std::uint32_t mask_ = 0;
  std::mutex entriesLock_;
  std::vector<ParamTxEntry> entries_;
  std::vector<ParamTxRamp> ramps_;  // in the order of their entries
  bool entriesChanged_ = false;
  std::unique_ptr<SocketClass> socket_;
  std::unique_ptr<std::array<ParamTxBlock, kParamTxBlocks>> blocks_;
  std::unique_ptr<std::array<std::atomic<std::uint32_t>, kParamTxChannels>> shownWords_;
  std::atomic<std::uint32_t> sent_{0};
};

}  // namespace cvx
