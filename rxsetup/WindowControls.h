// The small control makers the adapter windows share: named buttons and captioned groups of radio
// buttons whose ids are their item indexes.
#pragma once

#include <QString>
#include <initializer_list>

class QButtonGroup;
class QPushButton;
class QGroupBox;
class QWidget;

namespace cvx {

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption);

QGroupBox* MakeRadioGroup(QWidget* parent, const char* name, const QString& caption,
                          std::initializer_list<QString> items, QButtonGroup*& buttons,
                          Qt::Orientation orientation = Qt::Vertical);
void CheckRadio(QButtonGroup* buttons, int item);

}  // namespace cvx
