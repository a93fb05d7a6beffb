/*
 * Supplies the layout and close handling that inspector windows share: captioned read-only edits
 * on a grid, the button row, the copying of live texts, and the translation of the close answer
 * into a flag. It keeps no state; callers own the arrays, pointers and flag passed in.
 */
#include "ui/inspector/InspectorLayout.h"

#include <QHBoxLayout>
#include <QLabel>

#include "platform/qt/WindowEdits.h"
#include "ui/inspector/InspectorPeers.h"

namespace cvx {

QLineEdit* AddInspectorField(QGridLayout& grid, QWidget* parent, std::string_view label, std::string_view editName,
                             const InspectorPlace& place, int characters) {
  // The edit is made first because its caption is built from it. With 18 characters, a span of 5
  // asks for a width of 36 and a span of 1 for 18.
  QLineEdit* edit = ReadOnlyEdit(parent, editName, place.span > 1 ? 2 * characters : characters);
  grid.addWidget(CaptionFor(edit, Latin1Text(label)), place.row, place.column);
  grid.addWidget(edit, place.row, place.column + 1, 1, place.span);
  return edit;
}

void ShowInspectorLiveTexts(const std::array<QLineEdit*, kInspectorLiveFields>& edits, const InspectorLiveTexts& live) {
  for (std::size_t i = 0; i < kInspectorLiveFields; ++i) ShowChangedText(*edits[i], Latin1Text(live[i]));
  edits[static_cast<std::size_t>(InspectorLiveField::Value)]->repaint();
}

bool InspectorMayClose(bool& deleteOnClose) {
  switch (AskToDeleteInspectedParameter()) {
    // deleteOnClose keeps its former value here; the other two answers overwrite it.
    case InspectorCloseAnswer::Stay: return false;
    case InspectorCloseAnswer::Close: deleteOnClose = false; return true;
    case InspectorCloseAnswer::CloseAndDelete: deleteOnClose = true; return true;
  }
  return true;
}

void AddInspectorButtons(QVBoxLayout& layout, QWidget* window, QPushButton*& ok, QPushButton*& remove) {
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  ok = new QPushButton(QStringLiteral("OK"), window);
  ok->setObjectName(QStringLiteral("OKButton1"));
  ok->setDefault(true);
  remove = new QPushButton(QStringLiteral("Delete This Parameter"), window);
  remove->setObjectName(QStringLiteral("DeleteButton1"));
  buttons->addWidget(ok);
  buttons->addWidget(remove);
  layout.addLayout(buttons);
}

}  // namespace cvx
