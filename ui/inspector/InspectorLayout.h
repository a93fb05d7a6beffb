// How the inspectors lay out their boxes: each field a label and a read-only edit at its place in a grid,
// the live fields of the ASCB-D and analog inspectors in the same places.
#pragma once

#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>
#include <string_view>

#include "ui/inspector/InspectorLogic.h"

namespace cvx {

// Grid row, label column (its edit follows) and the columns the edit spans.
struct InspectorPlace {
  int row, column, span;
};

inline constexpr std::array<InspectorPlace, kInspectorLiveFields> kInspectorLivePlaces = {{
    {0, 0, 1},  // Value
    {0, 2, 1},  // Status
    {1, 0, 1},  // GroupStatus
    {1, 2, 1},  // Units
    {2, 0, 1},  // RawHex
    {2, 2, 1},  // RawBinary
    {3, 0, 1},  // FrameCount
    {3, 2, 1},  // IrigTime
}};

// The label and its edit, characters wide (twice that when it spans columns); the edit.
QLineEdit* AddInspectorField(QGridLayout& grid, QWidget* parent, std::string_view label, std::string_view editName,
                             const InspectorPlace& place, int characters);

// The live texts into their edits, each only when it changed; the value's edit is repainted at once.
void ShowInspectorLiveTexts(const std::array<QLineEdit*, kInspectorLiveFields>& edits, const InspectorLiveTexts& live);

// The inspectors' FormCloseQuery: false while the window is to stay; else whether its entry is to be
// deleted once it has closed.
bool InspectorMayClose(bool& deleteOnClose);

// "OK", the default, and "Delete This Parameter" at the right of the window's last row.
void AddInspectorButtons(QVBoxLayout& layout, QWidget* window, QPushButton*& ok, QPushButton*& remove);

}  // namespace cvx
