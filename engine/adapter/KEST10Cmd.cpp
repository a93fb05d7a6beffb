/*
 * Sends commands to adapters as fixed-size UDP datagrams, in two ways. The Post functions build a
 * datagram and arm it in a table with one mailbox per command code; AdapterCommandSender::Pass
 * later empties the table, sends what it took and adds the keep-alives. The Send functions bypass
 * the table and send at once on the calling thread through a socket of their own. KEST10CmdThread
 * drives the sender, sleeping until the next keep-alive is due or until Arm wakes it. The table's
 * lock covers the mailboxes and the wake target, but not the sending.
 */
#include "engine/adapter/KEST10Cmd.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "engine/IrigTime.h"
#include "engine/RunLog.h"
#include "engine/Socketclass.h"
#include "engine/adapter/AdapterTables.h"

namespace cvx {

AdapterCommandMailboxTable AdapterCommandMailboxes;

namespace {

using Code = AdapterCommandCode;

// At 2 ms a pass, 500 passes make one round of keep-alives a second.
constexpr std::uint32_t kKeepAlivePasses = 500;
constexpr std::chrono::milliseconds kSenderPass{2};
constexpr std::uint32_t kHostPlaybackMode = 0x20;
constexpr std::size_t kPlaybackNameOffset = 16;
constexpr std::size_t kPlaybackNameField = sizeof(AdapterCommandDatagram) - kPlaybackNameOffset;

// A queued command's run-log texts: its Sent line is "<logName> CMD Sent: %d", its error line
// "<errorText> sendto: %d".
struct QueuedCommand {
  Code code;
  const char* logName;
  const char* errorText;
};

// In send order.
constexpr QueuedCommand kQueuedCommands[kQueuedCommandCount] = {
    {Code::RxSwitch, "CMD RX Switch", "CMD Error during RX SW CMD"},
    {Code::AdapterReset, "KS10 RESET", "KS10 RESET CMD Error during CMD"},
    {Code::A429RxControl, "KS10 ARINC-429 RX CTL", "KS10 ARINC-429 RX CTL CMD Error during CMD"},
    {Code::A429TxControl, "KS10 ARINC-429 TX CTL", "KS10 ARINC-429 TX CTL CMD Error during CMD"},
    {Code::A429TxData, "KS10 ARINC-429 TX DATA", "KS10 ARINC-429 TX DATA CMD Error during CMD"},
    {Code::A429RecordControl, "KS10 ARINC-429 REC CTL", "KS10 ARINC-429 REC CTL CMD Error during CMD"},
    {Code::AscbRecordControl, "KS10 ASCB REC CTL", "KS10 ASCB REC CTL CMD Error during CMD"},
    {Code::A717RxControl, "KS10 ARINC-717 RX CTL", "KS10 ARINC-717 RX CTL CMD Error during CMD"},
    {Code::NicIds, "KS10 NIC IDS", "KS10 NIC IDS CMD Error during CMD"},
    {Code::PlaybackControl, "ASCB Playback Control", "ASCB Playback Control CMD Error during CMD"},
    {Code::A717RecordControl, "KS10 ARINC-717 REC CTL", "KS10 ARINC-717 REC CTL CMD Error during CMD"},
    {Code::MultiRecordControl, "KS10 MULT REC CTL", "KS10 MULT REC CTL CMD Error during CMD"},
    {Code::ExceedClear, "KS10 EXCEED CLEAR", "KS10 EXCEED CLEAR CMD Error during CMD"},
};

// Commands of these kinds armed before the sender opened are dropped; the other queued kinds stay
// armed and go out on the first pass.
constexpr Code kDisarmedAtSenderStart[] = {Code::RxSwitch,      Code::AdapterReset, Code::A429RxControl,
                                           Code::A429TxControl, Code::A429TxData,   Code::A717RxControl};

constexpr std::uint32_t kCodeMask = 0xFFFFFF;

// Word0 of an armed command holds the adapter id in its top byte and the code in the 24 bits
// below: id 5 with code 0x12 is 0x05000012.
std::uint32_t CodeOf(const AdapterCommandDatagram& command) { return command.Word0 & kCodeMask; }
int AdapterIdOf(const AdapterCommandDatagram& command) { return static_cast<int>(command.Word0 >> 24); }

// The mailbox index of a queued command, or kQueuedCommandCount for a command that has none.
std::size_t MailboxOf(std::uint32_t code) {
  // A row's position in kQueuedCommands is also its mailbox index, so moving a row changes the
  // order of sending.
  std::size_t index = 0;
  while (index < kQueuedCommandCount && static_cast<std::uint32_t>(kQueuedCommands[index].code) != code) ++index;
  return index;
}

AdapterCommandDatagram NewCommand(Code code) {
  // Zeroed, so payload bytes that a command does not set go out as 0.
  AdapterCommandDatagram command{};
  command.Word0 = static_cast<std::uint32_t>(code);
  return command;
}

// Offsets are byte positions in the whole datagram, checked against the payload at compile time.
template <std::size_t Offset, typename T>
void Put(AdapterCommandDatagram& command, T value) {
  // Word0 is out of reach here, and a value that would run past the end does not compile.
  static_assert(Offset >= offsetof(AdapterCommandDatagram, Payload) && Offset + sizeof(T) <= sizeof command);
  std::memcpy(reinterpret_cast<std::uint8_t*>(&command) + Offset, &value, sizeof value);
}

// Most payloads are 32-bit words one after another from byte 4.
template <typename... Words>
AdapterCommandDatagram WordsCommand(Code code, Words... words) {
  static_assert(sizeof...(words) * 4 <= sizeof(AdapterCommandDatagram::Payload));
  AdapterCommandDatagram command = NewCommand(code);
  const std::uint32_t values[] = {static_cast<std::uint32_t>(words)...};
  std::memcpy(command.Payload, values, sizeof values);
  return command;
}

void PutPlaybackName(AdapterCommandDatagram& command, std::string_view name) {
  // The last byte of the field stays 0 from NewCommand and ends the name, so a longer name is cut.
  const std::size_t n = std::min(name.size(), kPlaybackNameField - 1);
  std::memcpy(reinterpret_cast<std::uint8_t*>(&command) + kPlaybackNameOffset, name.data(), n);
}

void LogRefusedId(const char* logName, int id) {
  RunLogWrite("\n%-25s %s CMD refused: adapter id %d is not 1..254", LogTimeNow().text, logName, id);
}

// -1 without sending to an adapter with no known address: a send to 0.0.0.0 would reach this machine.
int SendCommandDatagram(SocketClass& socket, int id, const AdapterCommandDatagram& command, std::uint16_t port) {
  // An id out of range is treated like an adapter without an address, so both end in the same -1.
  const std::uint32_t address = IsAdapterId(id) ? AdapterLink.Address(id) : 0;
  if (address == 0) return -1;
  return socket.SendToAddress(address, port, sizeof command, &command);
}

int SendDirect(const AdapterCommandDatagram& command, int id, std::uint16_t port, const char* logName) {
  // SendCommandDatagram would refuse both cases too; they are checked here first so that the log
  // gives the reason. A failure of the send itself shows only in the result.
  if (!IsAdapterId(id)) {
    LogRefusedId(logName, id);
    return -1;
  }
  if (AdapterLink.Address(id) == 0) {
    RunLogWrite("\n%-25s %s CMD refused: adapter %d has no address", LogTimeNow().text, logName, id);
    return -1;
  }
  SocketClass socket(SocketClass::kUdp);
  return SendCommandDatagram(socket, id, command, port);
}

}  // namespace

bool AdapterCommandMailboxTable::Arm(const AdapterCommandDatagram& command, int id) {
  const std::size_t mailbox = MailboxOf(CodeOf(command));
  // Codes without a row, such as SetTime and KeepAlive, cannot be queued and are refused without a
  // log line.
  if (mailbox == kQueuedCommandCount) return false;
  if (!IsAdapterId(id)) {
    LogRefusedId(kQueuedCommands[mailbox].logName, id);
    return false;
  }
  std::lock_guard lock(lock_);
  // A mailbox holds one command, so a second one of the same code replaces the first if no pass
  // came between, even when it is for another adapter. Two PostA429TxData calls in a row for slots
  // 1 and 2 may send only slot 2; WaitAllTaken between them lets the first be taken.
  mailboxes_[mailbox] = command;
  // The id is at least 1, so an armed Word0 is never 0, and 0 can mark an empty mailbox.
  mailboxes_[mailbox].Word0 = static_cast<std::uint32_t>(id) << 24 | CodeOf(command);
  // Under the lock, so a sender that has just taken itself off is never woken.
  if (wakeOnArm_) wakeOnArm_->Wake();
  return true;
}

void AdapterCommandMailboxTable::SetWakeOnArm(WorkerThread* sender) {
  std::lock_guard lock(lock_);
  wakeOnArm_ = sender;
}

void AdapterCommandMailboxTable::ClearWakeOnArm(WorkerThread* sender) {
  std::lock_guard lock(lock_);
  // A sender that registered later keeps its place when an earlier one signs off.
  if (wakeOnArm_ == sender) wakeOnArm_ = nullptr;
}

// Copies the armed commands out in table order, not in the order of arming. The caller sends from
// its copy after the lock is released, so Arm never waits for the network.
std::size_t AdapterCommandMailboxTable::TakeArmed(ArmedCommands& out) {
  std::size_t count = 0;
  {
    std::lock_guard lock(lock_);
    for (AdapterCommandDatagram& mailbox : mailboxes_) {
      if (mailbox.Word0 == 0) continue;
      out[count++] = mailbox;
      // Clearing Word0 is enough to empty the mailbox; the old payload stays until Arm overwrites
      // the whole datagram.
      mailbox.Word0 = 0;
    }
  }
  if (count != 0) taken_.notify_all();
  return count;
}

// True means the commands were taken from the table, not that they have been sent. With no wake
// target set it is true at once, even with mailboxes still armed; false means the limit passed
// first.
bool AdapterCommandMailboxTable::WaitAllTaken(std::chrono::milliseconds limit) {
  std::unique_lock lock(lock_);
  return taken_.wait_for(lock, limit, [this] {
    return wakeOnArm_ == nullptr ||
           std::all_of(std::begin(mailboxes_), std::end(mailboxes_), [](const auto& mailbox) { return mailbox.Word0 == 0; });
  });
}

void AdapterCommandMailboxTable::DisarmAtSenderStart() {
  std::lock_guard lock(lock_);
  // Each code in the list must have a row in kQueuedCommands, or MailboxOf would give an index
  // past the last queued command.
  for (Code code : kDisarmedAtSenderStart) mailboxes_[MailboxOf(static_cast<std::uint32_t>(code))].Word0 = 0;
}

void AdapterCommandMailboxTable::DisarmAll() {
  std::lock_guard lock(lock_);
  for (AdapterCommandDatagram& mailbox : mailboxes_) mailbox = AdapterCommandDatagram{};
}

bool PostAdapterReset(std::uint8_t value, int id) {
  AdapterCommandDatagram command = NewCommand(Code::AdapterReset);
  Put<4>(command, value);
  return AdapterCommandMailboxes.Arm(command, id);
}

bool PostRxSwitchCommand(std::uint8_t value, int id) {
  AdapterCommandDatagram command = NewCommand(Code::RxSwitch);
  Put<4>(command, value);
  return AdapterCommandMailboxes.Arm(command, id);
}

bool PostA429TxControl(std::uint32_t channel, std::uint32_t flags, std::uint32_t masterRateUs, std::uint32_t slotCount,
                       std::uint32_t wordGap, int id) {
  return AdapterCommandMailboxes.Arm(WordsCommand(Code::A429TxControl, channel, flags, masterRateUs, slotCount, wordGap),
                                     id);
}

bool PostA429TxData(std::uint32_t channel, std::uint32_t slot, std::uint32_t rateMultiple, std::uint32_t word, int id) {
  return AdapterCommandMailboxes.Arm(WordsCommand(Code::A429TxData, channel, slot, rateMultiple, word), id);
}

bool PostA429RxControl(std::uint32_t channel, std::uint32_t flags, std::uint32_t pollRateUs, int id) {
  return AdapterCommandMailboxes.Arm(WordsCommand(Code::A429RxControl, channel, flags, pollRateUs), id);
}

bool PostA717RxControl(std::uint32_t value, std::uint32_t action, std::uint32_t wordsPerSubframe, int id) {
  return AdapterCommandMailboxes.Arm(WordsCommand(Code::A717RxControl, value, action, wordsPerSubframe), id);
}

bool PostNicIds(std::uint32_t bus0Mask, std::uint32_t bus1Mask, int id) {
  return AdapterCommandMailboxes.Arm(WordsCommand(Code::NicIds, bus0Mask, bus1Mask), id);
}

bool PostA429RecordControl(std::uint32_t action, std::uint32_t channel, std::uint32_t label, int id) {
  return AdapterCommandMailboxes.Arm(WordsCommand(Code::A429RecordControl, action, channel, label), id);
}

bool PostAscbRecordControl(std::uint32_t action, std::uint32_t kind, int id) {
  return AdapterCommandMailboxes.Arm(WordsCommand(Code::AscbRecordControl, action, kind), id);
}

bool PostPlaybackControl(std::uint32_t mode, std::uint32_t secondWord, std::uint32_t dayWord, std::string_view name,
                         int id) {
  // The wire order differs from the parameter order: mode is at byte 4, dayWord at 8, secondWord
  // at 12, and the name follows at 16.
  AdapterCommandDatagram command = WordsCommand(Code::PlaybackControl, mode, dayWord, secondWord);
  PutPlaybackName(command, name);
  return AdapterCommandMailboxes.Arm(command, id);
}

bool PostA717RecordControl(std::uint32_t action, int id) {
  return AdapterCommandMailboxes.Arm(WordsCommand(Code::A717RecordControl, action), id);
}

bool PostMultiRecordControl(std::uint32_t action, std::uint32_t streams, int id) {
  return AdapterCommandMailboxes.Arm(WordsCommand(Code::MultiRecordControl, action, streams), id);
}

bool PostExceedClear(int id) { return AdapterCommandMailboxes.Arm(NewCommand(Code::ExceedClear), id); }

// Sends only a mode byte, with the rest of the payload 0. It leaves a playback command waiting in
// the mailbox untouched.
int SendHostPlaybackMode(int id, std::uint16_t port) {
  AdapterCommandDatagram command = NewCommand(Code::PlaybackControl);
  Put<4>(command, static_cast<std::uint8_t>(kHostPlaybackMode));
  return SendDirect(command, id, port, "ASCB Playback Control");
}

int SendSwitchToLiveMode(int id, std::uint16_t port) {
  return SendDirect(NewCommand(Code::SwitchToLiveMode), id, port, "KS10 SWITCH TO LIVE");
}

int SendSetTimeFromPc(int id, std::uint16_t port) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return SendDirect(MakeSetTimeCommand(local), id, port, "KS10 SET TIME");
}

// Packs the time as 16-bit words of packed BCD. For 1 February, 14:35:27, byte 4 gets 0x1435, byte
// 6 gets day 0x0032 (tm_yday 31 plus 1), byte 8 gets 0 and byte 10 gets 0x2700, the seconds in the
// high half.
AdapterCommandDatagram MakeSetTimeCommand(const std::tm& localTime) {
  const auto bcd = [](int n) { return ToPackedBcd(static_cast<std::uint32_t>(n)); };
  AdapterCommandDatagram command = NewCommand(Code::SetTime);
  Put<4>(command, static_cast<std::uint16_t>((bcd(localTime.tm_hour) << 8) + bcd(localTime.tm_min)));
  // The calendar counts the day of year from 0, the adapter from 1.
  Put<6>(command, static_cast<std::uint16_t>(bcd(localTime.tm_yday + 1)));
  Put<8>(command, std::uint16_t{0});
  Put<10>(command, static_cast<std::uint16_t>((bcd(localTime.tm_sec) & 0xFF) << 8));
  return command;
}

AdapterCommandSender::AdapterCommandSender(std::uint16_t commandPort) : commandPort_(commandPort) {}

AdapterCommandSender::~AdapterCommandSender() = default;

// Each failing step drops the socket again, and Pass does nothing without one. The mailboxes are
// touched only after the last step succeeds, so a failed open leaves armed commands as they were.
bool AdapterCommandSender::Open() {
  socket_ = std::make_unique<SocketClass>(SocketClass::kUdp);
  if (!socket_->Valid()) {
    socket_.reset();
    RunLogWrite("\n%-25s CMD Cannot Open Datagram Socket", LogTimeNow().text);
    return false;
  }
  RunLogWrite("\n%-25s CMD Datagram Socket Opened Successfully", LogTimeNow().text);
  if (socket_->SetBroadcast() != 0) {
    socket_.reset();
    RunLogWrite("\n%-25s CMD Cannot Set the Socket Options", LogTimeNow().text);
    return false;
  }
  RunLogWrite("\n%-25s CMD Set Socket Option Successful", LogTimeNow().text);
  // Port 0 lets the system choose a free local port.
  if (socket_->Bind(0) != 0) {
    socket_.reset();
    RunLogWrite("\n%-25s CMD Client cannot get the port", LogTimeNow().text);
    return false;
  }
  RunLogWrite("\n%-25s CMD Bind OK on CMD/Keepalive Socket", LogTimeNow().text);
  AdapterCommandMailboxes.DisarmAtSenderStart();
  passCount_ = 0;
  return true;
}

// Counts the given number of passes as gone by, but empties the table only once, however many they
// are.
void AdapterCommandSender::Pass(std::uint32_t passes) {
  if (!socket_) return;
  const std::uint32_t before = passCount_.fetch_add(passes);
  ArmedCommands armed;
  const std::size_t count = AdapterCommandMailboxes.TakeArmed(armed);
  for (std::size_t i = 0; i < count; ++i) SendArmed(armed[i]);
  // A round is due when the count crosses a multiple of 500: from 498 by 5 to 503 the quotient
  // goes from 0 to 1. A jump over several multiples still sends one round.
  if ((before + passes) / kKeepAlivePasses != before / kKeepAlivePasses) SendKeepAlives();
}

// A failed send is logged and not repeated: the adapter never acknowledges, so the operator acts on
// what its status shows.
void AdapterCommandSender::SendArmed(const AdapterCommandDatagram& armed) {
  // The lookup always finds a row, because Arm refuses codes that have none.
  const QueuedCommand& queued = kQueuedCommands[MailboxOf(CodeOf(armed))];
  AdapterCommandDatagram wire = armed;
  // The id serves only to find the address and is stripped here, so the adapter receives the bare
  // code.
  wire.Word0 = CodeOf(armed);
  const int result = SendCommandDatagram(*socket_, AdapterIdOf(armed), wire, commandPort_);
  RunLogWrite("\n%-25s %s CMD Sent: %d", LogTimeNow().text, queued.logName, result);
  if (result < 0) RunLogWrite("\n%-25s %s sendto: %d", LogTimeNow().text, queued.errorText, result);
}

void AdapterCommandSender::SendKeepAlives() {
  const AdapterCommandDatagram keepAlive = NewCommand(Code::KeepAlive);
  for (int id = kFirstAdapterId; id <= kLastAdapterId; ++id) {
    if (!AdapterLink.IsLive(id)) continue;
    const int result = SendCommandDatagram(*socket_, id, keepAlive, commandPort_);
    if (result < 0) RunLogWrite("\n%-25s CMD Error during Keep Alive: %3.3d sendto: %d", LogTimeNow().text, id, result);
  }
}

KEST10CmdThread::KEST10CmdThread(std::uint16_t commandPort) : sender_(commandPort) { SetName("adapter-command"); }

// Stop is called while sender_ still exists, since Execute works on it.
KEST10CmdThread::~KEST10CmdThread() { Stop(); }

// Pass n stands for the moment (n - 1) x 2 ms after the sender opened. The thread sleeps until the pass of
// the next keep-alive, and a command armed meanwhile wakes it for a pass of its own.
void KEST10CmdThread::Execute() {
  RunLogWrite("\n\n%-25s Corvexanth CMD THREAD ENTRY", LogTimeNow().text);
  if (!sender_.Open()) return;
  // A command armed between Open and this line wakes nobody but is not lost, since the first pass
  // follows and takes it.
  AdapterCommandMailboxes.SetWakeOnArm(this);
  const auto opened = std::chrono::steady_clock::now();
  while (!Terminated()) {
    const auto passesByNow = static_cast<std::uint32_t>((std::chrono::steady_clock::now() - opened) / kSenderPass) + 1;
    // The count grows by at least one even when two wake-ups fall within the same 2 ms. With 10
    // passes done and a wake at 19 ms, passesByNow is 10, so the target becomes 11 and one pass is
    // added.
    sender_.Pass(std::max(passesByNow, sender_.PassCount() + 1) - sender_.PassCount());
    const std::uint32_t keepAlivePass = (sender_.PassCount() / kKeepAlivePasses + 1) * kKeepAlivePasses;
    // After pass 10 the next keep-alive is pass 500, which stands for 499 x 2 = 998 ms after
    // opening; waking then gives passesByNow 500 and the round goes out.
    SleepUntil(opened + (keepAlivePass - 1) * kSenderPass);
  }
  // From here on Arm only stores commands, and WaitAllTaken no longer waits for this thread.
  AdapterCommandMailboxes.ClearWakeOnArm(this);
}

}  // namespace cvx
