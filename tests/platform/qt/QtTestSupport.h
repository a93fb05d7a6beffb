// What the Qt window tests share: an offscreen application object per test and screenshots for review.
#pragma once

#include <QDir>
#include <QWidget>
#include <memory>
#include <string>

#include "platform/qt/Application.h"

namespace cvx::testing {

// The test program's application object; QT_QPA_PLATFORM=offscreen comes from the test environment.
class QtTestApplication {
 public:
  QtTestApplication() : application_(std::make_unique<Application>(argc_, argv_)) {}
  Application& Get() { return *application_; }

 private:
  int argc_ = 1;
  char name_[16] = "corvexanth-test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<Application> application_;
};

// Saves what the widget shows as build/test/screenshots/<name>.png; returns the path, empty on failure.
inline std::string SaveScreenshot(QWidget& widget, const std::string& name) {
  const QString folder = QStringLiteral(CORVEXANTH_SCREENSHOT_DIR);
  if (!QDir().mkpath(folder)) return {};
  const QString path = folder + QLatin1Char('/') + QString::fromStdString(name) + QStringLiteral(".png");
  return widget.grab().save(path) ? path.toStdString() : std::string();
}

}  // namespace cvx::testing
