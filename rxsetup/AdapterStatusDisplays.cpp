#include "rxsetup/AdapterStatusDisplays.h"

#include "engine/adapter/AdapterStatusRefresh.h"
#include "rxsetup/Kest10OldRecForm.h"
#include "rxsetup/Kest10RecForm.h"
#include "rxsetup/Kest10RecInfoForm.h"
#include "rxsetup/Kestrel10.h"

namespace cvx {

namespace {

int joined = 0;

void ApplyAdapterStatusView(const AdapterStatusView& view) {
  if (Kestrel10) Kestrel10->ApplyStatusView(view);
  if (Kest10RecForm1) Kest10RecForm1->ApplyStatusView(view);
  if (Kest10RecInfoForm1) Kest10RecInfoForm1->ApplyStatusView(view);
  // While a start or stop is under way in the multi-stream window, the single-stream choice is left alone.
  if (view.recSelectItem && Kest10OldRecForm1 && Kest10RecForm1 && Kest10RecForm1->StartEnabled()) {
    Kest10OldRecForm1->ShowRecordedStream(*view.recSelectItem);
  }
}

}  // namespace

void JoinAdapterStatusDisplays() {
  if (joined++ == 0) SetAdapterStatusViewSink(ApplyAdapterStatusView);
}

void LeaveAdapterStatusDisplays() {
  if (--joined == 0) SetAdapterStatusViewSink(nullptr);
}

}  // namespace cvx
