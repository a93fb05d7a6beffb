#include "ui/main/Splash.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include "ui/main/ProductPicture.h"

namespace cvx {

TSplash1::TSplash1()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setWindowTitle(QStringLiteral("Splash Screen"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new ProductPicture(QSize(480, 280), this));
  adjustSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  Timer1.setInterval(700);
  Timer1.setSingleShot(true);
  connect(&Timer1, &QTimer::timeout, this, &TSplash1::Timer1Timer);
  Timer1.start();
}

void TSplash1::Timer1Timer() {
  close();
  // The window is not shown again: its native window and the picture buffer behind it go now, not at exit.
  destroy();
}

}  // namespace cvx
