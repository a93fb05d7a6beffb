#include "arinc/ARINC717Class.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/Arinc717Values.h"
#include "platform/db/DbText.h"

namespace cvx {

namespace {

// Every waiting datagram is taken each pass, up to a bound that keeps a flood from holding the thread.
constexpr int kMaxDatagramsPerPass = 4096;
// The largest UDP datagram, so that a long one is read whole and only its sub-frame part used.
constexpr std::size_t kReceiveCapacity = 65536;
constexpr int kReceiveBufferBytes = 1 << 20;
constexpr std::uint8_t kMaxPieceBit = 16;
constexpr std::uint8_t kMaxTotalBits = 32;
// The value text is built in as many characters as the formatter's table holds.
constexpr std::size_t kTextBuffer = kArinc717ValueTextBytes;

struct DataTypeName {
  std::string_view text;
  A717DataType type;
};
constexpr DataTypeName kDataTypeNames[] = {
    {"float", A717DataType::Float},   {"binary", A717DataType::Binary},     {"int", A717DataType::Int},
    {"uint", A717DataType::Uint},     {"bitfield", A717DataType::Bitfield}, {"smag", A717DataType::Smag},
    {"bcd", A717DataType::Bcd},
};

bool IsWordsPerSubFrame(std::uint32_t words) {
  return words >= 64 && words <= kA717MaxWords && (words & (words - 1)) == 0;
}

// Bits low..high (1-based, high at most 32).
std::uint32_t BitMask(int low, int high) {
  const std::uint64_t ones = (std::uint64_t{1} << (high - low + 1)) - 1;
  return static_cast<std::uint32_t>(ones << (low - 1));
}

int SubFrameOfSync(std::uint16_t sync) {
  const auto* found = std::find(kA717SyncWords.begin(), kA717SyncWords.end(), sync);
  return found == kA717SyncWords.end() ? 0 : static_cast<int>(found - kA717SyncWords.begin()) + 1;
}

std::int64_t SignExtended(std::uint32_t raw, std::uint8_t totalBits) {
  if (totalBits == 0 || totalBits >= 32) return static_cast<std::int32_t>(raw);
  if ((raw & BitMask(totalBits, totalBits)) == 0) return raw;
  return static_cast<std::int32_t>(raw | ~BitMask(1, totalBits));
}

std::int64_t SignAndMagnitude(std::uint32_t raw, std::uint8_t totalBits) {
  if (totalBits == 0 || (raw & BitMask(totalBits, totalBits)) == 0) return raw;
  return totalBits == 1 ? 0 : -static_cast<std::int64_t>(raw & BitMask(1, totalBits - 1));
}

// Digits of a BCD value by its width: at most 8, below 5 bits as many as it takes.
int BcdDigits(std::uint8_t totalBits) {
  if (totalBits >= 29) return 8;
  if (totalBits >= 25) return 7;
  if (totalBits > 20) return 6;
  if (totalBits > 16) return 5;
  if (totalBits >= 13) return 4;
  if (totalBits >= 9) return 3;
  if (totalBits >= 5) return 2;
  return 0;
}

bool IsWholeNumber(double value) { return std::isfinite(value) && std::trunc(value) == value; }

int WriteWholeValue(char* text, double value, bool isUnsigned) {
  const double whole = std::trunc(value);
  if (isUnsigned) {
    if (!(whole >= 0.0 && whole < 4294967296.0)) return std::snprintf(text, kTextBuffer, "-");
    return std::snprintf(text, kTextBuffer, "%u", static_cast<std::uint32_t>(whole));
  }
  if (!(whole >= -2147483648.0 && whole < 2147483648.0)) return std::snprintf(text, kTextBuffer, "-");
  return std::snprintf(text, kTextBuffer, "%d", static_cast<std::int32_t>(whole));
}

int WriteBinary(char* text, std::uint32_t raw, std::uint8_t totalBits) {
  int n = 0;
  for (int bit = totalBits; bit >= 1; --bit) text[n++] = (raw & BitMask(bit, bit)) ? '1' : '0';
  text[n] = '\0';
  return n;
}

// The text of a parameter's last completion, NUL-terminated in kTextBuffer characters; its length.
std::size_t WriteValueText(const A717Parameter& p, char (&text)[kTextBuffer]) {
  const double value = p.value.load(std::memory_order_relaxed);
  const std::uint32_t latched = p.latchedRaw.load(std::memory_order_relaxed);
  int n = 0;
  switch (p.dataType) {
    case A717DataType::Float: n = std::snprintf(text, sizeof text, "%.6f", value); break;
    case A717DataType::Int:
    case A717DataType::Uint:
    case A717DataType::Smag:
      n = IsWholeNumber(p.resolution) ? WriteWholeValue(text, value, p.dataType == A717DataType::Uint)
                                      : std::snprintf(text, sizeof text, "%.6f", value);
      break;
    case A717DataType::Bcd: n = std::snprintf(text, sizeof text, "0x%0*X", BcdDigits(p.totalBits), latched); break;
    case A717DataType::Binary:
    case A717DataType::Bitfield:
    case A717DataType::Other: n = WriteBinary(text, latched, p.totalBits); break;
  }
  return std::min(static_cast<std::size_t>(std::max(n, 0)), sizeof text - 1);
}

}  // namespace

A717DataType A717DataTypeOf(std::string_view text) {
  for (const DataTypeName& known : kDataTypeNames) {
    if (EqualWithoutCase(text, known.text)) return known.type;
  }
  return A717DataType::Other;
}

ARINC717Class::ARINC717Class(std::uint32_t wordsPerSubFrame)
    : wordsPerSubFrame_(IsWordsPerSubFrame(wordsPerSubFrame) ? static_cast<std::uint16_t>(wordsPerSubFrame) : 0),
      sliceSize_(static_cast<std::uint16_t>(wordsPerSubFrame_ / kA717Slices)),
      receiveBuffer_(kReceiveCapacity) {
  SetPriority(ThreadPriority::TimeCritical);
}

ARINC717Class::~ARINC717Class() { Stop(); }

int ARINC717Class::OpenSocket(std::uint16_t port, const std::string& adapterAddress) {
  std::uint32_t address = 0;
  if (Started() || !ParseIpv4(adapterAddress, address)) return -1;
  auto socket = std::make_unique<SocketClass>(SocketClass::kUdp);
  if (!socket->Valid() || socket->SetNonBlocking() != 0 || socket->Bind(port) != 0) return -1;
  // A sub-frame of 8,192 words is 16,400 bytes; several may wait between two passes.
  socket->SetReceiveBuffer(kReceiveBufferBytes);
  socket_ = std::move(socket);
  adapterAddress_ = ntohl(address);
  return 0;
}

std::string ARINC717Class::ParameterKey(std::string_view name, std::string_view application, std::string_view group) {
  std::string key;
  key.reserve(name.size() + application.size() + group.size() + 2);
  key.append(name).push_back('\0');
  key.append(application).push_back('\0');
  key.append(group);
  return key;
}

ARINC717Class::SliceList& ARINC717Class::SlicesOf(int subFrame, std::uint16_t word) {
  return slices_[static_cast<std::size_t>(subFrame - 1)][static_cast<std::size_t>((word - 1) / sliceSize_)];
}

std::vector<A717WordSlice*> ARINC717Class::SplitChain(int subFrame, std::int32_t word, std::int32_t parameter) {
  std::vector<A717WordSlice*> chain;
  if (parameter < 0) return chain;
  // A parameter sampled twice in a sub-frame has a completed piece between its samples: the chain stops
  // there, so that one sample's pieces never join the next.
  for (std::int32_t k = 1; k <= 6 && word - k >= 1; ++k) {
    const auto before = static_cast<std::uint16_t>(word - k);
    A717WordSlice* split = nullptr;
    for (A717WordSlice& entry : SlicesOf(subFrame, before)) {
      if (entry.word != before || entry.parameter != parameter) continue;
      if (entry.split == 0) return chain;
      if (split == nullptr) split = &entry;
    }
    if (split != nullptr) chain.push_back(split);
  }
  return chain;
}

int ARINC717Class::ChainTop(const std::vector<A717WordSlice*>& chain) {
  int top = 0;
  for (const A717WordSlice* entry : chain) top = std::max<int>(top, entry->destStop);
  return top;
}

void ARINC717Class::ExtendSplitWord(const std::vector<A717WordSlice*>& chain, std::uint8_t width) {
  for (A717WordSlice* entry : chain) {
    entry->destStart = static_cast<std::uint8_t>(entry->destStart + width);
    entry->destStop = static_cast<std::uint8_t>(entry->destStop + width);
  }
}

int ARINC717Class::AddParameter(const A717ParameterPiece& piece) {
  if (Started() || piece.word < 1 || piece.word > wordsPerSubFrame_) return -1;
  if (piece.startBit < 1 || piece.stopBit > kMaxPieceBit || piece.stopBit < piece.startBit) return -1;
  if (piece.subFrame < 0 || piece.subFrame > kA717SubFrames) return -1;
  const std::string key = ParameterKey(piece.name, piece.application, piece.group);
  const auto found = parameterIndex_.find(key);
  const std::int32_t existing = found == parameterIndex_.end() ? -1 : found->second;
  if (existing < 0 && ParameterCount() >= kArinc717ValueSlots) return -1;

  const auto width = static_cast<std::uint8_t>(piece.stopBit - piece.startBit + 1);
  const int first = piece.subFrame == 0 ? 1 : piece.subFrame;
  const int last = piece.subFrame == 0 ? kA717SubFrames : piece.subFrame;
  // The pieces joined lie below the chain's highest bit, which the new piece raises; a row for every
  // sub-frame joins the same pieces in each, so their width counts once.
  std::array<std::vector<A717WordSlice*>, kA717SubFrames> chains;
  int total = width;
  for (int sf = first; sf <= last; ++sf) {
    auto& chain = chains[static_cast<std::size_t>(sf - 1)];
    chain = SplitChain(sf, piece.word, existing);
    total = std::max(total, width + ChainTop(chain));
  }
  if (total > kMaxTotalBits) return -1;

  std::int32_t index = existing;
  if (index < 0) {
    index = ParameterCount();
    A717Parameter& created = parameters_.emplace_back();
    created.dataType = A717DataTypeOf(piece.dataType);
    created.resolution = piece.resolution;
    created.name = piece.name;
    created.application = piece.application;
    created.group = piece.group;
    created.dataTypeText = piece.dataType;
    created.units = piece.units;
    parameterIndex_.emplace(key, index);
  }
  const auto word = static_cast<std::uint16_t>(piece.word);
  for (int sf = first; sf <= last; ++sf) {
    ExtendSplitWord(chains[static_cast<std::size_t>(sf - 1)], width);
    SlicesOf(sf, word).push_back({static_cast<std::uint8_t>(piece.startBit), static_cast<std::uint8_t>(piece.stopBit),
                                  1, width, word, static_cast<std::uint8_t>(piece.split ? 1 : 0), index});
  }
  parameters_[static_cast<std::size_t>(index)].totalBits = static_cast<std::uint8_t>(total);
  return 0;
}

const A717Parameter* ARINC717Class::FindParameterRecord(std::string_view name, std::string_view application,
                                                        std::string_view group) const {
  return ParameterAt(FindParameter(name, application, group));
}

std::int32_t ARINC717Class::FindParameter(std::string_view name, std::string_view application,
                                          std::string_view group) const {
  const auto found = parameterIndex_.find(ParameterKey(name, application, group));
  return found == parameterIndex_.end() ? -1 : found->second;
}

const A717Parameter* ARINC717Class::ParameterAt(std::int32_t index) const {
  if (index < 0 || index >= ParameterCount()) return nullptr;
  return &parameters_[static_cast<std::size_t>(index)];
}

int ARINC717Class::FormatParameterValue(char* text, std::size_t size, std::uint32_t* count,
                                        std::int32_t index) const {
  const A717Parameter* parameter = ParameterAt(index);
  if (parameter == nullptr) return -1;
  if (count != nullptr) *count = parameter->receptionCount.load(std::memory_order_relaxed);
  if (size == 0) return 0;
  char built[kTextBuffer];
  const std::size_t length = std::min(WriteValueText(*parameter, built), size >= 2 ? size - 2 : 0);
  std::memcpy(text, built, length);
  text[length] = '\0';
  return 0;
}

void ARINC717Class::Execute() {
  auto next = std::chrono::steady_clock::now();
  while (!Terminated()) {
    Pass();
    // A late pass is not made up for by a burst: the slices stay spread over the sub-frame's second.
    next = std::max(next + passPeriod_, std::chrono::steady_clock::now());
    if (!SleepUntil(next)) return;
  }
}

void ARINC717Class::Pass() {
  ReceiveWaiting();
  if (slicePosition_ < kA717Slices) ProcessSlice(slicePosition_++);
}

void ARINC717Class::ReceiveWaiting() {
  if (!socket_) return;
  for (int taken = 0; taken < kMaxDatagramsPerPass && socket_->WaitReadable(0) == 1; ++taken) {
    std::uint32_t sender = 0;
    std::uint16_t port = 0;
    const int n = socket_->ReceiveFromAny(receiveBuffer_.data(), receiveBuffer_.size(), sender, port);
    if (n < 0) return;
    if (sender != adapterAddress_) {
      foreignDatagrams_.fetch_add(1, std::memory_order_relaxed);
      continue;
    }
    AcceptDatagram(std::span(receiveBuffer_.data(), std::min(static_cast<std::size_t>(n), sizeof current_)));
  }
}

bool ARINC717Class::AcceptDatagram(std::span<const std::uint8_t> datagram) {
  if (datagram.size() < kA717HeaderBytes + 2u * wordsPerSubFrame_) {
    shortDatagrams_.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  while (slicePosition_ < kA717Slices) ProcessSlice(slicePosition_++);
  const std::size_t bytes = std::min(datagram.size(), sizeof current_);
  std::memcpy(&current_, datagram.data(), bytes);
  subFrameCount_.fetch_add(1, std::memory_order_relaxed);
  lastSyncWord_.store(bytes >= kA717HeaderBytes + 2 ? current_.Words[0] : 0, std::memory_order_relaxed);
  slicePosition_ = 0;
  return true;
}

void ARINC717Class::ProcessSlice(int slice) {
  const int subFrame = SubFrameOfSync(current_.Words[0]);
  if (subFrame == 0) return;
  for (const A717WordSlice& entry : slices_[static_cast<std::size_t>(subFrame - 1)][static_cast<std::size_t>(slice)]) {
    A717Parameter& parameter = parameters_[static_cast<std::size_t>(entry.parameter)];
    const std::uint32_t bits = (current_.Words[entry.word - 1] & BitMask(entry.startBit, entry.stopBit)) >>
                               (entry.startBit - 1);
    parameter.raw = (parameter.raw & ~BitMask(entry.destStart, entry.destStop)) | (bits << (entry.destStart - 1));
    if (entry.split != 0) continue;
    ScaleParameter(parameter);
    parameter.receptionCount.fetch_add(1, std::memory_order_relaxed);
    Publish(entry.parameter);
  }
}

void ARINC717Class::ScaleParameter(A717Parameter& parameter) const {
  const std::uint32_t raw = parameter.raw;
  parameter.latchedRaw.store(raw, std::memory_order_relaxed);
  double value = 0.0;
  switch (parameter.dataType) {
    case A717DataType::Float:
    case A717DataType::Int: value = static_cast<double>(SignExtended(raw, parameter.totalBits)); break;
    case A717DataType::Uint: value = static_cast<double>(raw); break;
    case A717DataType::Smag: value = static_cast<double>(SignAndMagnitude(raw, parameter.totalBits)); break;
    default: return;
  }
  value *= parameter.resolution;
  // The original platform's floating-point fault during scaling gave 0.0.
  parameter.value.store(std::isfinite(value) ? value : 0.0, std::memory_order_relaxed);
}

void ARINC717Class::Publish(std::int32_t index) const {
  char text[kArinc717ValueTextBytes];
  std::uint32_t count = 0;
  if (FormatParameterValue(text, sizeof text, &count, index) == 0) Arinc717Values.Publish(index, text, count);
}

}  // namespace cvx
