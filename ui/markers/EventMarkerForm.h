// "Event Marker Add": the operator's marker dialog, modeless over the main window, whose fields follow the
// moment it was last activated; its logic is EventMarkerCore, this class binds it to the controls.
#pragma once

#include <QDialog>

#include "ui/markers/EventMarkers.h"

class QLineEdit;
class QPushButton;

namespace cvx {

class TEventMarkerForm final : public QDialog {
 public:
  TEventMarkerForm();
  ~TEventMarkerForm() override;

  // Every activation: the frame, time and file fields read again.
  void OnEventMarkerCreate();
  void AddEventMarker();
  void CancelEventMarkerAdd();

  QLineEdit* ASCBDFrameEdit = nullptr;
  QLineEdit* IRIGTimeEdit = nullptr;
  QLineEdit* CommentEdit = nullptr;
  QLineEdit* PathandNameEdit = nullptr;
  QPushButton* AddButton = nullptr;
  QPushButton* CancelButton = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void ShowFields();

  EventMarkerCore core_;
};

// The one marker dialog, made at start and shown by the main window's EventMarker button.
extern TEventMarkerForm* EventMarkerForm;
QWidget* CreateEventMarkerForm();
// Shown modeless, centred on the main window, or brought forward when it shows already.
void ShowEventMarkerForm();

}  // namespace cvx
