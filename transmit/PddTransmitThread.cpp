#include "transmit/PddTransmitThread.h"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "engine/FolderTree.h"
#include "engine/FormatText.h"
#include "engine/MapExports.h"
#include "engine/RunLog.h"
#include "transmit/RegularFile.h"

namespace cvx {

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kLargestUdpDatagram = 65536;

const char* ConfigLogName(std::uint8_t bus) { return bus == 0 ? "config_log_tx0.txt" : "config_log_tx1.txt"; }

}  // namespace

PddTransmitThread::PddTransmitThread(std::uint8_t bus)
    : bus_(bus),
      frame_(std::make_unique<PddTransmitFrame>()),
      triggerScratch_(kLargestUdpDatagram),
      inputScratch_(4 * kMaxInputWords) {
  SetPriority(ThreadPriority::TimeCritical);
}

PddTransmitThread::~PddTransmitThread() {
  Stop();
  if (input_) input_->Stop();
  if (Finished()) LogCounters();
}

std::int32_t PddTransmitThread::LoadRegistry(const std::string& path) {
  entries_.clear();
  inputs_.clear();
  return pdd_.LoadRegistry(path);
}

std::int32_t PddTransmitThread::LoadProduceConfiguration(const std::string& path) {
  entries_.clear();
  inputs_.clear();
  const FileHandle log(std::fopen((Paths.runLogFolder + ConfigLogName(bus_)).c_str(), "wbe"));
  if (!log) return kProduceLogNotCreated;
  const FileHandle config = OpenRegularFileForReading(path);
  std::fprintf(log.get(), "\n\nVKU/ZEB PRODUCE Configuration File: %s\n", path.c_str());
  if (!config) return kProduceConfigNotOpened;
  std::uint32_t count = 0;
  if (std::fread(&count, sizeof count, 1, config.get()) != 1) return kProduceConfigShort;
  std::fprintf(log.get(), "\nPRODUCE DMap Entries: %ld  MAX_TX_CONFIG_RECORDS: %d\r\n\n", static_cast<long>(count),
               static_cast<int>(MAX_TX_CONFIG_RECORDS));
  // All records are read before any is used, so that a short file fills nothing.
  std::vector<ZebCfgRecord> records(std::min(count, MAX_TX_CONFIG_RECORDS));
  if (std::fread(records.data(), sizeof(ZebCfgRecord), records.size(), config.get()) != records.size()) {
    return kProduceConfigShort;
  }
  for (const ZebCfgRecord& record : records) {
    PddTxConfigEntry entry;
    entry.typeCode = static_cast<std::uint32_t>(record.Ptype);
    std::fprintf(log.get(), "Ptype: %ld  ", static_cast<long>(record.Ptype));
    std::uint32_t group = 0;
    entry.parameterIndex = pdd_.FindParameter(static_cast<std::int16_t>(record.Func), static_cast<std::int16_t>(record.Inst),
                                              static_cast<std::uint8_t>(record.Chan), record.Param, entry.typeCode, group);
    const bool found = entry.parameterIndex >= 0;
    if (found) {
      entry.groupIndex = group;
      entry.produced = static_cast<std::uint32_t>(pdd_.IsBlockProduced(group));
    }
    std::fputs(!found ? "ERROR NOT FOUND: " : entry.produced == 1 ? "PRODUCED: " : "ERROR CONSUMED ONLY: ", log.get());
    std::fprintf(log.get(), "Func: %ld  Inst: %ld  Chan: %ld  Param: %ld  ", static_cast<long>(record.Func),
                 static_cast<long>(record.Inst), static_cast<long>(record.Chan), static_cast<long>(record.Param));
    if (found) {
      std::fprintf(log.get(), "IDX: %ld GRP IDX: %ld ", static_cast<long>(entry.parameterIndex), static_cast<long>(group));
    }
    entry.rate = static_cast<std::uint32_t>(record.PRate);
    entry.dpAddress = static_cast<std::uint32_t>(record.DPADR);
    entry.dpSize = static_cast<std::uint32_t>(record.DPSIZE);
    std::fprintf(log.get(), "PRate: %ld  DPADR: %ld  DPSIZE: %ld\r\n", static_cast<long>(record.PRate),
                 static_cast<long>(record.DPADR), static_cast<long>(record.DPSIZE));
    entries_.push_back(entry);
  }
  ResolveInputs();
  return static_cast<std::int32_t>(entries_.size());
}

void PddTransmitThread::ResolveInputs() {
  for (const PddTxConfigEntry& entry : entries_) {
    const std::uint32_t channel = entry.dpAddress >> 3;
    if (entry.parameterIndex < 0 || entry.produced != 1 || channel >= kParamTxChannels) continue;
    const std::optional<PddFieldTarget> target = pdd_.ResolveField(entry.typeCode, entry.parameterIndex);
    if (!target) continue;
    const bool multiWord = entry.typeCode == kPddTypeBinary || entry.typeCode == kPddTypeText;
    inputs_.push_back({*target, channel, multiWord ? std::min(entry.dpSize, kMaxInputWords) : 1});
  }
  // Inputs of different groups write different buffers, and statuses only add up, so the order between
  // groups does not change a byte; each group's own inputs keep their order. In group order a trigger
  // walks the buffers and block states once, front to back.
  std::stable_sort(inputs_.begin(), inputs_.end(),
                   [](const ResolvedInput& a, const ResolvedInput& b) { return a.target.group < b.target.group; });
}

std::int32_t PddTransmitThread::OpenSockets(const std::string& adapterAddress, std::uint16_t destinationPort,
                                            std::uint32_t vkuCount, std::uint16_t vkuBase, std::uint16_t triggerPort,
                                            std::uint32_t& failedPort) {
  failedPort = 0;
  std::uint32_t address = 0;
  // 0.0.0.0 would reach this machine, not an adapter.
  if (!ParseIpv4(adapterAddress, address) || address == 0) return -1;
  adapterAddress_ = ntohl(address);
  destinationPort_ = destinationPort;
  auto trigger = std::make_unique<SocketClass>(SocketClass::kUdp);
  if (trigger->SetNonBlocking() != 0 || trigger->Bind(triggerPort) != 0) {
    failedPort = triggerPort;
    return -1;
  }
  trigger_ = std::move(trigger);
  auto send = std::make_unique<SocketClass>(SocketClass::kUdp);
  if (!send->Valid()) return -1;
  send_ = std::move(send);
  input_ = std::make_unique<VkuUdpInputThread>();
  return input_->OpenPorts(vkuBase, vkuCount, failedPort);
}

std::int32_t PddTransmitThread::StartTransmit() {
  if (!trigger_ || !send_ || !input_ || !input_->Started()) return -1;
  Start();
  return 0;
}

void PddTransmitThread::Execute() {
  while (!Terminated()) {
    const int ready = trigger_->WaitReadable(1);
    if (ready < 0) SleepFor(1ms);
    if (ready <= 0) continue;
    std::uint32_t frameNumber = 0;
    if (!TakeTrigger(frameNumber)) continue;
    {
      std::lock_guard lock(input_->Lock());
      ApplyInputValues(input_->Ports());
    }
    BuildFrame(frameNumber, *frame_);
    const int sent = send_->SendToAddress(adapterAddress_, destinationPort_, sizeof(PddTransmitFrame), frame_.get());
    ++(sent == static_cast<int>(sizeof(PddTransmitFrame)) ? counters_.FramesSent : counters_.SendErrors);
  }
}

bool PddTransmitThread::TakeTrigger(std::uint32_t& frameNumber) {
  std::uint32_t sender = 0;
  std::uint16_t senderPort = 0;
  const int length = trigger_->ReceiveFromAny(triggerScratch_.data(), triggerScratch_.size(), sender, senderPort);
  if (length < 0) return false;
  if (sender != adapterAddress_) {
    RefuseSender(sender);
    return false;
  }
  if (length < static_cast<int>(sizeof(PddTriggerDatagram))) {
    ++counters_.TriggersShort;
    return false;
  }
  if (static_cast<std::size_t>(length) > kPddTriggerMaxBytes) {
    ++counters_.TriggersOverLong;
    return false;
  }
  PddTriggerDatagram trigger;
  std::memcpy(&trigger, triggerScratch_.data(), sizeof trigger);
  frameNumber = trigger.FrameNumber;
  ++counters_.TriggersTaken;
  return true;
}

void PddTransmitThread::RefuseSender(std::uint32_t sender) {
  ++counters_.TriggersForeign;
  if (!refusedLog_.ShouldLog(sender, std::chrono::steady_clock::now())) return;
  RunLogWrite("\n%-25s ASCB-D transmit bus %u: trigger from %s refused, not the adapter's address", LogTimeNow().text,
              static_cast<unsigned>(bus_), FormatIpv4(sender).c_str());
}

void PddTransmitThread::ApplyInputValues(const VkuPortBuffers& ports) {
  pdd_.ClearBlockStatuses();
  for (const ResolvedInput& input : inputs_) {
    if (input.target.kind == PddFieldKind::Bytes) {
      pdd_.WriteBytes(input.target, InputWords(input, ports));
    } else {
      pdd_.WriteWord(input.target, ports.Word(input.channel));
    }
    pdd_.AddBlockStatus(input.target.group, ports.Status(input.channel));
  }
}

// Word k of a value that spans several channels comes from channel + k, wherever its port is.
std::span<const std::uint8_t> PddTransmitThread::InputWords(const ResolvedInput& input, const VkuPortBuffers& ports) {
  for (std::uint32_t k = 0; k < input.words; ++k) {
    const std::uint32_t value = ports.Word(input.channel + k);
    std::memcpy(inputScratch_.data() + 4 * k, &value, sizeof value);
  }
  return std::span<const std::uint8_t>(inputScratch_.data(), 4 * std::size_t{input.words});
}

void PddTransmitThread::BuildFrame(std::uint32_t frameNumber, PddTransmitFrame& frame) {
  std::memset(&frame, 0, sizeof frame);
  frame.FrameNumber = frameNumber;
  pdd_.BuildTransmitFrame(frame);
}

void PddTransmitThread::LogCounters() const {
  const PddTransmitCounters& c = counters_;
  std::string ports;
  if (input_) {
    for (std::uint32_t port = 0; port < input_->PortCount(); ++port) {
      const VkuPortCounters& p = input_->Counters(port);
      if (p.Taken + p.Foreign + p.OverLong == 0) continue;
      ports += FormatText("; VKU port %u: %u taken, %u foreign, %u over-long", input_->BasePort() + port,
                          p.Taken.load(), p.Foreign.load(), p.OverLong.load());
    }
  }
  RunLogWrite("\n%-25s ASCB-D transmit bus %u stopped: triggers %u taken, %u short, %u over-long, %u foreign; "
              "frames %u sent, %u send errors%s",
              LogTimeNow().text, static_cast<unsigned>(bus_), c.TriggersTaken.load(), c.TriggersShort.load(),
              c.TriggersOverLong.load(), c.TriggersForeign.load(), c.FramesSent.load(), c.SendErrors.load(),
              ports.c_str());
}

}  // namespace cvx
