// The per-user settings store on QSettings (INI format): the registry key "Software\NVB\Corvexanth\"
// becomes the file of organisation "NVB", application "Corvexanth"; its subkeys become groups.
#pragma once

#include <QSettings>
#include <memory>
#include <mutex>
#include <string>

#include "platform/RegistryStore.h"

namespace cvx {

class QSettingsRegistryStore final : public RegistryStore {
 public:
  // The user's own file.
  QSettingsRegistryStore();
  // A file of the caller's choice (tests use a temporary folder).
  explicit QSettingsRegistryStore(const std::string& iniPath);

  bool KeyExists(const std::string& key) override;
  std::optional<std::string> ReadString(const std::string& key, const std::string& name) override;
  bool WriteString(const std::string& key, const std::string& name, const std::string& value) override;
  bool DeleteKey(const std::string& key) override;
  bool DeleteValue(const std::string& key, const std::string& name) override;

  // Where the values are kept.
  std::string FilePath() const;

 private:
  bool Synced();

  // QSettings objects are not to be shared between threads unguarded.
  mutable std::mutex mutex_;
  std::unique_ptr<QSettings> settings_;
};

}  // namespace cvx
