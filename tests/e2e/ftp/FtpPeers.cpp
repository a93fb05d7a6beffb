/*
 * Runs the simulator's FTP server as a child process and sets up addresses that leave connection
 * attempts unanswered, for the end-to-end tests. Both rest on the same non-blocking connect with a
 * bounded wait: the server counts as ready once its log says it listens and a connection succeeds,
 * and the silent address is proved by a probe that fails. Each object holds its process, folder or
 * sockets and releases them in its destructor.
 */
#include "tests/e2e/ftp/FtpPeers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/TempBaseFolder.h"
#include "tests/support/WaitUntil.h"

namespace cvx::testing {

namespace {

sockaddr_in SocketAddress(const std::string& address, std::uint16_t port) {
  sockaddr_in socketAddress{};
  socketAddress.sin_family = AF_INET;
  socketAddress.sin_port = htons(port);
  inet_pton(AF_INET, address.c_str(), &socketAddress.sin_addr);
  return socketAddress;
}

// Starts a connection attempt without waiting: the socket, or -1.
int StartConnecting(const std::string& address, std::uint16_t port) {
  // SOCK_NONBLOCK makes connect return at once; its outcome is read later, in Connected.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  const sockaddr_in to = SocketAddress(address, port);
  ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  return fd;
}

// True when the attempt was accepted within the wait.
bool Connected(int fd, int waitMs) {
  pollfd waiter{fd, POLLOUT, 0};
  int error = 1;
  socklen_t length = sizeof error;
  // A socket also becomes writable when its attempt fails, so SO_ERROR decides: 0 means connected,
  // and a refusal leaves its error code there.
  return ::poll(&waiter, 1, waitMs) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 &&
         error == 0;
}

bool AcceptsConnections(const std::string& address, std::uint16_t port) {
  const int fd = StartConnecting(address, port);
  const bool connected = Connected(fd, 200);
  ::close(fd);
  return connected;
}

}  // namespace

std::uint32_t HostOrderAddress(const std::string& dotted) {
  in_addr address{};
  inet_pton(AF_INET, dotted.c_str(), &address);
  return ntohl(address.s_addr);
}

std::string MakeTempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "cvx-ftp-XXXXXX").string();
  // mkdtemp replaces the X letters in the string itself, so pattern is the folder's name
  // afterwards.
  return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

void RemoveFolder(const std::string& folder) {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

SimulatedAdapterFtp::SimulatedAdapterFtp(const std::string& address, const std::vector<std::string>& options)
    : folder_(MakeTempFolder()), root_(folder_ + "/media"), logPath_(folder_ + "/ftp.log") {
  std::vector<std::string> argv{kPython, SourcePath("tools/kestrel-sim/ftp_server.py"), "--address", address,
                                "--root", root_, "--log", logPath_};
  // The caller's options follow the fixed ones.
  argv.insert(argv.end(), options.begin(), options.end());
  process_ = std::make_unique<ChildProcess>(argv);
  // The log line alone is not enough; a connection must also be taken. If the wait ends first,
  // Ready() stays false.
  ready_ = WaitUntil([&] { return Log().find("\"listening\"") != std::string::npos && AcceptsConnections(address, 21); });
}

SimulatedAdapterFtp::~SimulatedAdapterFtp() {
  // The server is stopped before its folder goes, so it cannot write there during the removal.
  process_.reset();
  RemoveFolder(folder_);
}

std::string SimulatedAdapterFtp::Log() const { return ReadFileText(logPath_); }

bool SimulatedAdapterFtp::Received(const std::string& command, const std::string& argument) const {
  // The text must match the log's JSON spacing and key order exactly.
  const std::string entry = "\"command\": \"" + command + "\", \"argument\": \"" + argument + "\"";
  return Log().find(entry) != std::string::npos;
}

UnansweringAddress::UnansweringAddress(const std::string& address, std::uint16_t port) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in local = SocketAddress(address, port);
  if (::bind(listener_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 || ::listen(listener_, 0) != 0) {
    return;
  }
  // With a backlog of 0 the queue holds one connection; once it is full, new attempts get no answer.
  queued_.push_back(StartConnecting(address, port));
  // The first connection must be in the queue before more are tried.
  if (!Connected(queued_.front(), 30000)) return;
  queued_.push_back(StartConnecting(address, port));
  const int probe = StartConnecting(address, port);
  // The probe must stay unconnected for 500 ms.
  unanswered_ = !Connected(probe, 500);
  ::close(probe);
}

UnansweringAddress::~UnansweringAddress() {
  for (int fd : queued_) ::close(fd);
  if (listener_ >= 0) ::close(listener_);
}

}  // namespace cvx::testing
