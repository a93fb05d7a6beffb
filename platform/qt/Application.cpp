#include "platform/qt/Application.h"

#include <clocale>
#include <exception>

#include "platform/Dialogs.h"

namespace cvx {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  // Qt sets the C locale to the user's; every number the system writes or reads uses "C".
  std::setlocale(LC_NUMERIC, "C");
}

void Application::ShowException(const std::string& text) const {
  AppDialogs().MessageBox(text, title_, DialogButtons::Ok, DialogIcon::Error);
}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    ShowException(error.what());
  } catch (...) {
    ShowException("An unexpected error ended the operation.");
  }
  return false;
}

}  // namespace cvx
