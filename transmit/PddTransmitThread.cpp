#include "transmit/PddTransmitThread.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "engine/FolderTree.h"
#include "engine/FormatText.h"
#include "engine/RunLog.h"
#include "engine/channels/MapExports.h"
#include "platform/RegularFile.h"

namespace cvx {

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kLargestUdpDatagram = 65536;

const char* ConfigLogName(std::uint8_t bus) { return bus == 0 ? "config_log_tx0.txt" : "config_log_tx1.txt"; }

}  // namespace

TriggerRead ReadTriggerDatagram(std::span<const std::uint8_t> datagram) {
  if (datagram.size() < sizeof(PddTriggerDatagram)) return {TriggerKind::Short, 0};
  if (datagram.size() > kPddTriggerMaxBytes) return {TriggerKind::OverLong, 0};
  PddTriggerDatagram trigger;
  std::memcpy(&trigger, datagram.data(), sizeof trigger);
  return {TriggerKind::Trigger, trigger.FrameNumber};
}

PddTransmitThread::PddTransmitThread(std::uint8_t bus)
    : bus_(bus),
      frame_(std::make_unique<PddTransmitFrame>()),
      triggerScratch_(kLargestUdpDatagram) {
  SetPriority(ThreadPriority::TimeCritical);
}

PddTransmitThread::~PddTransmitThread() {
  Stop();
  if (input_) input_->Stop();
  if (Finished()) LogCounters();
}

std::int32_t PddTransmitThread::LoadRegistry(const std::string& path) {
  entries_.clear();
  inputs_.Clear();
  return pdd_.LoadRegistry(path);
}

std::int32_t PddTransmitThread::LoadProduceConfiguration(const std::string& path) {
  entries_.clear();
  inputs_.Clear();
  const FileHandle log(std::fopen((Paths.runLogFolder + ConfigLogName(bus_)).c_str(), "wbe"));
  if (!log) return kProduceLogNotCreated;
  int error = 0;
  const FileHandle config(OpenRegularFileStream(path, error));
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
  inputs_.Resolve(entries_, pdd_);
  return static_cast<std::int32_t>(entries_.size());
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
    if (ready <= 0) {
      // A pass without a trigger writes what changed: the blocks the last frame flipped and those whose
      // ports took a datagram. Not straight after the send, where it would keep a local receiver of the
      // frame from the processor.
      TakeInputs();
      continue;
    }
    std::uint32_t frameNumber = 0;
    if (!TakeTrigger(frameNumber)) continue;
    TakeInputs();
    BuildFrame(frameNumber, *frame_);
    const int sent = send_->SendToAddress(adapterAddress_, destinationPort_, sizeof(PddTransmitFrame), frame_.get());
    ++(sent == static_cast<int>(sizeof(PddTransmitFrame)) ? counters_.FramesSent : counters_.SendErrors);
  }
}

void PddTransmitThread::TakeInputs() {
  std::lock_guard lock(input_->Lock());
  ApplyInputValues(input_->Ports());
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
  const std::size_t received = std::min(static_cast<std::size_t>(length), triggerScratch_.size());
  const TriggerRead read = ReadTriggerDatagram(std::span<const std::uint8_t>(triggerScratch_.data(), received));
  switch (read.kind) {
    case TriggerKind::Short: ++counters_.TriggersShort; return false;
    case TriggerKind::OverLong: ++counters_.TriggersOverLong; return false;
    case TriggerKind::Trigger: break;
  }
  frameNumber = read.frameNumber;
  ++counters_.TriggersTaken;
  return true;
}

void PddTransmitThread::RefuseSender(std::uint32_t sender) {
  ++counters_.TriggersForeign;
  if (!refusedLog_.ShouldLog(sender, std::chrono::steady_clock::now())) return;
  RunLogWrite("\n%-25s ASCB-D transmit bus %u: trigger from %s refused, not the adapter's address", LogTimeNow().text,
              static_cast<unsigned>(bus_), FormatIpv4(sender).c_str());
}

void PddTransmitThread::ApplyInputValues(const VkuPortBuffers& ports) { inputs_.Apply(pdd_, ports); }

void PddTransmitThread::BuildFrame(std::uint32_t frameNumber, PddTransmitFrame& frame) {
  std::memset(&frame, 0, sizeof frame);
  frame.FrameNumber = frameNumber;
  std::array<std::uint32_t, kPddBufferSets> before{};
  for (std::uint32_t set = 0; set < kPddBufferSets; ++set) before[set] = pdd_.Toggle(set);
  pdd_.BuildTransmitFrame(frame);
  std::uint32_t flipped = 0;
  for (std::uint32_t set = 0; set < kPddBufferSets; ++set) {
    if (pdd_.Toggle(set) != before[set]) flipped |= 1u << set;
  }
  inputs_.BufferSetsFlipped(flipped);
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
