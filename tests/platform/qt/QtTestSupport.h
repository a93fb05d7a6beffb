// What the Qt window tests share: an offscreen application object per test and screenshots for review.
#pragma once

#include <QDir>
#include <QWidget>
#include <memory>
#include <string>

#include "platform/qt/Application.h"

namespace cvx::testing {

// The test program's application object, offscreen on one 1920 x 1080 screen (offscreen-screen.json)
// whatever platform or screen the environment names: window sizes and the notes about them depend on
// the screen, so every window test gets the same one.
class QtTestApplication {
 public:
  QtTestApplication() : application_(std::make_unique<Application>(argc_, argv_)) {}
  Application& Get() { return *application_; }

 private:
  // Qt takes -platform over QT_QPA_PLATFORM.
  int argc_ = 3;
  char name_[16] = "corvexanth-test";
  char option_[10] = "-platform";
  std::string platform_ = "offscreen:configfile=" CORVEXANTH_SOURCE_DIR "/tests/platform/qt/offscreen-screen.json";
  char* argv_[4] = {name_, option_, platform_.data(), nullptr};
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
