// The edits both analog windows are built of: sized to a number of characters, read-only where they
// only show, and texts set by the refreshers only when they change.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <string_view>

namespace cvx {

QLineEdit* SizedEdit(QWidget* parent, std::string_view name, int characters);
QLineEdit* ReadOnlyEdit(QWidget* parent, std::string_view name, int characters);

// A refresh that writes the same text again leaves the control alone, so that a reader's selection
// survives it; a new text in an edit shows from its beginning.
void ShowChangedText(QLineEdit& edit, const QString& text);
void ShowChangedText(QLabel& label, const QString& text);

}  // namespace cvx
