// The application object: the event loop, the "C" numeric locale, and the display of an exception that
// escapes an event handler.
#pragma once

#include <QApplication>
#include <string>

namespace cvx {

class Application final : public QApplication {
  Q_OBJECT

 public:
  // argc and argv must outlive the object, as QApplication requires.
  Application(int& argc, char** argv);

  // The title the exception display uses as its caption.
  void SetTitle(const std::string& title) { title_ = title; }
  const std::string& Title() const { return title_; }

  // Shows an error that ended an operation; the program goes on.
  void ShowException(const std::string& text) const;

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  std::string title_;
};

}  // namespace cvx
