// The small control makers the adapter windows share: named buttons, captioned groups of radio
// buttons whose ids are their item indexes, and the status colours painted behind a control.
#pragma once

#include <QPalette>
#include <QString>
#include <initializer_list>

#include "ui/main/MainRepaint.h"

class QButtonGroup;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QPushButton;
class QGroupBox;
class QWidget;

namespace cvx {

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption);

// A small "?" button that explains what is beside it. Its tool tip, what it explains, is also its name to a
// screen reader, which would otherwise read the glyph alone.
QPushButton* MakeHelpButton(QWidget* parent, const char* name, const QString& tip);

// An editable combo box's text is a control of its own to a screen reader, which reads it by this caption
// (the combo box's own) rather than by nothing.
void NameEditableText(QComboBox& combo, const QString& caption);

// A dialog's "OK" (OkButton) and "Cancel" (CancelButton) at the right of a row of their own.
QHBoxLayout* MakeOkCancelRow(QWidget* parent, QPushButton*& ok, QPushButton*& cancel);

// A captioned group whose rows are laid out in the grid it returns in rows.
QGroupBox* MakeGridGroup(QWidget* parent, const char* name, const QString& caption, QGridLayout*& rows);

QGroupBox* MakeRadioGroup(QWidget* parent, const char* name, const QString& caption,
                          std::initializer_list<QString> items, QButtonGroup*& buttons,
                          Qt::Orientation orientation = Qt::Vertical);
void CheckRadio(QButtonGroup* buttons, int item);

// A dialog about to be shown moved to the middle of the window it is shown for.
void CentreOn(QWidget& dialog, const QWidget& owner);

// The first row of the grid below what it holds (rowCount() is 1 for an empty grid).
int NextGridRow(const QGridLayout& grid);

// The colour behind the control's role (Base for an edit, Window for a check box); Normal gives back the
// style's own.
void PaintStatusColour(QWidget& widget, QPalette::ColorRole role, IndicatorColour colour);

}  // namespace cvx
