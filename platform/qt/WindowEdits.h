// What the windows' edits are built of: the program's 8-bit texts as the widgets take them, edits sized to
// a number of characters, read-only where they only show, the captions beside them, and texts set by
// refreshers only when they change.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <string_view>

namespace cvx {

// Windows-1252 texts, shown through Latin-1.
inline QString Latin1Text(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QLineEdit* SizedEdit(QWidget* parent, std::string_view name, int characters);
QLineEdit* ReadOnlyEdit(QWidget* parent, std::string_view name, int characters);

// The caption a person reads beside the control, which also names the control to a screen reader and to
// anything that drives the window from outside. It is made in the control's parent: Qt takes a control's
// name from a buddy label only among its siblings, and otherwise from the title of the group around it.
QLabel* CaptionFor(QWidget* control, const QString& caption);

// A refresh that writes the same text again leaves the control alone, so that a reader's selection
// survives it; a new text in an edit shows from its beginning.
void ShowChangedText(QLineEdit& edit, const QString& text);
void ShowChangedText(QLabel& label, const QString& text);

}  // namespace cvx
