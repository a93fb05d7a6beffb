// The "Kestrel-10 Performance Monitor Form" window: each recorded stream's file and buffer figures and the
// parameter engines' counters, as the refresh writes them while the window is shown, and Clear.
#pragma once

#include <memory>

#include "engine/adapter/AdapterStatusRefresh.h"
#include "rxsetup/StatusControls.h"
#include "rxsetup/WindowParams.h"

class QPushButton;

namespace cvx {

class TKest10RecInfoForm1 final : public AdapterWindowBase {
 public:
  TKest10RecInfoForm1();
  ~TKest10RecInfoForm1() override;

  void ClearButtonClick();
  void ApplyStatusView(const AdapterStatusView& view) { statusControls_->Apply(view); }

  QPushButton* ClearButton = nullptr;

 private:
  QWidget* MakeStreamFigures();
  QWidget* MakeEngineCounters();

  std::unique_ptr<StatusControlMap> statusControls_;
};

extern TKest10RecInfoForm1* Kest10RecInfoForm1;
QWidget* CreateKest10RecInfoForm1();

}  // namespace cvx
