// The controls the status refresh writes: how the adapter windows make them, and how a window applies
// the refresh's view to them, changing only what differs from what they show.
#pragma once

#include <QHash>
#include <QString>

#include "engine/AdapterStatusRefresh.h"

class QColor;
class QFont;
class QLabel;
class QLayout;
class QLineEdit;
class QWidget;

namespace cvx {

QColor StatusQColor(StatusColour colour);
// The bold fixed-pitch font of the status fields.
QFont StatusFont();

// A read-only status edit in the bold fixed-pitch font, wide enough for chars characters.
QLineEdit* MakeStatusEdit(QWidget* parent, const char* name, int chars);
// A panel that shows its text on its own colour.
QLabel* MakeStatusPanel(QWidget* parent, const char* name, const QString& text, StatusColour colour);
// The caption above its control.
QLayout* Captioned(const QString& caption, QWidget* control);

// Texts are Windows-1252, shown through Latin-1.
void ApplyControlView(QWidget& control, const ControlView& view);

class StatusControlMap {
 public:
  // Every named control inside the window, found once.
  StatusControlMap(QWidget& window, AdapterWindow which);
  // The view's entries meant for this window.
  void Apply(const AdapterStatusView& view) const;

 private:
  AdapterWindow which_;
  QHash<QString, QWidget*> controls_;
};

}  // namespace cvx
