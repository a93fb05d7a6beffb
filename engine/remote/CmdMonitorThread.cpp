#include "engine/remote/CmdMonitorThread.h"

#include <arpa/inet.h>

#include <algorithm>
#include <deque>
#include <mutex>

#include "engine/LastSettings.h"
#include "engine/RunLog.h"
#include "engine/adapter/KEST10Mon.h"
#include "engine/reception/ASCBABCThread.h"
#include "engine/reception/ASCBDReader.h"
#include "platform/ByteRecord.h"
#include "platform/RegistryStore.h"

namespace cvx {

namespace {

using namespace std::chrono_literals;

// The longest wait for a datagram (a stop ends it at once), and the pause after a receive that failed, so
// that the loop cannot spin. No datagram is ever followed by a pause: a peer that floods the port with
// datagrams it ignores must not make it miss the good ones.
constexpr auto kIdleWait = 100ms;

std::atomic<RemoteCommandTarget*> remoteCommandTarget{nullptr};

bool IsControlCharacter(std::uint8_t c) { return c < 0x20 || c == 0x7F; }

std::string MarkerComment(const RecordReader& datagram) {
  const std::size_t length = std::min(datagram.Size() - sizeof(CommandPortDatagram), kMaxMarkerCommentLength);
  const auto bytes = datagram.Bytes(sizeof(CommandPortDatagram), length);
  std::string comment(bytes.begin(), bytes.end());
  std::replace_if(comment.begin(), comment.end(), [](char c) { return IsControlCharacter(static_cast<std::uint8_t>(c)); }, ' ');
  return comment;
}

// The setting "CommandPortMagic", or the published default when it is absent or mistyped (then said in
// the run log, as the peers would be refused without a trace).
std::uint32_t CommandPortMagicSetting() {
  const std::optional<std::string> text = AppRegistry().ReadString("", "CommandPortMagic");
  if (!text || text->empty()) return kDefaultCommandPortMagic;
  if (const std::optional<std::uint32_t> magic = ParseUintText(*text)) return *magic;
  RunLogWrite("\n%-25s Command port: CommandPortMagic \"%.64s\" is not a number; the default 0x%08X is used",
              LogTimeNow().text, text->c_str(), kDefaultCommandPortMagic);
  return kDefaultCommandPortMagic;
}

bool IsSeparator(char c) { return c == ',' || c == ';' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

CheckedDatagram CheckCommandDatagram(const std::uint8_t* bytes, int length, std::uint32_t magic) {
  CheckedDatagram checked;
  if (length < 0) {
    checked.check = DatagramCheck::TooLong;
    return checked;
  }
  if (length < static_cast<int>(sizeof(CommandPortDatagram))) return checked;
  const RecordReader datagram(bytes, static_cast<std::size_t>(length));
  CommandPortDatagram head{};
  datagram.Read(0, head);
  if (head.CommandPortMagic != magic) {
    checked.check = DatagramCheck::WrongMagic;
    return checked;
  }
  checked.check = DatagramCheck::Accepted;
  checked.command.command = head.Command;
  if (head.Command == kRemoteEventMarker) checked.command.comment = MarkerComment(datagram);
  return checked;
}

bool IsRemoteCommand(std::uint32_t command) { return command >= kRemoteStartLive && command <= kRemoteEventMarker; }

bool IsLoopbackAddress(std::uint32_t hostOrderAddress) { return (hostOrderAddress >> 24) == 127; }

AllowedSenderList ParseAllowedSenders(std::string_view text) {
  AllowedSenderList list;
  std::size_t start = 0;
  while (start < text.size()) {
    if (IsSeparator(text[start])) {
      ++start;
      continue;
    }
    std::size_t end = start;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    const std::string entry(text.substr(start, end - start));
    std::uint32_t networkOrder = 0;
    if (ParseIpv4(entry, networkOrder)) {
      list.addresses.push_back(ntohl(networkOrder));
    } else {
      list.invalid.push_back(entry);
    }
    start = end;
  }
  return list;
}

bool CommandPortSenderAllowed(std::uint32_t senderHostOrder, const std::vector<std::uint32_t>& allowed) {
  return IsLoopbackAddress(senderHostOrder) ||
         std::find(allowed.begin(), allowed.end(), senderHostOrder) != allowed.end();
}

bool SenderLogLimiter::ShouldLog(std::uint32_t sender, std::chrono::steady_clock::time_point now) {
  const auto known = lastLogged_.find(sender);
  if (known != lastLogged_.end()) {
    if (now - known->second < kInterval) return false;
    known->second = now;
    return true;
  }
  if (lastLogged_.size() >= kMaxSenders) {
    std::erase_if(lastLogged_, [&](const auto& entry) { return now - entry.second >= kInterval; });
    if (lastLogged_.size() >= kMaxSenders) return false;
  }
  lastLogged_.emplace(sender, now);
  return true;
}

std::uint32_t CommandPortCounters::Received() const {
  return Queued + Short + TooLong + WrongMagic + NotReady + Unknown + SenderRefused + QueueFull + AlreadyRunning +
         MarkersDropped;
}

// Accepted commands on their way to the user-interface thread, in arrival order. The drain call is handed
// over to run only from the top of the event loop, one at a time, and it runs the commands one after
// another, so no command runs inside another one, inside a box (a nested event loop) or inside any wait of
// that thread. Only a close is carried out at once, wherever the thread is, as it ends the box or the wait
// rather than waiting for someone to end it. Commands 1 to 4 and event markers are bounded apart: a burst
// of markers never crowds out a stop, and a marker is never dropped for being a repeat. Shared with the
// queued call, so it outlives a port thread deleted while commands still wait.
class RemoteCommandQueue {
 public:
  enum class Push { Queued, QueuedAndDrainNeeded, RunAtOnce, Full, AlreadyRunning, MarkerDropped, FirstMarkerOfBurstDropped };

  // Worker thread.
  Push Add(RemoteCommand command) {
    std::lock_guard lock(mutex_);
    const bool marker = command.command == kRemoteEventMarker;
    if (command.command == kRemoteClose) return Push::RunAtOnce;
    if (marker) {
      if (markersWaiting_ >= kMaxWaitingEventMarkers) {
        if (markerBurstLogged_) return Push::MarkerDropped;
        markerBurstLogged_ = true;
        return Push::FirstMarkerOfBurstDropped;
      }
      markerBurstLogged_ = false;
      ++markersWaiting_;
    } else {
      if (running_.load() == command.command) return Push::AlreadyRunning;
      if (waiting_.size() - markersWaiting_ >= kMaxWaitingRemoteCommands) return Push::Full;
    }
    waiting_.push_back(std::move(command));
    if (drainHandedOver_) return Push::Queued;
    drainHandedOver_ = true;
    return Push::QueuedAndDrainNeeded;
  }

  // User-interface thread.
  void Drain() {
    for (;;) {
      RemoteCommand next;
      {
        std::lock_guard lock(mutex_);
        if (waiting_.empty()) {
          drainHandedOver_ = false;
          return;
        }
        next = std::move(waiting_.front());
        waiting_.pop_front();
        if (next.command == kRemoteEventMarker) --markersWaiting_;
        running_ = next.command;
      }
      Run(next);
      running_ = 0;
    }
  }

  // User-interface thread: a command handed over on its own.
  void Run(const RemoteCommand& command) {
    // The flag can have been cleared after the datagram was taken: a recording start of the main window
    // that waits in a box must not see remote commands run inside it. A close ends that box instead.
    RemoteCommandTarget* target = AppRemoteCommandTarget();
    if (!target || (command.command != kRemoteClose && !target->RemoteCommandsReady())) {
      ++counters.NotReadyAtRun;
      return;
    }
    CmdMonitorThread::ExecuteCommand(command);
  }

  CommandPortCounters counters;

 private:
  std::mutex mutex_;
  std::deque<RemoteCommand> waiting_;
  std::size_t markersWaiting_ = 0;
  // Set at the first marker dropped since one was last queued: one run-log line per burst.
  bool markerBurstLogged_ = false;
  bool drainHandedOver_ = false;
  // The command being carried out, 0 for none.
  std::atomic<std::uint32_t> running_{0};
};

CmdMonitorThread::CmdMonitorThread(std::uint16_t port) : queue_(std::make_shared<RemoteCommandQueue>()) {
  SetName("command-port");
  auto socket = std::make_unique<SocketClass>(SocketClass::kUdp);
  // No address reuse: a second instance must fail to claim the port rather than share its datagrams.
  if (socket->SetNonBlocking() == 0 && socket->Bind(port) == 0) socket_ = std::move(socket);

  magic_ = CommandPortMagicSetting();
  const AllowedSenderList allowed = ParseAllowedSenders(AppRegistry().ReadString("", "CommandPortAllowedSenders").value_or(""));
  allowedSenders_ = allowed.addresses;
  for (const std::string& entry : allowed.invalid) {
    RunLogWrite("\n%-25s Command port: allowed sender \"%s\" is not an IPv4 address and is ignored",
                LogTimeNow().text, entry.c_str());
  }
  Start();
}

CmdMonitorThread::~CmdMonitorThread() { Stop(); }

int CmdMonitorThread::BoundPort() const { return socket_ ? socket_->LocalPort() : -1; }

const CommandPortCounters& CmdMonitorThread::Counters() const { return queue_->counters; }

void CmdMonitorThread::Execute() {
  if (!socket_) return;
  // The slot also names the sender of a datagram too long for the buffer, so that the sender is checked
  // before the length.
  DatagramSlot slot{std::span(buffer_)};
  const int descriptor[] = {socket_->Handle()};
  while (WaitReadable(descriptor, kIdleWait)) {
    const int received = socket_->ReceiveMany({&slot, 1});
    if (received < 0) SleepFor(kIdleWait);
    if (received == 1) TakeDatagram(slot);
  }
  LogCounters();
}

void CmdMonitorThread::TakeDatagram(const DatagramSlot& slot) {
  if (!CommandPortSenderAllowed(slot.senderHostOrder, allowedSenders_)) {
    RefuseSender(slot.senderHostOrder);
    return;
  }
  CommandPortCounters& counters = queue_->counters;
  CheckedDatagram checked = CheckCommandDatagram(buffer_.data(), slot.length, magic_);
  switch (checked.check) {
    case DatagramCheck::Short: ++counters.Short; return;
    case DatagramCheck::TooLong: ++counters.TooLong; return;
    case DatagramCheck::WrongMagic: ++counters.WrongMagic; return;
    case DatagramCheck::Accepted: break;
  }
  // A close is never held back: it ends whatever the main window is waiting in.
  const RemoteCommandTarget* target = AppRemoteCommandTarget();
  if (!target || (checked.command.command != kRemoteClose && !target->RemoteCommandsReady())) {
    ++counters.NotReady;
    return;
  }
  if (!IsRemoteCommand(checked.command.command)) {
    ++counters.Unknown;
    return;
  }
  switch (queue_->Add(std::move(checked.command))) {
    // Counted before the hand-over, so that whoever sees the command carried out also sees it counted.
    case RemoteCommandQueue::Push::QueuedAndDrainNeeded:
      ++counters.Queued;
      QueueAtTopLevel([queue = queue_] { queue->Drain(); });
      break;
    case RemoteCommandQueue::Push::Queued: ++counters.Queued; break;
    case RemoteCommandQueue::Push::RunAtOnce:
      ++counters.Queued;
      Queue([queue = queue_, command = std::move(checked.command)] { queue->Run(command); });
      break;
    case RemoteCommandQueue::Push::Full: ++counters.QueueFull; break;
    case RemoteCommandQueue::Push::AlreadyRunning: ++counters.AlreadyRunning; break;
    case RemoteCommandQueue::Push::FirstMarkerOfBurstDropped:
      RunLogWrite("\n%-25s Command port: %zu event markers waiting, further markers dropped", LogTimeNow().text,
                  kMaxWaitingEventMarkers);
      [[fallthrough]];
    case RemoteCommandQueue::Push::MarkerDropped: ++counters.MarkersDropped; break;
  }
}

void CmdMonitorThread::RefuseSender(std::uint32_t sender) {
  ++queue_->counters.SenderRefused;
  if (!refusedLog_.ShouldLog(sender, std::chrono::steady_clock::now())) return;
  RunLogWrite("\n%-25s Command port: datagram from %s refused, sender not allowed", LogTimeNow().text,
              FormatIpv4(sender).c_str());
}

void CmdMonitorThread::LogCounters() const {
  const CommandPortCounters& c = queue_->counters;
  if (c.Received() == 0) return;
  RunLogWrite("\n%-25s Command port closed: %u datagrams, %u queued, %u short, %u too long, %u wrong magic, "
              "%u not ready, %u unknown, %u refused senders, %u dropped (queue full), %u dropped (already running), "
              "%u event markers dropped",
              LogTimeNow().text, c.Received(), c.Queued.load(), c.Short.load(), c.TooLong.load(),
              c.WrongMagic.load(), c.NotReady.load(), c.Unknown.load(), c.SenderRefused.load(), c.QueueFull.load(),
              c.AlreadyRunning.load(), c.MarkersDropped.load());
}

void CmdMonitorThread::ExecuteCommand(const RemoteCommand& command) {
  RemoteCommandTarget* target = AppRemoteCommandTarget();
  if (!target) return;
  switch (command.command) {
    case kRemoteStartLive: target->RemoteStartLive(); break;
    case kRemoteStartRecording: target->RemoteStartRecording(); break;
    case kRemoteStopRecording: target->StopRecFrameBtnClick(); break;
    case kRemoteClose: target->CloseMainWindow(); break;
    case kRemoteEventMarker: target->RemoteAddEventMarker(command.comment); break;
    default: break;
  }
}

void SetRemoteCommandTarget(RemoteCommandTarget* target) { remoteCommandTarget.store(target); }
RemoteCommandTarget* AppRemoteCommandTarget() { return remoteCommandTarget.load(); }

std::optional<std::string_view> SystemUdpPortUse(std::uint32_t port) {
  struct SystemPorts {
    std::uint32_t first, last;
    std::string_view use;
  };
  static constexpr SystemPorts kSystemPorts[] = {
      {kAdapterStatusPort, kAdapterStatusPort, "the adapters' status"},
      {kAscbdFramePort, kAscbdFramePort, "ASCB-D frames"},
      {51012, 51015, "ARINC-429 reception"},
      {51016, 51016, "ARINC-717 reception"},
      {kAbcBus0Port, kAbcBus1Port, "ASCB-A/B/C frames"},
  };
  for (const SystemPorts& ports : kSystemPorts) {
    if (port >= ports.first && port <= ports.last) return ports.use;
  }
  return std::nullopt;
}

namespace {
std::unique_ptr<CmdMonitorThread> commandPortThread;
std::uint32_t commandPortNumber = 0;
CommandPortRefusal commandPortRefusal = CommandPortRefusal::None;

CommandPortRefusal RefusalOf(std::uint32_t port) {
  if (port == 0 || port > 0xFFFF) {
    RunLogWrite("\n%-25s Command port: CommandPort %u is not a UDP port (1 to 65535); the command port stays closed",
                LogTimeNow().text, port);
    return CommandPortRefusal::InvalidPort;
  }
  if (const auto use = SystemUdpPortUse(port)) {
    RunLogWrite("\n%-25s Command port: CommandPort %u is the port of %.*s; the command port stays closed",
                LogTimeNow().text, port, static_cast<int>(use->size()), use->data());
    return CommandPortRefusal::SystemPort;
  }
  return CommandPortRefusal::None;
}
}  // namespace

void RestartCommandPortThread() {
  StopCommandPortThread();
  commandPortNumber = LastSettings.CommandPort;
  commandPortRefusal = RefusalOf(commandPortNumber);
  if (commandPortRefusal != CommandPortRefusal::None) return;
  commandPortThread = std::make_unique<CmdMonitorThread>(static_cast<std::uint16_t>(commandPortNumber));
}

void StopCommandPortThread() { commandPortThread.reset(); }

bool CommandPortClaimed() { return commandPortThread && commandPortThread->HoldsSocket(); }

std::uint32_t CommandPortNumber() { return commandPortNumber; }

CommandPortRefusal LastCommandPortRefusal() { return commandPortRefusal; }

}  // namespace cvx
