// The receive set-up dialog as the main window's commands use it. Its window registers itself here when
// it is built; until then there is none, and Setup ends after its question about the MAP editor.
#pragma once

namespace cvx {

enum class ModalResult { Ok, Cancel };

class ReceiveSetupDialog {
 public:
  // Its controls from the settings record; with reloadDatabase the ESCAPE database is opened again.
  virtual void LoadFormFromSettings(bool reloadDatabase) = 0;
  virtual void SetFullSetup(bool fullSetup) = 0;
  // Shown modally; Ok once its OK has applied the set-up (readers stopped, settings applied, the
  // recording opened, the registry loaded, the display started).
  virtual ModalResult ShowModal() = 0;
  // The remote start's OK, the dialog not shown: the adapter list's opening step, Live checked and its
  // OK's checks and apply; true when the set-up was accepted (a refusal has shown its box).
  virtual bool ConfigOkLive() = 0;

 protected:
  ~ReceiveSetupDialog() = default;
};

// The registered dialog, or null.
ReceiveSetupDialog* ReceiveSetup();
// The dialog's window registers itself (nullptr when it goes); it outlives its registration.
void SetReceiveSetup(ReceiveSetupDialog* dialog);

}  // namespace cvx
