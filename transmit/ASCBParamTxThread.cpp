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

// One tick of a ramp, in double: up by the step until it passes the maximum, then down until it reaches
// the minimum; at the minimum when the step is 0 or the minimum is not below the maximum.
void StepRamp(ParamTxEntry& entry) {
  if (entry.step == 0 || entry.minimum >= entry.maximum) {
    entry.current = entry.minimum;
  } else if (entry.rising) {
    entry.current += entry.step;
    if (entry.current > entry.maximum) {
      entry.current = entry.maximum;
      entry.rising = false;
    }
  } else {
    entry.current -= entry.step;
    if (entry.current <= entry.minimum) {
      entry.current = entry.minimum;
      entry.rising = true;
    }
  }
}

// The value word a ramp sends: a single for Float; floor(current + 0.5) through 64 bits (DECISIONS 16), its
// low 32 bits for Integer and Unsigned, its low 2 for Status, its low 8 for every other type.
std::uint32_t RampValueWord(const ParamTxEntry& entry) {
  if (entry.typeCode == kPddTypeFloat) return std::bit_cast<std::uint32_t>(ToSingle(entry.current));
  const auto rounded = static_cast<std::uint64_t>(TruncSaturated<std::int64_t>(std::floor(entry.current + 0.5)));
  switch (entry.typeCode) {
    case kPddTypeInt:
    case kPddTypeUint:
      return static_cast<std::uint32_t>(rounded);
    case kPddTypeStatus:
      return static_cast<std::uint32_t>(rounded & 3);
    default:
      return static_cast<std::uint32_t>(rounded & 0xFF);
  }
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
  entry.minimum = minimum;
  entry.maximum = maximum;
  entry.step = changePerSecond / kParamTxStepsPerSecond;
  entry.current = minimum;
  entry.fixed = fixed;
  entry.channel = channel;
  entry.typeCode = ParamTxTypeCode(typeText);
  entry.status = status;
  std::lock_guard lock(entriesLock_);
  entries_.push_back(entry);
  mask_ |= 1u << ((channel >> 8) & 31);
  return 0;
}

std::int32_t ASCBParamTxThread::UpdateParameter(std::uint32_t channel, std::uint32_t fixed, std::uint8_t status,
                                                double changePerSecond, double maximum, double minimum) {
  std::lock_guard lock(entriesLock_);
  const auto found = std::find_if(entries_.begin(), entries_.end(),
                                  [&](const ParamTxEntry& entry) { return entry.channel == channel; });
  if (found == entries_.end()) return -1;
  found->minimum = minimum;
  found->maximum = maximum;
  found->step = changePerSecond / kParamTxStepsPerSecond;
  found->fixed = fixed;
  found->status = status;
  found->current = minimum;
  found->rising = true;
  return 0;
}

void ASCBParamTxThread::StepValues() {
  std::lock_guard lock(entriesLock_);
  for (ParamTxEntry& entry : entries_) {
    ParamTxBlock& block = (*blocks_)[entry.channel >> 8];
    const std::uint32_t slot = entry.channel & 255;
    block.Status[slot] = entry.status;
    std::uint32_t word;
    if (IsFixedWordType(entry.typeCode)) {
      word = entry.fixed;
    } else if (entry.typeCode == 0 || entry.typeCode > kPddTypeBitfield) {
      continue;
    } else {
      StepRamp(entry);
      word = RampValueWord(entry);
    }
    block.Value[slot] = word;
    (*shownWords_)[entry.channel].store(word, std::memory_order_relaxed);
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
