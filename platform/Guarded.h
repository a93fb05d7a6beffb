// A value of several words that one thread writes and others read whole: each access is a copy under a
// short lock, so a reader never sees half of an update.
#pragma once

#include <mutex>
#include <utility>

namespace cvx {

template <typename T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}

  T Load() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void Store(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

}  // namespace cvx
