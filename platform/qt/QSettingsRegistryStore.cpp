#include "platform/qt/QSettingsRegistryStore.h"

#include <QStringList>

namespace cvx {

namespace {

// Registry paths use '\'; QSettings groups use '/'. Key "" is the product key: the top level.
QString GroupOf(const std::string& key) {
  QString group = QString::fromStdString(key);
  group.replace(QLatin1Char('\\'), QLatin1Char('/'));
  while (group.endsWith(QLatin1Char('/'))) group.chop(1);
  return group;
}

class GroupScope {
 public:
  GroupScope(QSettings& settings, const std::string& key) : settings_(settings), open_(!key.empty()) {
    if (open_) settings_.beginGroup(GroupOf(key));
  }
  ~GroupScope() {
    if (open_) settings_.endGroup();
  }
  GroupScope(const GroupScope&) = delete;
  GroupScope& operator=(const GroupScope&) = delete;

 private:
  QSettings& settings_;
  bool open_;
};

}  // namespace

QSettingsRegistryStore::QSettingsRegistryStore()
    : settings_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("NVB"),
                                            QStringLiteral("Corvexanth"))) {}

QSettingsRegistryStore::QSettingsRegistryStore(const std::string& iniPath)
    : settings_(std::make_unique<QSettings>(QString::fromStdString(iniPath), QSettings::IniFormat)) {}

std::string QSettingsRegistryStore::FilePath() const {
  std::lock_guard lock(mutex_);
  return settings_->fileName().toStdString();
}

bool QSettingsRegistryStore::KeyExists(const std::string& key) {
  std::lock_guard lock(mutex_);
  settings_->sync();
  GroupScope scope(*settings_, key);
  return !settings_->childKeys().isEmpty() || !settings_->childGroups().isEmpty();
}

std::optional<std::string> QSettingsRegistryStore::ReadString(const std::string& key, const std::string& name) {
  std::lock_guard lock(mutex_);
  GroupScope scope(*settings_, key);
  const QVariant value = settings_->value(QString::fromStdString(name));
  if (!value.isValid()) return std::nullopt;
  // An unquoted stored text with a comma reads back as a list.
  if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(QLatin1Char(',')).toStdString();
  return value.toString().toStdString();
}

bool QSettingsRegistryStore::WriteString(const std::string& key, const std::string& name, const std::string& value) {
  std::lock_guard lock(mutex_);
  if (!settings_->isWritable()) return false;
  {
    GroupScope scope(*settings_, key);
    settings_->setValue(QString::fromStdString(name), QString::fromStdString(value));
  }
  return Synced();
}

bool QSettingsRegistryStore::DeleteKey(const std::string& key) {
  std::lock_guard lock(mutex_);
  if (!settings_->isWritable()) return false;
  // The product key is the whole file: removing "" would clear it, which no caller means.
  if (GroupOf(key).isEmpty()) return false;
  settings_->remove(GroupOf(key));
  return Synced();
}

bool QSettingsRegistryStore::DeleteValue(const std::string& key, const std::string& name) {
  std::lock_guard lock(mutex_);
  if (!settings_->isWritable()) return false;
  {
    GroupScope scope(*settings_, key);
    const QString value = QString::fromStdString(name);
    // QSettings removes a subkey of the same name with the value; the subkey's values are put back.
    QList<std::pair<QString, QVariant>> below;
    settings_->beginGroup(value);
    for (const QString& child : settings_->allKeys()) below.append({value + QLatin1Char('/') + child, settings_->value(child)});
    settings_->endGroup();
    settings_->remove(value);
    for (const auto& [child, stored] : below) settings_->setValue(child, stored);
  }
  return Synced();
}

bool QSettingsRegistryStore::Synced() {
  settings_->sync();
  return settings_->status() == QSettings::NoError;
}

}  // namespace cvx
