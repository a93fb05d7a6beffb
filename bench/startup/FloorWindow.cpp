// The startup benchmark's floor: a Qt Widgets program with a window in the shape of the main window (a
// menu bar, a tool bar of ten text buttons, a status bar with three texts and a table of 20 rows by 7
// columns of text) that, once the table has been painted, answers the first datagram that reaches the UDP
// port it is given (to its sender). Earlier datagrams are dropped, as a program that is not ready yet
// drops commands.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolBar>
#include <array>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kRows = 20;
constexpr int kColumns = 7;

// Notes the first paint of the widget it watches.
class PaintWatch final : public QObject {
 public:
  bool Painted() const { return painted_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted_ = true;
    return QObject::eventFilter(watched, event);
  }

 private:
  bool painted_ = false;
};

void AddMenus(QMenuBar& bar) {
  static const char* const kMenus[][4] = {{"File", "Open MAP...", "Save MAP", "Exit"},
                                          {"Edit", "Add", "Delete", "Channel Number..."},
                                          {"View", "Inspector", "Group View", "Columns..."},
                                          {"Tools", "Administration...", "Set-up...", "Search..."},
                                          {"Help", "About", "Contents", "Version"}};
  for (const auto& menu : kMenus) {
    QMenu* added = bar.addMenu(QString::fromLatin1(menu[0]));
    for (int i = 1; i < 4; ++i) added->addAction(QString::fromLatin1(menu[i]));
  }
}

void AddToolButtons(QToolBar& bar) {
  static const char* const kButtons[] = {"Setup",    "Play", "Pause",   "Stop",   "Record",
                                         "Stop Rec", "CSV",  "Inspect", "Search", "Transmit"};
  bar.setToolButtonStyle(Qt::ToolButtonTextOnly);
  for (const char* text : kButtons) bar.addAction(QString::fromLatin1(text));
}

QTableWidget* TextTable() {
  static const char* const kTitles[kColumns] = {"CHAN",  "Parameter Name", "Data Type",   "Units",
                                                "Value", "Status",         "Group Status"};
  auto* table = new QTableWidget(kRows, kColumns);
  for (int c = 0; c < kColumns; ++c)
    table->setHorizontalHeaderItem(c, new QTableWidgetItem(QString::fromLatin1(kTitles[c])));
  table->verticalHeader()->hide();
  for (int r = 0; r < kRows; ++r) {
    const QString row = QString::number(r);
    const QString cells[kColumns] = {row,
                                     QStringLiteral("1, PARAMETER_") + row,
                                     QStringLiteral("Float"),
                                     QStringLiteral("ft"),
                                     QString::number(r * 12.5, 'f', 6),
                                     QStringLiteral("00"),
                                     QStringLiteral("Good   [0]")};
    for (int c = 0; c < kColumns; ++c) table->setItem(r, c, new QTableWidgetItem(cells[c]));
  }
  return table;
}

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
    std::perror("startup_floor_window: the port cannot be claimed");
    return 1;
  }
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Floor window"));
  AddMenus(*window.menuBar());
  AddToolButtons(*window.addToolBar(QStringLiteral("Tools")));
  for (const char* text : {"Kestrel: 001 ", " ASCB Frame Number: 0", " IRIG Time: 000:00:00:00.000000"}) {
    window.statusBar()->addWidget(new QLabel(QString::fromLatin1(text)));
  }
  QTableWidget* table = TextTable();
  PaintWatch watch;
  table->viewport()->installEventFilter(&watch);
  window.setCentralWidget(table);
  window.resize(1280, 600);
  window.show();
  QSocketNotifier notifier(fd, QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
    std::array<char, 4096> bytes{};
    sockaddr_in sender{};
    socklen_t senderLength = sizeof sender;
    for (ssize_t n; (n = ::recvfrom(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&sender),
                                    &senderLength)) >= 0;) {
      if (!watch.Painted()) continue;
      ::sendto(fd, bytes.data(), static_cast<std::size_t>(n), 0, reinterpret_cast<sockaddr*>(&sender), senderLength);
      notifier.setEnabled(false);
      return;
    }
  });
  const int result = QApplication::exec();
  ::close(fd);
  return result;
}
