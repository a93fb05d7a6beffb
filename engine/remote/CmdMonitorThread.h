// The command port: other programs start reception, start and stop recording, close the program and add
// event markers with UDP datagrams; checked here, carried out by the main window, never answered.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/Socketclass.h"
#include "engine/remote/RemoteCommands.h"
#include "platform/WorkerThread.h"

namespace cvx {

inline constexpr std::size_t kCommandPortReceiveSize = 4096;
inline constexpr std::size_t kMaxMarkerCommentLength = 1024;
// The protocol word every sender puts in bytes 4..7: the bytes "CVXC". Peers may be told another value
// through the per-user setting "CommandPortMagic".
inline constexpr std::uint32_t kDefaultCommandPortMagic = 0x43585643;
// Accepted commands 1 to 4 that wait for the user-interface thread; more are dropped, so a flood of
// datagrams can neither grow a queue nor stack the main window's message boxes.
inline constexpr std::size_t kMaxWaitingRemoteCommands = 4;
// Event markers that wait, each with its own comment. A peer marks events in bursts and every marker
// counts, so they have a queue of their own; only past this many is one dropped.
inline constexpr std::size_t kMaxWaitingEventMarkers = 256;

// The fixed head of a command datagram; for command 5 the comment follows, up to the datagram's end.
#pragma pack(push, 1)
struct CommandPortDatagram {
  std::uint32_t Command;
  std::uint32_t CommandPortMagic;
};
#pragma pack(pop)
static_assert(sizeof(CommandPortDatagram) == 8);
static_assert(offsetof(CommandPortDatagram, Command) == 0);
static_assert(offsetof(CommandPortDatagram, CommandPortMagic) == 4);

struct RemoteCommand {
  std::uint32_t command = 0;
  std::string comment;
};

enum class DatagramCheck { Short, TooLong, WrongMagic, Accepted };

struct CheckedDatagram {
  DatagramCheck check = DatagramCheck::Short;
  RemoteCommand command;
};

// Checks one received datagram (length as the socket gave it, -1 for one longer than the 4,096 bytes
// read). Accepted ones carry their command; command 5 also its comment: the bytes from byte 8 on, at most
// 1,024, with every control character (NUL, CR, LF, ...) made a blank, because each marker is one line
// of a text file.
CheckedDatagram CheckCommandDatagram(const std::uint8_t* bytes, int length, std::uint32_t magic);

// Whether the command word names one of the five commands; others are accepted and do nothing.
bool IsRemoteCommand(std::uint32_t command);

// The whole 127.0.0.0/8 block is loopback.
bool IsLoopbackAddress(std::uint32_t hostOrderAddress);

struct AllowedSenderList {
  std::vector<std::uint32_t> addresses;  // host byte order
  std::vector<std::string> invalid;      // entries that are not dotted IPv4 addresses
};
// The setting "CommandPortAllowedSenders": dotted addresses separated by commas, semicolons or blanks.
AllowedSenderList ParseAllowedSenders(std::string_view text);

// Loopback senders and the listed ones; every other sender is refused.
bool CommandPortSenderAllowed(std::uint32_t senderHostOrder, const std::vector<std::uint32_t>& allowed);

// Allows one run-log line per sender per minute. It remembers at most kMaxSenders senders of the last
// minute; beyond that no line is written, so spoofed floods cannot grow it.
class SenderLogLimiter {
 public:
  static constexpr std::size_t kMaxSenders = 1024;
  static constexpr std::chrono::seconds kInterval{60};
  bool ShouldLog(std::uint32_t sender, std::chrono::steady_clock::time_point now);

 private:
  std::unordered_map<std::uint32_t, std::chrono::steady_clock::time_point> lastLogged_;
};

// What happened to the datagrams the port received.
struct CommandPortCounters {
  std::atomic<std::uint32_t> Queued{0};
  std::atomic<std::uint32_t> Short{0};
  std::atomic<std::uint32_t> TooLong{0};
  std::atomic<std::uint32_t> WrongMagic{0};
  std::atomic<std::uint32_t> NotReady{0};
  std::atomic<std::uint32_t> Unknown{0};
  std::atomic<std::uint32_t> SenderRefused{0};
  // Dropped because four commands were waiting already.
  std::atomic<std::uint32_t> QueueFull{0};
  // Dropped because the same command was still being carried out (commands 1 to 4).
  std::atomic<std::uint32_t> AlreadyRunning{0};
  // Event markers dropped because 256 were waiting already.
  std::atomic<std::uint32_t> MarkersDropped{0};
  // Queued, but `RemoteCommandsReady` was clear when the user-interface thread came to it.
  std::atomic<std::uint32_t> NotReadyAtRun{0};

  std::uint32_t Received() const;
};

class RemoteCommandQueue;

class CmdMonitorThread final : public WorkerThread {
 public:
  // Claims the UDP port on every local address (0: any free port) and starts at once. When the port
  // cannot be claimed the thread holds no socket and ends at once. Reads the per-user settings
  // "CommandPortMagic" and "CommandPortAllowedSenders" now; a change counts from the next restart.
  explicit CmdMonitorThread(std::uint16_t port);
  ~CmdMonitorThread() override;

  bool HoldsSocket() const { return socket_ != nullptr; }
  // The claimed port, or -1.
  int BoundPort() const;
  const CommandPortCounters& Counters() const;

  // Carries out one command through the installed target, on the user-interface thread.
  static void ExecuteCommand(const RemoteCommand& command);

 protected:
  void Execute() override;

 private:
  // The sender first, then the datagram; one that is not taken costs its counter and nothing more.
  void TakeDatagram(const DatagramSlot& slot);
  void RefuseSender(std::uint32_t sender);
  void LogCounters() const;

  std::unique_ptr<SocketClass> socket_;
  std::uint32_t magic_ = kDefaultCommandPortMagic;
  std::vector<std::uint32_t> allowedSenders_;
  SenderLogLimiter refusedLog_;
  std::shared_ptr<RemoteCommandQueue> queue_;
  std::array<std::uint8_t, kCommandPortReceiveSize> buffer_{};
};

// The main window installs itself before the command port starts and removes itself (nullptr) after the
// port has stopped. With none installed, datagrams are dropped as while `RemoteCommandsReady` is clear.
void SetRemoteCommandTarget(RemoteCommandTarget* target);
RemoteCommandTarget* AppRemoteCommandTarget();

// What a port is used for when the system binds it for itself (the adapters send to these), or nothing.
// The command port never takes one: it would take the adapters' datagrams first.
std::optional<std::string_view> SystemUdpPortUse(std::uint32_t port);

// Why the command port was not opened on the settings' port, besides a port another program holds.
enum class CommandPortRefusal { None, InvalidPort, SystemPort };

// The process's one command-port thread, for the program start, the administration tool and the close;
// user-interface thread only. Restart deletes the running thread (terminate, wait, delete) and creates
// one on `LastSettings.CommandPort`; a value of 0 or above 65535, or a port the system binds for itself,
// is refused with one run-log line and claims no port.
void RestartCommandPortThread();
void StopCommandPortThread();
// Whether the command-port thread holds its socket; false when there is none. The main window's warning
// at its first show names CommandPortNumber(): the port from the settings that was tried, and the
// refusal of the last restart.
bool CommandPortClaimed();
std::uint32_t CommandPortNumber();
CommandPortRefusal LastCommandPortRefusal();

}  // namespace cvx
