#include "platform/qt/QtDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QStringDecoder>
#include <QStringList>
#include <functional>

#include "platform/UiDispatcher.h"

namespace cvx {

namespace {

// Qt windows belong to the UI thread; a worker's request is carried there and waited for.
template <typename Result>
Result OnUiThread(const std::function<Result()>& show) {
  UiDispatcher* ui = AppDispatcher();
  if (!ui || ui->IsUiThread()) return show();
  Result result{};
  ui->Synchronize([&] { result = show(); });
  return result;
}

QMessageBox::StandardButtons QtButtons(DialogButtons buttons) {
  switch (buttons) {
    case DialogButtons::Ok: return QMessageBox::Ok;
    case DialogButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case DialogButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case DialogButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case DialogButtons::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
  }
  return QMessageBox::Ok;
}

QMessageBox::Icon QtIcon(DialogIcon icon) {
  switch (icon) {
    case DialogIcon::None: return QMessageBox::NoIcon;
    case DialogIcon::Error: return QMessageBox::Critical;
    case DialogIcon::Warning: return QMessageBox::Warning;
    case DialogIcon::Information: return QMessageBox::Information;
    case DialogIcon::Question: return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

DialogResult FromQtButton(int button, DialogButtons buttons) {
  switch (button) {
    case QMessageBox::Ok: return DialogResult::Ok;
    case QMessageBox::Yes: return DialogResult::Yes;
    case QMessageBox::No: return DialogResult::No;
    case QMessageBox::Retry: return DialogResult::Retry;
    case QMessageBox::Cancel: return DialogResult::Cancel;
  }
  // Closing the box by its frame or Escape counts as its way out.
  switch (buttons) {
    case DialogButtons::Ok: return DialogResult::Ok;
    case DialogButtons::YesNo: return DialogResult::No;
    default: return DialogResult::Cancel;
  }
}

QWidget* DialogParent() { return QApplication::activeWindow(); }

std::string Utf8Text(const QString& path) { return path.toUtf8().toStdString(); }

std::optional<std::string> RunFileDialog(const FileDialogRequest& request, QFileDialog::AcceptMode mode) {
  QFileDialog dialog(DialogParent(), DisplayText(request.title), DisplayText(request.initialFolder),
                     QtFileFilter(request.filter));
  dialog.setAcceptMode(mode);
  dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  const QStringList filters = dialog.nameFilters();
  if (request.filterIndex >= 1 && request.filterIndex <= filters.size()) {
    dialog.selectNameFilter(filters[request.filterIndex - 1]);
  }
  if (!request.defaultExtension.empty()) dialog.setDefaultSuffix(DisplayText(request.defaultExtension));
  if (!request.fileName.empty()) dialog.selectFile(DisplayText(request.fileName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return Utf8Text(dialog.selectedFiles().first());
}

}  // namespace

QString DisplayText(const std::string& text) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString decoded = utf8.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
  if (!utf8.hasError()) return decoded;
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QString QtFileFilter(const std::string& filter) {
  const QStringList parts = DisplayText(filter).split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
    filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
  }
  return filters.join(QStringLiteral(";;"));
}

QtDialogs::QtDialogs() { SetAppDialogs(this); }

QtDialogs::~QtDialogs() {
  if (&AppDialogs() == this) SetAppDialogs(nullptr);
}

DialogResult QtDialogs::MessageBox(const std::string& text, const std::string& caption, DialogButtons buttons,
                                   DialogIcon icon) {
  return OnUiThread<DialogResult>([&] {
    // The texts keep the CR LF line breaks of the original boxes; a Qt label wants plain LF.
    QString shown = DisplayText(text);
    shown.remove(QLatin1Char('\r'));
    QMessageBox box(QtIcon(icon), DisplayText(caption), shown, QtButtons(buttons), DialogParent());
    box.setTextFormat(Qt::PlainText);
    return FromQtButton(box.exec(), buttons);
  });
}

bool QtDialogs::InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  return OnUiThread<bool>([&] {
    bool ok = false;
    const QString typed = QInputDialog::getText(DialogParent(), DisplayText(caption), DisplayText(prompt),
                                                QLineEdit::Normal, DisplayText(value), &ok);
    if (ok) value = Utf8Text(typed);
    return ok;
  });
}

std::optional<std::string> QtDialogs::OpenFile(const FileDialogRequest& request) {
  return OnUiThread<std::optional<std::string>>([&] { return RunFileDialog(request, QFileDialog::AcceptOpen); });
}

std::optional<std::string> QtDialogs::SaveFile(const FileDialogRequest& request) {
  return OnUiThread<std::optional<std::string>>([&] { return RunFileDialog(request, QFileDialog::AcceptSave); });
}

}  // namespace cvx
