#include "rxsetup/WindowControls.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

namespace cvx {

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QLatin1String(name));
  return button;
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

}  // namespace cvx
