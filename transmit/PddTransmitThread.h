// Live ASCB-D transmission on one bus: the thread that answers each adapter trigger with that frame's
// 12,288 bytes, built by the bus's PDD engine from the produce configuration's inputs on the VKU ports.
//
// Concurrency: the user-interface thread creates, loads, opens, starts and deletes; the thread itself
// alone touches the PDD engine once started. The counters are atomics.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/Socketclass.h"
#include "engine/remote/CmdMonitorThread.h"
#include "platform/WorkerThread.h"
#include "transmit/Pddclass.h"
#include "transmit/ProducedInputs.h"
#include "transmit/VkuUdpInputThread.h"

namespace cvx {

inline constexpr std::uint32_t MAX_TX_CONFIG_RECORDS = 8192;
// A trigger names its frame in its first word; a datagram over this size is not a trigger.
inline constexpr std::size_t kPddTriggerMaxBytes = 256;

#pragma pack(push, 1)
// Adapter to host: the frame to build next.
struct PddTriggerDatagram {
  std::uint32_t FrameNumber;
};
#pragma pack(pop)
static_assert(sizeof(PddTriggerDatagram) == 4);

// What a datagram from the adapter's address to the trigger port is: a trigger naming its frame, or no
// trigger for being under 4 or over 256 bytes.
enum class TriggerKind { Trigger, Short, OverLong };
struct TriggerRead {
  TriggerKind kind = TriggerKind::Short;
  std::uint32_t frameNumber = 0;
};
TriggerRead ReadTriggerDatagram(std::span<const std::uint8_t> datagram);

// LoadProduceConfiguration results below 0.
inline constexpr std::int32_t kProduceLogNotCreated = -1;
inline constexpr std::int32_t kProduceConfigNotOpened = -2;
inline constexpr std::int32_t kProduceConfigShort = -8;  // shorter than its count word or its records

struct PddTransmitCounters {
  std::atomic<std::uint32_t> TriggersTaken{0};
  std::atomic<std::uint32_t> TriggersShort{0};     // under 4 bytes
  std::atomic<std::uint32_t> TriggersOverLong{0};  // over 256 bytes
  std::atomic<std::uint32_t> TriggersForeign{0};   // not from the adapter's address
  std::atomic<std::uint32_t> FramesSent{0};
  std::atomic<std::uint32_t> SendErrors{0};
};

class PddTransmitThread final : public WorkerThread {
 public:
  // Bus 0 or 1. Created suspended, time-critical where the system allows it; no sockets, no inputs.
  explicit PddTransmitThread(std::uint8_t bus);
  // Stops both threads, frees every port, and writes the counters to the run log when it had started.
  ~PddTransmitThread() override;

  // PddClass::LoadRegistry. Any produce configuration loaded before is dropped with the registry it was
  // resolved against.
  std::int32_t LoadRegistry(const std::string& path);
  // Reads the ZEB configuration (at most 8,192 records) and writes "config_log_tx0.txt" or
  // "config_log_tx1.txt" in RUNLOGS; the count of entries filled or a kProduce* code. A file shorter
  // than its count word or than the records taken fills nothing.
  std::int32_t LoadProduceConfiguration(const std::string& path);
  // Claims the trigger port and the VKU ports on every local address, makes the send socket and starts
  // the input thread; triggers are then taken only from the adapter's address. 0, or -1 with the port
  // that could not be claimed in failedPort (0 for any other failure).
  std::int32_t OpenSockets(const std::string& adapterAddress, std::uint16_t destinationPort, std::uint32_t vkuCount,
                           std::uint16_t vkuBase, std::uint16_t triggerPort, std::uint32_t& failedPort);
  // Starts the thread once the sockets are open (0), else -1.
  std::int32_t StartTransmit();

  // The PDD's statuses and inactive buffers as clearing the statuses, then taking each produced entry's
  // value and status from its input channel would leave them; word k of a multi-word value from channel
  // c + k. Only the blocks whose ports took a datagram or whose buffer set flipped since are written
  // (ProducedInputs), so the thread does most of this between triggers.
  void ApplyInputValues(const VkuPortBuffers& ports);
  // The frame of one trigger: zeroed, the number in word 0, then the PDD's messages of that frame.
  void BuildFrame(std::uint32_t frameNumber, PddTransmitFrame& frame);

  std::uint8_t Bus() const { return bus_; }
  std::span<const PddTxConfigEntry> Entries() const { return entries_; }
  const PddClass& Pdd() const { return pdd_; }
  const PddTransmitCounters& Counters() const { return counters_; }
  // The trigger port claimed, or -1.
  int TriggerPort() const { return trigger_ ? trigger_->LocalPort() : -1; }
  // Nullptr until OpenSockets made it.
  const VkuUdpInputThread* InputThread() const { return input_.get(); }

 protected:
  // Until terminated: waits up to 1 ms for a trigger and answers one trigger a pass. Passes without a
  // trigger apply the inputs too, so that a trigger finds little left to write.
  void Execute() override;

 private:
  void TakeInputs();
  bool TakeTrigger(std::uint32_t& frameNumber);
  void RefuseSender(std::uint32_t sender);
  void LogCounters() const;

  std::vector<PddTxConfigEntry> entries_;
  ProducedInputs inputs_;
  std::unique_ptr<SocketClass> trigger_;
  std::unique_ptr<SocketClass> send_;
  PddClass pdd_;
  std::unique_ptr<VkuUdpInputThread> input_;
  std::uint16_t destinationPort_ = 0;
  std::uint32_t adapterAddress_ = 0;  // host byte order
  std::uint8_t bus_;
  std::unique_ptr<PddTransmitFrame> frame_;
  // Large enough for any UDP datagram, so that an over-long trigger is seen whole with its sender.
  std::vector<std::uint8_t> triggerScratch_;
  SenderLogLimiter refusedLog_;
  PddTransmitCounters counters_;
};

}  // namespace cvx
