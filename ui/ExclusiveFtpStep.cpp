#include "ui/ExclusiveFtpStep.h"

namespace cvx {

namespace {
const char* runningStep = nullptr;
}  // namespace

ExclusiveFtpStep::ExclusiveFtpStep(const char* what) : claimed_(runningStep == nullptr) {
  if (claimed_) runningStep = what;
}

ExclusiveFtpStep::~ExclusiveFtpStep() {
  if (claimed_) runningStep = nullptr;
}

bool ExclusiveFtpStep::Running() { return runningStep != nullptr; }

const char* ExclusiveFtpStep::RunningStep() { return runningStep; }

}  // namespace cvx
