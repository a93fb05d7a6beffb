#include "platform/RegistryStore.h"

#include <atomic>
#include <charconv>

namespace cvx {

std::optional<std::uint32_t> ParseUintText(std::string_view digits) {
  int base = 10;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
    base = 16;
  }
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::uint32_t RegistryStore::ReadUint(const std::string& key, const std::string& name, std::uint32_t fallback) {
  const auto text = ReadString(key, name);
  if (!text || text->empty()) return fallback;
  return ParseUintText(*text).value_or(fallback);
}

bool MemoryRegistryStore::KeyExists(const std::string& key) {
  std::lock_guard lock(mutex_);
  return keys_.count(key) != 0;
}

std::optional<std::string> MemoryRegistryStore::ReadString(const std::string& key, const std::string& name) {
  std::lock_guard lock(mutex_);
  const auto k = keys_.find(key);
  if (k == keys_.end()) return std::nullopt;
  const auto v = k->second.find(name);
  if (v == k->second.end()) return std::nullopt;
  return v->second;
}

bool MemoryRegistryStore::WriteString(const std::string& key, const std::string& name, const std::string& value) {
  std::lock_guard lock(mutex_);
  keys_[key][name] = value;
  return true;
}

bool MemoryRegistryStore::DeleteKey(const std::string& key) {
  std::lock_guard lock(mutex_);
  const std::string below = key + '\\';
  std::erase_if(keys_, [&](const auto& entry) { return entry.first == key || entry.first.starts_with(below); });
  return true;
}

bool MemoryRegistryStore::DeleteValue(const std::string& key, const std::string& name) {
  std::lock_guard lock(mutex_);
  const auto k = keys_.find(key);
  if (k != keys_.end()) k->second.erase(name);
  return true;
}

namespace {
MemoryRegistryStore memoryStore;
std::atomic<RegistryStore*> appRegistry{nullptr};
}  // namespace

RegistryStore& AppRegistry() {
  RegistryStore* store = appRegistry.load();
  return store ? *store : memoryStore;
}

void SetAppRegistry(RegistryStore* store) { appRegistry.store(store); }

}  // namespace cvx
