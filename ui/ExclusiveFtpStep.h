// The claim on the adapters' FTP link: taken by each operator action of the adapter windows that talks FTP
// to an adapter (the media format through its long wait, which keeps the event loop running) and by the
// uploads of Config OK, for as long as it runs. Meanwhile no other such action starts (one whose claim
// fails does not run), and the command port's starts are dropped. User-interface thread only.
#pragma once

namespace cvx {

class ExclusiveFtpStep {
 public:
  ExclusiveFtpStep();
  ~ExclusiveFtpStep();
  ExclusiveFtpStep(const ExclusiveFtpStep&) = delete;
  ExclusiveFtpStep& operator=(const ExclusiveFtpStep&) = delete;

  explicit operator bool() const { return claimed_; }
  // Whether an action holds its claim now.
  static bool Running();

 private:
  bool claimed_;
};

}  // namespace cvx
