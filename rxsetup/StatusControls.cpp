#include "rxsetup/StatusControls.h"

#include <QApplication>
#include <QColor>
#include <QEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "platform/qt/WindowEdits.h"

namespace cvx {

namespace {

void SetPaletteColour(QWidget& control, std::initializer_list<QPalette::ColorRole> roles, const QColor& colour) {
  QPalette palette = control.palette();
  bool changed = false;
  for (const QPalette::ColorRole role : roles) {
    if (palette.color(role) == colour) continue;
    palette.setColor(role, colour);
    changed = true;
  }
  if (changed) control.setPalette(palette);
}

}  // namespace

QColor StatusQColor(StatusColour colour) {
  switch (colour) {
    case StatusColour::WindowText: return QApplication::palette().color(QPalette::Text);
    case StatusColour::Silver: return QColor(0xC0, 0xC0, 0xC0);
    case StatusColour::Lime: return QColor(0x00, 0xFF, 0x00);
    case StatusColour::Red: return QColor(0xFF, 0x00, 0x00);
    case StatusColour::Yellow: return QColor(0xFF, 0xFF, 0x00);
    case StatusColour::Fuchsia: return QColor(0xFF, 0x00, 0xFF);
    case StatusColour::Olive: return QColor(0x80, 0x80, 0x00);
  }
  return QColor();
}

QFont StatusFont() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setBold(true);
  return font;
}

QLineEdit* MakeStatusEdit(QWidget* parent, const char* name, int chars) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QLatin1String(name));
  edit->setReadOnly(true);
  edit->setFocusPolicy(Qt::NoFocus);
  edit->setFont(StatusFont());
  const int margins = edit->textMargins().left() + edit->textMargins().right() + 14;
  edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QString(chars, QLatin1Char('0'))) + margins);
  return edit;
}

QLabel* MakeStatusPanel(QWidget* parent, const char* name, const QString& text, StatusColour colour) {
  auto* panel = new QLabel(text, parent);
  panel->setObjectName(QLatin1String(name));
  panel->setAlignment(Qt::AlignCenter);
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Sunken);
  panel->setAutoFillBackground(true);
  QFont font = panel->font();
  font.setBold(true);
  panel->setFont(font);
  ControlView fill;
  fill.fill = colour;
  ApplyControlView(*panel, fill);
  return panel;
}

QLayout* Captioned(const QString& caption, QWidget* control) {
  auto* layout = new QVBoxLayout();
  layout->setSpacing(1);
  layout->addWidget(CaptionFor(control, caption));
  layout->addWidget(control);
  return layout;
}

void ApplyControlView(QWidget& control, const ControlView& view) {
  if (view.text) {
    const QString text = QString::fromLatin1(view.text->data(), static_cast<qsizetype>(view.text->size()));
    if (control.property("text").toString() != text) control.setProperty("text", text);
  }
  if (view.textColour) SetPaletteColour(control, {QPalette::Text, QPalette::WindowText}, StatusQColor(*view.textColour));
  if (view.fill) SetPaletteColour(control, {QPalette::Window, QPalette::Base}, StatusQColor(*view.fill));
  if (view.fontSize && control.font().pointSize() != *view.fontSize) {
    QFont font = control.font();
    font.setPointSize(*view.fontSize);
    control.setFont(font);
  }
  if (view.visible && control.isHidden() == *view.visible) control.setVisible(*view.visible);
}

void MergeControlView(ControlView& earlier, const ControlView& later) {
  if (later.text) earlier.text = later.text;
  if (later.textColour) earlier.textColour = later.textColour;
  if (later.fill) earlier.fill = later.fill;
  if (later.visible) earlier.visible = later.visible;
  if (later.fontSize) earlier.fontSize = later.fontSize;
}

StatusControlMap::StatusControlMap(QWidget& window, AdapterWindow which) : window_(window), which_(which) {
  for (QWidget* child : window.findChildren<QWidget*>()) {
    if (!child->objectName().isEmpty()) controls_.insert(child->objectName(), child);
  }
  window.installEventFilter(this);
}

void StatusControlMap::Apply(const AdapterStatusView& view) {
  const bool shown = window_.isVisible();
  for (const AdapterStatusView::Entry& entry : view.controls) {
    if (entry.window != which_) continue;
    QWidget* control = controls_.value(QLatin1String(entry.name));
    if (!control) continue;
    if (shown) {
      ApplyControlView(*control, entry.view);
    } else {
      MergeControlView(kept_[control], entry.view);
    }
  }
}

bool StatusControlMap::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &window_ && event->type() == QEvent::Show) ApplyKept();
  return false;
}

void StatusControlMap::ApplyKept() {
  for (auto kept = kept_.cbegin(); kept != kept_.cend(); ++kept) ApplyControlView(*kept.key(), kept.value());
  kept_.clear();
}

}  // namespace cvx
