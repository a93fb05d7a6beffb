/*
 * Builds a modal box with one caption and edit per row of kAscbdDetailsRows, and fills it from an
 * array indexed the same way. A field's enum value, its grid row and its place in edits_ are one
 * number, so Fill and FieldText need no lookup. Closing only accepts the dialog, so the same box
 * can be filled and shown again.
 */
#include "ui/tree/ASCBParamForm.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/qt/WindowEdits.h"

namespace cvx {

TASCBParamForm* ASCBParamForm = nullptr;

QWidget* CreateASCBParamForm() {
  ASCBParamForm = new TASCBParamForm();
  return ASCBParamForm;
}

TASCBParamForm::TASCBParamForm() {
  setObjectName(QStringLiteral("ASCBParamForm"));
  setWindowTitle(Latin1Text(kAscbdDetailsCaption));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* fields = new QGridLayout();
  fields->setColumnStretch(1, 1);
  for (std::size_t i = 0; i < kAscbdDetailsFields; ++i) {
    const AscbdDetailsRow& row = kAscbdDetailsRows[i];
    auto* edit = new QLineEdit(this);
    edit->setObjectName(Latin1Text(row.editName));
    edit->setFrame(false);
    edit->setEnabled(false);
    // Disabled, so that nothing is typed; read in the normal text colour all the same.
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Disabled, QPalette::Text, palette.color(QPalette::Active, QPalette::WindowText));
    edit->setPalette(palette);
    edit->setMinimumWidth(380);
    fields->addWidget(CaptionFor(edit, Latin1Text(row.label)), static_cast<int>(i), 0);
    fields->addWidget(edit, static_cast<int>(i), 1);
    edits_[i] = edit;
  }
  layout->addLayout(fields);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  close->setObjectName(QStringLiteral("ASCBParamCloseBtn"));
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, &TASCBParamForm::ASCBParamCloseBtnClick);
  buttons->addWidget(close);
  layout->addLayout(buttons);
  // The layout holds the box at its size hint, so the operator cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

TASCBParamForm::~TASCBParamForm() {
  // Destroying an older box leaves the pointer to a newer one alone.
  if (ASCBParamForm == this) ASCBParamForm = nullptr;
}

void TASCBParamForm::Fill(const AscbdParameterDetails& details) {
  for (std::size_t i = 0; i < kAscbdDetailsFields; ++i) {
    edits_[i]->setText(Latin1Text(details[i]));
    // setText leaves the cursor at the end, so a text longer than the edit would show its tail;
    // position 0 shows its start.
    edits_[i]->setCursorPosition(0);
  }
}

QString TASCBParamForm::FieldText(AscbdDetailsField field) const {
  return edits_[static_cast<std::size_t>(field)]->text();
}

void TASCBParamForm::ASCBParamCloseBtnClick() { accept(); }

}  // namespace cvx
