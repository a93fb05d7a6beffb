// The one wrapper over IPv4 sockets: UDP or TCP, bind, connect, non-blocking mode, receive and send.
#pragma once

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace cvx {

// Room for one datagram of a batch, and what arrived in it.
struct DatagramSlot {
  std::span<std::uint8_t> room;
  // When not empty, the parts the datagram is scattered over instead of room.
  std::span<iovec> parts;
  // The datagram's length; -1 when it was larger than the room, and its bytes are not to be used.
  int length = 0;
  std::uint32_t senderHostOrder = 0;
  std::uint16_t senderPort = 0;
};

// Every operation returns -1 on failure, and -1 at once when the socket could not be created; no
// operation logs or shows anything, the callers decide what a failure means.
class SocketClass {
 public:
  static constexpr std::uint8_t kUdp = 1;
  static constexpr std::uint8_t kTcp = 2;

  // kind 1 makes a UDP socket, any other kind a TCP socket.
  explicit SocketClass(std::uint8_t kind);
  ~SocketClass();
  SocketClass(const SocketClass&) = delete;
  SocketClass& operator=(const SocketClass&) = delete;

  bool Valid() const { return fd_ >= 0; }
  bool IsUdp() const { return kind_ == kUdp; }
  // The descriptor, for callers that wait on several sockets at once; -1 when there is none.
  int Handle() const { return fd_; }

  // Binds to every local address on the port (0 = any free port).
  int Bind(std::uint16_t port);
  // Connects to an address given in host byte order. With a time-out (ms, above 0) the attempt gives up
  // after it rather than after the system's own connect time-out.
  int Connect(std::uint32_t hostOrderAddress, std::uint16_t port, int timeoutMs = 0);
  int SetNonBlocking();
  int SetBroadcast();
  // Asks for a receive buffer of that many bytes, past net.core.rmem_max where the process may
  // (SO_RCVBUFFORCE, with CAP_NET_ADMIN), else up to that limit; the system may grant more, or less, so
  // ReceiveBufferSize tells what holds.
  int SetReceiveBuffer(int bytes);
  // The receive buffer size, or -1.
  int ReceiveBufferSize() const;
  // The bound local port, or -1.
  int LocalPort() const;

  // UDP: one datagram from any sender, its length (0 for an empty one), or -1 when nothing waits, on
  // error, or when the datagram did not fit the buffer. TCP: the bytes read; in non-blocking mode 0 when
  // nothing is there to read; -1 when the peer closed or on error.
  int Receive(void* buffer, std::size_t capacity);
  // One datagram from any sender: its length as Receive gives it, with the sender's address (host byte
  // order) and port.
  int ReceiveFromAny(void* buffer, std::size_t capacity, std::uint32_t& senderHostOrder, std::uint16_t& senderPort);
  // The same, the datagram laid into the parts one after another; their sizes together are the capacity.
  int ReceiveScattered(std::span<iovec> parts, std::uint32_t& senderHostOrder, std::uint16_t& senderPort);
  // The datagrams that wait, one a slot, without waiting for more: how many slots were filled (at most
  // kMostDatagramsAtOnce), 0 when nothing waited, -1 on failure. One call into the system for them all.
  int ReceiveMany(std::span<DatagramSlot> slots);
  static constexpr std::size_t kMostDatagramsAtOnce = 32;
  // One datagram: its length when it came from the given sender (network byte order), 0 when it came from
  // another sender (it is discarded) or nothing waited.
  int ReceiveFrom(void* buffer, std::size_t capacity, std::uint32_t senderNetworkOrder);
  // Waits up to timeoutMs for something to read: 1 readable, 0 not, -1 error.
  int WaitReadable(int timeoutMs) const;

  // One datagram to a dotted IPv4 text; -1 also when the text is not an address.
  int SendTo(const std::string& dottedAddress, std::uint16_t port, std::size_t count, const void* bytes);
  int SendToAddress(std::uint32_t hostOrderAddress, std::uint16_t port, std::size_t count, const void* bytes);
  // On a connected TCP socket.
  int Send(const void* bytes, std::size_t count);

 private:
  int fd_ = -1;
  std::uint8_t kind_;
  bool nonBlocking_ = false;
  // Readiness poll of a non-blocking TCP receive, as the original class kept it (1 µs).
  int readinessTimeoutUs_ = 1;
};

// The receive buffer the UDP readers of adapter data ask for: a quarter second of a full gigabit link.
// Without CAP_NET_ADMIN Linux grants at most twice net.core.rmem_max (often 416 KiB in all), so what was
// granted is logged.
inline constexpr int kRequestedReceiveBuffer = 33554432;
// Below this a burst of frames (a gigabit link full of them) overflows the socket.
inline constexpr int kSufficientReceiveBuffer = 4 * 1024 * 1024;

// How a reader's run log tells its socket's receive buffer: "<head> original Value: N", "<head> <asked>:
// N" and "<head> New Value: N", with reader naming it in the line of ReceiveBufferAdvice.
struct ReceiveBufferLines {
  std::string head;  // "UDP 24K O_RCVBUF", "ARINC429 RX0 SO_RCVBUF"
  const char* asked;  // "Requested Value", "set to"
  std::string reader;  // "24K", "ARINC429 RX0"
};
// Asks for kRequestedReceiveBuffer with the reader's three run-log lines (the run log is the readers', not
// the socket's), each figure as read; a grant below 4 MiB adds the line of ReceiveBufferAdvice.
void RaiseReceiveBuffer(SocketClass& socket, const ReceiveBufferLines& lines);
// The run-log text (without time stamp) for a receive buffer granted below 4 MiB, with what was asked
// and how to raise the system's limit; empty for 4 MiB or more.
std::string ReceiveBufferAdvice(const std::string& reader, int asked, int granted);

// Parses a dotted IPv4 text into network byte order; false for anything that is not exactly an address.
bool ParseIpv4(const std::string& dotted, std::uint32_t& networkOrder);
// Host-order address as a dotted text.
std::string FormatIpv4(std::uint32_t hostOrderAddress);

}  // namespace cvx
