#include "rxsetup/WindowControls.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

namespace cvx {

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QLatin1String(name));
  return button;
}

QPushButton* MakeHelpButton(QWidget* parent, const char* name, const QString& tip) {
  QPushButton* button = MakeButton(parent, name, QStringLiteral("?"));
  button->setAutoDefault(false);
  button->setToolTip(tip);
  button->setAccessibleName(tip);
  button->setFixedWidth(button->fontMetrics().horizontalAdvance(QStringLiteral("?")) + 24);
  return button;
}

void NameEditableText(QComboBox& combo, const QString& caption) {
  if (QLineEdit* text = combo.lineEdit()) text->setAccessibleName(caption);
}

void CentreOn(QWidget& dialog, const QWidget& owner) {
  dialog.adjustSize();
  dialog.move(owner.frameGeometry().center() - dialog.rect().center());
}

QHBoxLayout* MakeOkCancelRow(QWidget* parent, QPushButton*& ok, QPushButton*& cancel) {
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  ok = MakeButton(parent, "OkButton", QStringLiteral("OK"));
  cancel = MakeButton(parent, "CancelButton", QStringLiteral("Cancel"));
  row->addWidget(ok);
  row->addWidget(cancel);
  return row;
}

QGroupBox* MakeGridGroup(QWidget* parent, const char* name, const QString& caption, QGridLayout*& rows) {
  auto* group = new QGroupBox(caption, parent);
  group->setObjectName(QLatin1String(name));
  rows = new QGridLayout(group);
  return group;
}

QGroupBox* MakeRadioGroup(QWidget* parent, const char* name, const QString& caption,
                          std::initializer_list<QString> items, QButtonGroup*& buttons, Qt::Orientation orientation) {
  auto* group = new QGroupBox(caption, parent);
  group->setObjectName(QLatin1String(name));
  auto* layout = new QBoxLayout(orientation == Qt::Vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, group);
  buttons = new QButtonGroup(group);
  int id = 0;
  for (const QString& item : items) {
    auto* button = new QRadioButton(item, group);
    buttons->addButton(button, id++);
    layout->addWidget(button);
  }
  return group;
}

void CheckRadio(QButtonGroup* buttons, int item) {
  if (QAbstractButton* button = buttons->button(item)) button->setChecked(true);
}

int NextGridRow(const QGridLayout& grid) { return grid.count() == 0 ? 0 : grid.rowCount(); }

void PaintStatusColour(QWidget& widget, QPalette::ColorRole role, IndicatorColour colour) {
  const bool painted = colour != IndicatorColour::Normal;
  // A palette with nothing set takes the application's again.
  QPalette palette;
  if (painted) {
    palette = widget.palette();
    palette.setColor(role, colour == IndicatorColour::Lime     ? QColor(0x00, 0xFF, 0x00)
                           : colour == IndicatorColour::Silver ? QColor(0xC0, 0xC0, 0xC0)
                                                               : QColor(0xFF, 0x00, 0x00));
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Text, Qt::black);
  }
  widget.setAutoFillBackground(painted);
  widget.setPalette(palette);
}

}  // namespace cvx
