#include "ui/TextFileViewer.h"

#include <QProcess>
#include <QStringList>

#include "platform/Dialogs.h"

namespace cvx {

bool StartDetachedProcess(const std::string& program, const std::vector<std::string>& arguments) {
  QStringList list;
  for (const std::string& argument : arguments) list.push_back(QString::fromStdString(argument));
  return QProcess::startDetached(QString::fromStdString(program), list);
}

void OpenFileInNotepad(const std::string& path) {
  if (TextViewerStarter(kTextViewerProgram, {path})) return;
  AppDialogs().MessageBox("Process creation failed. File can be viewed at the following location:\r\n\n" + path,
                          "Corvexanth", DialogButtons::Ok, DialogIcon::Error);
}

}  // namespace cvx
