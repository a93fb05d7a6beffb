#include "ui/ExclusiveFtpStep.h"

namespace cvx {

namespace {
bool ftpStepRunning = false;
}  // namespace

ExclusiveFtpStep::ExclusiveFtpStep() : claimed_(!ftpStepRunning) { ftpStepRunning = true; }

ExclusiveFtpStep::~ExclusiveFtpStep() {
  if (claimed_) ftpStepRunning = false;
}

bool ExclusiveFtpStep::Running() { return ftpStepRunning; }

}  // namespace cvx
