// The per-user settings store that stands in for the registry under "Software\NVB\Corvexanth\".
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace cvx {

// Decimal or 0x-prefixed hexadecimal text of a 32-bit unsigned value, the whole text; nothing otherwise.
std::optional<std::uint32_t> ParseUintText(std::string_view text);

// Keys are the registry's own paths below the product key, for example "" for the product key itself,
// "A429Rec" for a subkey or "Update\Last" for a subkey of that; value names are kept as the registry had
// them.
class RegistryStore {
 public:
  virtual ~RegistryStore() = default;
  virtual bool KeyExists(const std::string& key) = 0;
  virtual std::optional<std::string> ReadString(const std::string& key, const std::string& name) = 0;
  // False when the store cannot be written.
  virtual bool WriteString(const std::string& key, const std::string& name, const std::string& value) = 0;
  // The key with its values and every key below it; true also when there was none.
  virtual bool DeleteKey(const std::string& key) = 0;
  // One value of the key; true also when there was none.
  virtual bool DeleteValue(const std::string& key, const std::string& name) = 0;

  // A value stored as decimal or 0x-prefixed hexadecimal text, or the fallback when absent or not a number.
  std::uint32_t ReadUint(const std::string& key, const std::string& name, std::uint32_t fallback);
};

// Values held in memory only; the store of tests and of a process that has no settings file.
class MemoryRegistryStore final : public RegistryStore {
 public:
  bool KeyExists(const std::string& key) override;
  std::optional<std::string> ReadString(const std::string& key, const std::string& name) override;
  bool WriteString(const std::string& key, const std::string& name, const std::string& value) override;
  bool DeleteKey(const std::string& key) override;
  bool DeleteValue(const std::string& key, const std::string& name) override;

 private:
  std::mutex mutex_;
  std::map<std::string, std::map<std::string, std::string>> keys_;
};

// The store every window and module reads and writes; a MemoryRegistryStore until another is installed.
RegistryStore& AppRegistry();
// Installs a store (nullptr restores the memory one); the caller keeps it alive while installed.
void SetAppRegistry(RegistryStore* store);

}  // namespace cvx
