#include "transmit/ASCBParamTxThread.h"

#include <arpa/inet.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <limits>

#include "engine/FormatText.h"

namespace cvx {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPeriod = std::chrono::milliseconds(12);
constexpr std::size_t kLongestAddress = 15;

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsFixedWordType(std::uint8_t code) {
  return code == kPddTypeBinary || code == kPddTypeText || code == kPddTypeBitfield;
}

// A double outside the single's range becomes the infinity of its sign, as the processor converts it; a
// plain cast of such a value is undefined.
float ToSingle(double value) {
  constexpr double kLargest = std::numeric_limits<float>::max();
  if (value > kLargest) return std::numeric_limits<float>::infinity();
  if (value < -kLargest) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

bool IsHeld(const ParamTxRamp& ramp) { return ramp.step == 0 || ramp.minimum >= ramp.maximum; }

// Within this of zero a value and a half converts to 64 bits and to a single as it stands; beyond it a
// ramp's word needs the saturating conversions.
constexpr double kBoundedMagnitude = 0x1p51;

// A moving ramp with a positive step stays between its limits, from the minimum it starts at.
bool IsBounded(const ParamTxRamp& ramp) {
  return ramp.step > 0 && std::fabs(ramp.minimum) <= kBoundedMagnitude &&
         std::fabs(ramp.maximum) <= kBoundedMagnitude;
}

ParamTxMotion MotionOf(const ParamTxRamp& ramp) {
  if (IsHeld(ramp)) return ParamTxMotion::kHeld;
  return IsBounded(ramp) ? ParamTxMotion::kBounded : ParamTxMotion::kUnbounded;
}

void RestartRamp(ParamTxRamp& ramp, double changePerSecond, double maximum, double minimum) {
  ramp.minimum = minimum;
  ramp.maximum = maximum;
  ramp.step = changePerSecond / kParamTxStepsPerSecond;
  ramp.current = minimum;
  ramp.rising = true;
}

// One tick of a ramp that is not held, in double: up by the step until it passes the maximum, then down
// until it reaches the minimum. A held ramp stays at its minimum, where it starts.
void StepMovingRamp(ParamTxRamp& ramp) {
  if (ramp.rising) {
    ramp.current += ramp.step;
    if (ramp.current > ramp.maximum) {
      ramp.current = ramp.maximum;
      ramp.rising = false;
    }
  } else {
    ramp.current -= ramp.step;
    if (ramp.current <= ramp.minimum) {
      ramp.current = ramp.minimum;
      ramp.rising = true;
    }
  }
}

// The bits of the rounded value a ramp of the type keeps: the low 32 for Integer and Unsigned, the low 2
// for Status, the low 8 for every other type.
std::uint32_t WordMask(std::uint8_t code) {
  if (code == kPddTypeInt || code == kPddTypeUint) return 0xFFFFFFFF;
  return code == kPddTypeStatus ? 3 : 0xFF;
}

// The value word a ramp sends: a single for Float, else floor(current + 0.5) through 64 bits (DECISIONS
// 16) under its type's mask.
std::uint32_t RampValueWord(const ParamTxRamp& ramp) {
  if (ramp.typeCode == kPddTypeFloat) return std::bit_cast<std::uint32_t>(ToSingle(ramp.current));
  const auto rounded = static_cast<std::uint64_t>(TruncSaturated<std::int64_t>(std::floor(ramp.current + 0.5)));
  return static_cast<std::uint32_t>(rounded) & WordMask(ramp.typeCode);
}

// The same word for a bounded ramp, whose value neither saturates nor leaves the single's range: the
// truncation toward zero, one less for a negative value with a fraction, is the floor.
std::uint32_t BoundedRampValueWord(const ParamTxRamp& ramp) {
  if (ramp.typeCode == kPddTypeFloat) return std::bit_cast<std::uint32_t>(static_cast<float>(ramp.current));
  const double shifted = ramp.current + 0.5;
  const auto truncated = static_cast<std::int64_t>(shifted);
  const std::int64_t rounded = truncated - (static_cast<double>(truncated) > shifted ? 1 : 0);
  return static_cast<std::uint32_t>(rounded) & WordMask(ramp.typeCode);
}

using Blocks = std::array<ParamTxBlock, kParamTxBlocks>;
using ShownWords = std::array<std::atomic<std::uint32_t>, kParamTxChannels>;

void StoreWord(Blocks& blocks, ShownWords& shown, std::uint32_t channel, std::uint32_t word) {
  blocks[channel >> 8].Value[channel & 255] = word;
  shown[channel].store(word, std::memory_order_relaxed);
}

}  // namespace

std::uint8_t ParamTxTypeCode(std::string_view typeText) {
  struct Known {
    std::string_view text;
    std::uint32_t code;
  };
  static constexpr Known kKnown[] = {{"float", kPddTypeFloat},   {"binary", kPddTypeBinary},
                                     {"integer", kPddTypeInt},   {"unsigned", kPddTypeUint},
                                     {"bitfield", kPddTypeBitfield}, {"status", kPddTypeStatus},
                                     {"text", kPddTypeText}};
  for (const Known& known : kKnown) {
    if (std::equal(typeText.begin(), typeText.end(), known.text.begin(), known.text.end(),
                   [](char a, char b) { return LowerAscii(a) == b; })) {
      return static_cast<std::uint8_t>(known.code);
    }
  }
  return static_cast<std::uint8_t>(kPddTypeEnum);
}

ASCBParamTxThread::ASCBParamTxThread()
    : blocks_(std::make_unique<std::array<ParamTxBlock, kParamTxBlocks>>()),
      shownWords_(std::make_unique<std::array<std::atomic<std::uint32_t>, kParamTxChannels>>()) {
  for (ParamTxBlock& block : *blocks_) {
    block = ParamTxBlock{};
    block.Length = kParamTxBlockBytes;
  }
  for (auto& word : *shownWords_) word.store(0);
}

ASCBParamTxThread::~ASCBParamTxThread() { Stop(); }

std::int32_t ASCBParamTxThread::OpenDestination(std::uint16_t basePort, const std::string& address) {
  std::uint32_t networkOrder = 0;
  if (address.size() > kLongestAddress || !ParseIpv4(address, networkOrder)) return -1;
  auto socket = std::make_unique<SocketClass>(SocketClass::kUdp);
  if (!socket->Valid()) return -1;
  socket_ = std::move(socket);
  destination_ = ntohl(networkOrder);
  basePort_ = basePort;
  return 0;
}

std::int32_t ASCBParamTxThread::AddParameter(std::uint32_t channel, std::string_view typeText, std::uint8_t status,
                                             std::uint32_t fixed, double changePerSecond, double maximum,
                                             double minimum) {
  if (channel >= kParamTxChannels) return -1;
  ParamTxEntry entry;
  entry.fixed = fixed;
  entry.channel = channel;
  entry.typeCode = ParamTxTypeCode(typeText);
  entry.status = status;
  std::lock_guard lock(entriesLock_);
  if (!IsFixedWordType(entry.typeCode)) {
    ParamTxRamp ramp;
    RestartRamp(ramp, changePerSecond, maximum, minimum);
    ramp.channel = static_cast<std::uint16_t>(channel);
    ramp.typeCode = entry.typeCode;
    entry.ramp = static_cast<std::uint32_t>(ramps_.size());
    ramps_.push_back(ramp);
  }
  entries_.push_back(entry);
  entriesChanged_ = true;
  mask_ |= 1u << ((channel >> 8) & 31);
  return 0;
}

std::int32_t ASCBParamTxThread::UpdateParameter(std::uint32_t channel, std::uint32_t fixed, std::uint8_t status,
                                                double changePerSecond, double maximum, double minimum) {
  std::lock_guard lock(entriesLock_);
  const auto found = std::find_if(entries_.begin(), entries_.end(),
                                  [&](const ParamTxEntry& entry) { return entry.channel == channel; });
  if (found == entries_.end()) return -1;
  found->fixed = fixed;
  found->status = status;
  if (found->ramp != kParamTxNoRamp) RestartRamp(ramps_[found->ramp], changePerSecond, maximum, minimum);
  entriesChanged_ = true;
  return 0;
}

// In list order, so that the last entry of a channel gives its status and word, as it does when every
// tick writes every entry; a ramp whose channel a later entry writes is overridden.
void ASCBParamTxThread::WriteSteadySlots() {
  std::vector<bool> writtenLater(kParamTxChannels, false);
  for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
    if (entry->ramp != kParamTxNoRamp) {
      ParamTxRamp& ramp = ramps_[entry->ramp];
      ramp.motion = writtenLater[entry->channel] ? ParamTxMotion::kOverridden : MotionOf(ramp);
    }
    writtenLater[entry->channel] = true;
  }
  for (const ParamTxEntry& entry : entries_) {
    (*blocks_)[entry.channel >> 8].Status[entry.channel & 255] = entry.status;
    if (entry.ramp == kParamTxNoRamp) {
      StoreWord(*blocks_, *shownWords_, entry.channel, entry.fixed);
    } else if (ramps_[entry.ramp].motion == ParamTxMotion::kHeld) {
      StoreWord(*blocks_, *shownWords_, entry.channel, RampValueWord(ramps_[entry.ramp]));
    }
  }
}

void ASCBParamTxThread::StepValues() {
  std::lock_guard lock(entriesLock_);
  if (entriesChanged_) {
    WriteSteadySlots();
    entriesChanged_ = false;
  }
  Blocks& blocks = *blocks_;
  ShownWords& shown = *shownWords_;
  for (ParamTxRamp& ramp : ramps_) {
    if (ramp.motion == ParamTxMotion::kBounded) {
      StepMovingRamp(ramp);
      StoreWord(blocks, shown, ramp.channel, BoundedRampValueWord(ramp));
    } else if (ramp.motion == ParamTxMotion::kUnbounded) {
      StepMovingRamp(ramp);
      StoreWord(blocks, shown, ramp.channel, RampValueWord(ramp));
    }
  }
}

std::int32_t ASCBParamTxThread::FormatCurrentValue(std::uint32_t channel, std::string_view typeText,
                                                   std::string& text) const {
  if (channel >= kParamTxChannels) return -1;
  const std::uint32_t word = (*shownWords_)[channel].load(std::memory_order_relaxed);
  const std::uint8_t code = ParamTxTypeCode(typeText);
  if (code == kPddTypeFloat) {
    text = FormatText("%.3f", static_cast<double>(std::bit_cast<float>(word)));
  } else if (IsFixedWordType(code)) {
    text = FormatText("0x%08X", word);
  } else if (code == kPddTypeUint) {
    text = FormatText("%u", word);
  } else {
    text = FormatText("%d", static_cast<int>(word));
  }
  return 0;
}

void ASCBParamTxThread::SendBlocks() {
  for (std::uint32_t b = 0; b < kParamTxBlocks && socket_; ++b) {
    if ((mask_ & (1u << b)) == 0) continue;
    const auto port = static_cast<std::uint16_t>(basePort_ + b);
    if (socket_->SendToAddress(destination_, port, sizeof(ParamTxBlock), &(*blocks_)[b]) ==
        static_cast<int>(sizeof(ParamTxBlock))) {
      sent_.fetch_add(1);
    }
  }
}

void ASCBParamTxThread::Execute() {
  Clock::time_point next = Clock::now();
  while (!Terminated()) {
    StepValues();
    SendBlocks();
    next += kPeriod;
    next = std::max(next, Clock::now());
    if (!SleepUntil(next)) return;
  }
}

}  // namespace cvx
