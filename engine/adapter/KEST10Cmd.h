// The adapter command sender: the command mailboxes and their setters, the thread that sends what they
// hold and the keep-alives, and the commands that go out at once from the calling thread.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/WorkerThread.h"

namespace cvx {

class SocketClass;

inline constexpr std::uint16_t kAdapterCommandPort = 51001;

enum class AdapterCommandCode : std::uint32_t {
  KeepAlive = 0,
  AdapterReset = 1,
  RxSwitch = 2,
  A429TxControl = 7,
  A429TxData = 8,
  A429RxControl = 9,
  A717RxControl = 12,
  NicIds = 14,
  A429RecordControl = 15,
  AscbRecordControl = 16,
  PlaybackControl = 17,
  A717RecordControl = 20,
  MultiRecordControl = 21,
  ExceedClear = 22,
  SwitchToLiveMode = 23,
  SetTime = 24,
};

#pragma pack(push, 1)
// One command as it goes to the adapter. On the wire word 0 is the command code alone; in a mailbox it
// also carries the adapter id in its top byte. Payload bytes a command does not name stay 0.
struct AdapterCommandDatagram {
  std::uint32_t Word0;
  std::uint8_t Payload[96];
};
#pragma pack(pop)
static_assert(sizeof(AdapterCommandDatagram) == 100);
static_assert(offsetof(AdapterCommandDatagram, Payload) == 4);

// The commands that wait in mailboxes, one mailbox each, in the order the sender sends them.
inline constexpr std::size_t kQueuedCommandCount = 13;
using ArmedCommands = std::array<AdapterCommandDatagram, kQueuedCommandCount>;

class AdapterCommandMailboxTable {
 public:
  // Arms the command's mailbox for the adapter, replacing a command of that kind still waiting. An id
  // outside 1..254 arms nothing and writes one run-log line. Returns whether it was armed.
  bool Arm(const AdapterCommandDatagram& command, int id);
  // Copies every armed mailbox into out, in send order, and disarms it; returns how many.
  std::size_t TakeArmed(ArmedCommands& out);
  // The sender's start clears the mailboxes of these commands: RxSwitch, AdapterReset and the ARINC
  // transmit and receive set-ups.
  void DisarmAtSenderStart();
  void DisarmAll();
  // The sender thread, woken after each command armed: it otherwise sleeps until its next keep-alive.
  // It sets itself while it runs and takes itself off at its end (a thread that is not the one set
  // changes nothing).
  void SetWakeOnArm(WorkerThread* sender);
  void ClearWakeOnArm(WorkerThread* sender);
  // Until the sender has taken every armed command, or the limit passes: for a caller that arms several
  // commands of one kind in turn, so that none replaces another the sender has not sent yet, however late
  // a busy machine lets the sender run. At once when no sender runs; false when the limit passed.
  bool WaitAllTaken(std::chrono::milliseconds limit);

 private:
  // Setters arm from any thread while the sender takes: under the lock a command is never torn, and
  // one armed between the sender's copy and its send is kept for the next pass.
  std::mutex lock_;
  std::condition_variable taken_;
  AdapterCommandDatagram mailboxes_[kQueuedCommandCount] = {};
  WorkerThread* wakeOnArm_ = nullptr;
};

extern AdapterCommandMailboxTable AdapterCommandMailboxes;

// The setters: each fills its command's mailbox for the adapter (1..254) and returns at once; the sender
// thread sends it within a pass. They return whether the command was armed.
bool PostAdapterReset(std::uint8_t value, int id);
bool PostRxSwitchCommand(std::uint8_t value, int id);
bool PostA429TxControl(std::uint32_t channel, std::uint32_t flags, std::uint32_t masterRateUs, std::uint32_t slotCount,
                       std::uint32_t wordGap, int id);
bool PostA429TxData(std::uint32_t channel, std::uint32_t slot, std::uint32_t rateMultiple, std::uint32_t word, int id);
bool PostA429RxControl(std::uint32_t channel, std::uint32_t flags, std::uint32_t pollRateUs, int id);
bool PostA717RxControl(std::uint32_t value, std::uint32_t action, std::uint32_t wordsPerSubframe, int id);
bool PostNicIds(std::uint32_t bus0Mask, std::uint32_t bus1Mask, int id);
bool PostA429RecordControl(std::uint32_t action, std::uint32_t channel, std::uint32_t label, int id);
bool PostAscbRecordControl(std::uint32_t action, std::uint32_t kind, int id);
// The day word goes to byte 8 and the second word to byte 12, though the second word is passed first.
// The name is cut to 83 characters.
bool PostPlaybackControl(std::uint32_t mode, std::uint32_t secondWord, std::uint32_t dayWord, std::string_view name,
                         int id);
bool PostA717RecordControl(std::uint32_t action, int id);
bool PostMultiRecordControl(std::uint32_t action, std::uint32_t streams, int id);
bool PostExceedClear(int id);

// Sent at once from the calling thread through a socket of their own; each returns the send's result,
// -1 without sending when the adapter id is outside 1..254 or its address is unknown (one run-log line).
int SendHostPlaybackMode(int id, std::uint16_t port = kAdapterCommandPort);
int SendSwitchToLiveMode(int id, std::uint16_t port = kAdapterCommandPort);
int SendSetTimeFromPc(int id, std::uint16_t port = kAdapterCommandPort);
// The set-time command for a local calendar time: hours and minutes, day of year from 1, seconds.
AdapterCommandDatagram MakeSetTimeCommand(const std::tm& localTime);

// One pass of the sender at a time: the mailboxes in their order, and every 500th pass a keep-alive to
// each live adapter. A pass stands for 2 ms of the sender's time: the thread runs one only when a command
// is armed or a keep-alive is due, and counts the passes it slept through, so a keep-alive still goes out
// about once a second.
class AdapterCommandSender {
 public:
  explicit AdapterCommandSender(std::uint16_t commandPort = kAdapterCommandPort);
  ~AdapterCommandSender();
  AdapterCommandSender(const AdapterCommandSender&) = delete;
  AdapterCommandSender& operator=(const AdapterCommandSender&) = delete;

  // Opens and binds the socket and clears the start-up mailboxes, one run-log line a step; false when
  // a step failed (nothing is sent then).
  bool Open();
  // The armed mailboxes, and the keep-alives when the count reaches a multiple of 500 on the way; passes
  // is how far the count moves on (1 for one pass).
  void Pass(std::uint32_t passes = 1);
  std::uint32_t PassCount() const { return passCount_.load(); }

 private:
  void SendArmed(const AdapterCommandDatagram& armed);
  void SendKeepAlives();

  std::uint16_t commandPort_;
  std::unique_ptr<SocketClass> socket_;
  std::atomic<std::uint32_t> passCount_{0};
};

class KEST10CmdThread final : public WorkerThread {
 public:
  explicit KEST10CmdThread(std::uint16_t commandPort = kAdapterCommandPort);
  ~KEST10CmdThread() override;
  std::uint32_t PassCount() const { return sender_.PassCount(); }

 protected:
  void Execute() override;

 private:
  AdapterCommandSender sender_;
};

}  // namespace cvx
