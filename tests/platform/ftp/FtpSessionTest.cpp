/*
 * Drives the FTP client session against input it must refuse and against a small server running on
 * a thread of the test. The refusal tests need no server, since a bad host, a bad login or a
 * missing connection has to be caught by the session itself. The upload test logs in, sends a file
 * over a passive data connection and compares the server's closing reply with the result that the
 * session returns. The server shares the uploaded bytes with the test under a mutex and its stop
 * request through an atomic flag.
 */
#include "platform/ftp/FtpSession.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "tests/support/TempBaseFolder.h"

namespace cvx {
namespace {

TEST(FtpSession, RefusesHostsThatAreNotAnAdapterAddress) {
  // Only a plain dotted IPv4 address passes. A trailing blank, a part above 255 and a host name
  // each fail, and the last entry would carry a second command line.
  for (const char* host : {"", "0.0.0.0", "adapter.local", "127.0.0.1 ", "127.0.0.256", "127.0.0.1\r\nUSER x"}) {
    SCOPED_TRACE(host);
    FtpSession session;
    FtpSettings settings;
    settings.host = host;
    const FtpResult result = session.Connect(settings);
    EXPECT_EQ(result.failure, FtpFailure::kRefused);
    EXPECT_FALSE(result.message.empty());
    EXPECT_FALSE(session.Connected());
  }
}

TEST(FtpSession, RefusesALoginHoldingALineBreak) {
  FtpSession session;
  FtpSettings settings;
  settings.host = "127.0.0.1";
  settings.login = {"k\r\nDELE system.cfg", "p"};
  EXPECT_EQ(session.Connect(settings).failure, FtpFailure::kRefused);
}

TEST(FtpSession, DoesNothingWithoutASession) {
  FtpSession session;
  // Starts filled so that the test can see List empty its output even when it refuses.
  std::vector<std::string> names{"stale"};
  EXPECT_EQ(session.Put("/dev/null", "system.cfg").failure, FtpFailure::kRefused);
  EXPECT_EQ(session.Get("system.cfg", "/tmp/never-written").failure, FtpFailure::kRefused);
  EXPECT_EQ(session.List(names).failure, FtpFailure::kRefused);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(session.Site("Reset").failure, FtpFailure::kRefused);
  session.Disconnect();
}

// A one-client FTP server on loopback, passive mode only, that keeps the bytes of an upload and then
// answers it with the reply given, as a server whose disk failed under the transfer does.
class UploadAnsweringPeer {
 public:
  // Listen writes the chosen port into controlPort_ while control_ is being initialized. The
  // thread starts in the body because mutex_ and uploaded_ are declared after thread_ and must
  // exist before Serve uses them.
  explicit UploadAnsweringPeer(std::string afterUpload)
      : afterUpload_(std::move(afterUpload)), control_(Listen(controlPort_)) {
    thread_ = std::thread([this] { Serve(); });
  }
  ~UploadAnsweringPeer() {
    // The flag has to be set before the join, or a Serve still waiting for a client would never
    // return. The listener is closed after the join, when the thread no longer polls it.
    stop_ = true;
    thread_.join();
    ::close(control_);
  }

  std::uint16_t Port() const { return controlPort_; }
  std::string Uploaded() {
    std::lock_guard lock(mutex_);
    return uploaded_;
  }

 private:
  static int Listen(std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 in the zeroed address lets the system pick a free port, which getsockname then reads
    // back for the caller.
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(fd, 1), 0);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
  }
  // Waits for the descriptor to be readable, looking at the stop request now and then.
  bool Readable(int fd) {
    pollfd waiter{fd, POLLIN, 0};
    while (!stop_) {
      // A wait lasts at most 20 ms, so a stop request is noticed soon even when the peer stays
      // silent.
      if (::poll(&waiter, 1, 20) > 0) return true;
    }
    return false;
  }
  int Accept(int listener) { return Readable(listener) ? ::accept(listener, nullptr, nullptr) : -1; }
  static void Send(int fd, const std::string& text) { ::send(fd, text.data(), text.size(), MSG_NOSIGNAL); }

  bool ReadLine(int fd, std::string& pending, std::string& line) {
    // TCP keeps no line borders: one read may bring half a line or several. What follows the first
    // line end stays in pending for the next call.
    for (std::size_t end; (end = pending.find("\r\n")) == std::string::npos;) {
      char chunk[512];
      const ssize_t n = Readable(fd) ? ::recv(fd, chunk, sizeof chunk, 0) : -1;
      if (n <= 0) return false;
      pending.append(chunk, static_cast<std::size_t>(n));
    }
    const std::size_t end = pending.find("\r\n");
    line = pending.substr(0, end);
    // With "USER k\r\nPASS p\r\n" pending, end is 6, the line is "USER k", and erasing 8
    // characters leaves the PASS line.
    pending.erase(0, end + 2);
    return true;
  }

  void TakeUpload(int listener) {
    const int data = Accept(listener);
    char chunk[4096];
    // The upload ends when the client closes the data connection and recv returns 0. A failed
    // accept leaves data at -1 and skips the loop.
    for (ssize_t n; data >= 0 && Readable(data) && (n = ::recv(data, chunk, sizeof chunk, 0)) > 0;) {
      std::lock_guard lock(mutex_);
      uploaded_.append(chunk, static_cast<std::size_t>(n));
    }
    if (data >= 0) ::close(data);
  }

  void Serve() {
    const int client = Accept(control_);
    if (client < 0) return;
    Send(client, "220 Ready\r\n");
    int dataListener = -1;
    std::string pending;
    for (std::string line; ReadLine(client, pending, line);) {
      // A verb without an argument has no blank. find then gives npos and substr takes the whole
      // line.
      const std::string verb = line.substr(0, line.find(' '));
      if (verb == "USER") {
        Send(client, "331 Password please\r\n");
      } else if (verb == "PASS") {
        Send(client, "230 Logged in\r\n");
      } else if (verb == "PWD") {
        Send(client, "257 \"/\"\r\n");
      } else if (verb == "TYPE" || verb == "CWD") {
        Send(client, "200 OK\r\n");
      } else if (verb == "PASV") {
        std::uint16_t port = 0;
        if (dataListener >= 0) ::close(dataListener);
        dataListener = Listen(port);
        // The port travels as two decimal bytes, high one first: 50000 is sent as 195,80, since
        // 195 * 256 + 80 = 50000.
        Send(client, "227 Entering Passive Mode (127,0,0,1," + std::to_string(port >> 8) + "," +
                         std::to_string(port & 0xFF) + ")\r\n");
      } else if (verb == "STOR") {
        Send(client, "150 Sending\r\n");
        TakeUpload(dataListener);
        // Sent only after the data has been read to its end, so a client holding this reply can
        // rely on Uploaded() being complete.
        Send(client, afterUpload_ + "\r\n");
      } else if (verb == "QUIT") {
        Send(client, "221 Bye\r\n");
        break;
      } else {
        Send(client, "502 Not here\r\n");
      }
    }
    if (dataListener >= 0) ::close(dataListener);
    ::close(client);
  }

  std::string afterUpload_;
  // Must stay declared before control_. Otherwise this default would be applied after Listen had
  // stored the port and would set it back to 0.
  std::uint16_t controlPort_ = 0;
  int control_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::string uploaded_;
};

TEST(FtpSession, ANegativeReplyToAFinishedUploadIsTheServersOwnText) {
  const testing::TempBaseFolder folder(false);
  const std::string local = folder.Root() + "/nic.le_reg";
  testing::WriteFileText(local, "registry bytes");
  for (const char* reply : {"451 Requested action aborted: local error in processing.", "553 Name not allowed."}) {
    SCOPED_TRACE(reply);
    // Declared before the session and therefore destroyed after it, so the server outlives its
    // client.
    UploadAnsweringPeer server(reply);
    FtpSession session;
    FtpSettings settings;
    settings.host = "127.0.0.1";
    settings.port = server.Port();
    settings.passive = true;
    ASSERT_TRUE(session.Connect(settings)) << session.LastReplyText();
    const FtpResult put = session.Put(local, "NIC.REG");
    EXPECT_EQ(put.failure, FtpFailure::kReply);
    EXPECT_EQ(put.message, reply);
    // atoi stops at the first character that is no digit, so "451 Requested..." gives 451.
    EXPECT_EQ(put.replyCode, std::atoi(reply));
    EXPECT_EQ(server.Uploaded(), "registry bytes");
  }
}

}  // namespace
}  // namespace cvx
