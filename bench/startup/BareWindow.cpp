// The startup benchmark's floor: a Qt Widgets program that shows one window and, once the window has
// been painted, answers the first datagram that reaches the UDP port it is given (to its sender). Earlier
// datagrams are dropped, as a program that is not ready yet drops commands.
#include <QApplication>
#include <QPaintEvent>
#include <QSocketNotifier>
#include <QWidget>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>

namespace {

class Window final : public QWidget {
 public:
  bool Painted() const { return painted_; }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QWidget::paintEvent(event);
    painted_ = true;
  }

 private:
  bool painted_ = false;
};

int BoundSocket(int port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const int port = argc > 1 ? std::atoi(argv[1]) : 0;
  const int fd = BoundSocket(port);
  if (fd < 0) {
    std::perror("startup_bare_window: the port cannot be claimed");
    return 1;
  }
  Window window;
  window.setWindowTitle(QStringLiteral("Bare window"));
  window.resize(1280, 600);
  window.show();
  QSocketNotifier notifier(fd, QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
    std::array<char, 4096> bytes{};
    sockaddr_in sender{};
    socklen_t senderLength = sizeof sender;
    for (ssize_t n; (n = ::recvfrom(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&sender),
                                    &senderLength)) >= 0;) {
      if (!window.Painted()) continue;
      ::sendto(fd, bytes.data(), static_cast<std::size_t>(n), 0, reinterpret_cast<sockaddr*>(&sender), senderLength);
      notifier.setEnabled(false);
      return;
    }
  });
  const int result = QApplication::exec();
  ::close(fd);
  return result;
}
