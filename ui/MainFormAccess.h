// What the other windows may reach of the main window; they include this header, not the main window's.
#pragma once

class QWidget;

namespace cvx {

class MainFormAccess {
 public:
  // The main window as the parent and anchor of the others' dialogs.
  virtual QWidget* Widget() = 0;
  // False while the main window's creation runs.
  virtual bool IsCreateDone() const = 0;
  // What the Kestrel_Control button shows, given by the adapter status window when it is made (null
  // when it goes); the button is enabled only while it has a window to show.
  virtual void SetKestrelControlWindow(void (*show)()) = 0;
  // The grid reads again the texts of the rows in view, after another window changed the channel map.
  virtual void RepaintVisibleGridRows() = 0;

 protected:
  ~MainFormAccess() = default;
};

// The main window while it exists, else null.
MainFormAccess* MainFormLink();

}  // namespace cvx
