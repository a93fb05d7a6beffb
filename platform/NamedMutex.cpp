#include "platform/NamedMutex.h"

#include <map>
#include <memory>

namespace cvx {

NamedMutex& NamedMutex::Get(std::string_view name) {
  static std::mutex tableMutex;
  static std::map<std::string, std::unique_ptr<NamedMutex>, std::less<>> table;
  std::lock_guard lock(tableMutex);
  auto it = table.find(name);
  if (it == table.end()) {
    it = table.emplace(std::string(name), std::unique_ptr<NamedMutex>(new NamedMutex(std::string(name))))
             .first;
  }
  return *it->second;
}

MutexLock::MutexLock(NamedMutex& mutex, std::chrono::milliseconds wait)
    : mutex_(mutex), locked_(mutex.TryLockFor(wait)) {}

MutexLock::~MutexLock() {
  if (locked_) mutex_.Unlock();
}

}  // namespace cvx
