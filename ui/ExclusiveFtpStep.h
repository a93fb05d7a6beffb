// The claim on the adapters' FTP link: taken by each operator action of the adapter windows for as long as
// it talks FTP to an adapter (a transfer, or the media format through its long wait, which keeps the
// event loop running) and by the uploads of Config OK, never while a window is merely open or a file
// dialog asks for a path. Meanwhile no other such action starts (one whose claim fails does not run), and
// the command port's starts are dropped with a run-log line that names the step. User-interface thread
// only.
#pragma once

namespace cvx {

class ExclusiveFtpStep {
 public:
  // what: the step, as the run log names it ("the KS10 Update FTP transfer").
  explicit ExclusiveFtpStep(const char* what = "an adapter window's FTP transfer");
  ~ExclusiveFtpStep();
  ExclusiveFtpStep(const ExclusiveFtpStep&) = delete;
  ExclusiveFtpStep& operator=(const ExclusiveFtpStep&) = delete;

  explicit operator bool() const { return claimed_; }
  // Whether an action holds its claim now.
  static bool Running();
  // The step that holds the claim, or nullptr.
  static const char* RunningStep();

 private:
  bool claimed_;
};

}  // namespace cvx
