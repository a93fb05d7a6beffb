// The controls the status refresh writes: how the adapter windows make them, and how a window applies
// the refresh's view to them, changing only what differs from what they show, and only while shown.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include "engine/adapter/AdapterStatusRefresh.h"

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

// The later view's properties over the earlier's: what applying both in turn leaves in a control.
void MergeControlView(ControlView& earlier, const ControlView& later);

class StatusControlMap : public QObject {
 public:
  // Every named control inside the window, found once; watches the window for its showing.
  StatusControlMap(QWidget& window, AdapterWindow which);
  // The view's entries meant for this window. A hidden window's are kept (a later view's over an
  // earlier's) and applied when it is shown, before it paints: a hidden window costs no text layout.
  void Apply(const AdapterStatusView& view);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ApplyKept();

  QWidget& window_;
  AdapterWindow which_;
  QHash<QString, QWidget*> controls_;
  QHash<QWidget*, ControlView> kept_;
};

}  // namespace cvx
