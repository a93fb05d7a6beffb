#include "platform/qt/WindowEdits.h"

namespace cvx {

QLineEdit* SizedEdit(QWidget* parent, std::string_view name, int characters) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(Latin1Text(name));
  edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * characters + 12);
  return edit;
}

QLineEdit* ReadOnlyEdit(QWidget* parent, std::string_view name, int characters) {
  QLineEdit* edit = SizedEdit(parent, name, characters);
  edit->setReadOnly(true);
  return edit;
}

QLabel* CaptionFor(QWidget* control, const QString& caption) {
  auto* label = new QLabel(caption, control->parentWidget());
  label->setBuddy(control);
  return label;
}

void ShowChangedText(QLineEdit& edit, const QString& text) {
  if (edit.text() == text) return;
  edit.setText(text);
  edit.setCursorPosition(0);
}

void ShowChangedText(QLabel& label, const QString& text) {
  if (label.text() != text) label.setText(text);
}

}  // namespace cvx
