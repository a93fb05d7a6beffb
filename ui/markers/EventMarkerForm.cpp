/*
 * Connects the marker logic in EventMarkerCore to the controls of a fixed-size dialog. Showing or
 * activating the dialog copies the typed comment into the core, has it take a new moment, and
 * writes its fields back to the edits. The add button appends a line built from those stored
 * fields and then closes the dialog. The constructor publishes the show function in
 * WindowCommands, and the destructor withdraws it.
 */
#include "ui/markers/EventMarkerForm.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/qt/ModelessWindow.h"
#include "platform/qt/WindowEdits.h"
#include "ui/MainFormAccess.h"

namespace cvx {

TEventMarkerForm* EventMarkerForm = nullptr;

QWidget* CreateEventMarkerForm() {
  EventMarkerForm = new TEventMarkerForm();
  return EventMarkerForm;
}

namespace {

QLineEdit* CaptionedEdit(QWidget* parent, QVBoxLayout* layout, const char* caption, const char* name, bool readOnly) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QLatin1String(name));
  edit->setReadOnly(readOnly);
  layout->addWidget(CaptionFor(edit, QLatin1String(caption)));
  layout->addWidget(edit);
  return edit;
}

QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

void ShowEventMarkerForm() {
  TEventMarkerForm* form = EventMarkerForm;
  if (form == nullptr) return;
  QWidget* main = MainFormWidget();
  // Only a hidden form is centred, so one already on screen stays where the operator moved it. The
  // size is settled first because the centring works from the frame's size.
  if (!form->isVisible() && main != nullptr) {
    form->adjustSize();
    QRect frame = form->frameGeometry();
    frame.moveCenter(main->frameGeometry().center());
    form->move(frame.topLeft());
  }
  ShowModeless(form);
}

TEventMarkerForm::TEventMarkerForm() : QDialog(MainFormWidget()) {
  setObjectName(QStringLiteral("EventMarkerForm"));
  setWindowTitle(QStringLiteral("Event Marker Add"));
  auto* layout = new QVBoxLayout(this);
  ASCBDFrameEdit = CaptionedEdit(this, layout, "ASCB-D Frame Count", "ASCBDFrameEdit", true);
  IRIGTimeEdit = CaptionedEdit(this, layout, "IRIG-B Time ", "IRIGTimeEdit", true);
  CommentEdit = CaptionedEdit(this, layout, "User Comment", "CommentEdit", false);
  PathandNameEdit = CaptionedEdit(this, layout, "Event Marker File In Use", "PathandNameEdit", true);
  // The layout's fixed size keeps the operator from widening the dialog, so the path gets its room
  // here, 64 widths of the letter x.
  PathandNameEdit->setMinimumWidth(PathandNameEdit->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 64);
  auto* buttons = new QHBoxLayout();
  AddButton = new QPushButton(QStringLiteral("Add Marker"), this);
  AddButton->setObjectName(QStringLiteral("AddButton"));
  AddButton->setDefault(true);
  CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
  CancelButton->setObjectName(QStringLiteral("CancelButton"));
  buttons->addStretch();
  buttons->addWidget(AddButton);
  buttons->addWidget(CancelButton);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  connect(AddButton, &QPushButton::clicked, this, &TEventMarkerForm::AddEventMarker);
  connect(CancelButton, &QPushButton::clicked, this, &TEventMarkerForm::CancelEventMarkerAdd);
  WindowCommands.showEventMarkerForm = ShowEventMarkerForm;
}

TEventMarkerForm::~TEventMarkerForm() {
  WindowCommands.showEventMarkerForm = nullptr;
  // Cleared only while it still names this form, so that destroying one form does not drop the
  // pointer to another.
  if (EventMarkerForm == this) EventMarkerForm = nullptr;
}

void TEventMarkerForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Where no window manager activates a window that shows, the showing counts as its activation.
  OnEventMarkerCreate();
  CommentEdit->setFocus();
}

void TEventMarkerForm::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // Qt sends this event for losing activation as well as for gaining it. The second test keeps the
  // gain only, so the fields hold still while the operator works in another window.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) OnEventMarkerCreate();
}

void TEventMarkerForm::OnEventMarkerCreate() {
  // Taken in before the refresh because ShowFields rewrites all four edits from the core; without
  // this, returning to the window would replace a half-typed comment with the older stored one.
  core_.Fields().comment = CommentEdit->text().toStdString();
  core_.OnEventMarkerCreate(CurrentMarkerMoment());
  ShowFields();
}

void TEventMarkerForm::AddEventMarker() {
  // The comment is the only field read from its edit here. After an empty comment has been added,
  // ShowFields puts the placeholder in the edit, where it stays as the text for the next marker.
  core_.Fields().comment = CommentEdit->text().toStdString();
  core_.AddEventMarker();
  ShowFields();
  close();
}

void TEventMarkerForm::CancelEventMarkerAdd() { close(); }

void TEventMarkerForm::ShowFields() {
  const EventMarkerFields& fields = core_.Fields();
  ASCBDFrameEdit->setText(Text(fields.frame));
  IRIGTimeEdit->setText(Text(fields.irig));
  CommentEdit->setText(Text(fields.comment));
  PathandNameEdit->setText(Text(fields.file));
}

}  // namespace cvx
