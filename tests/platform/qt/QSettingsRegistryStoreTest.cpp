#include "platform/qt/QSettingsRegistryStore.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/TempBaseFolder.h"

namespace cvx {
namespace {

TEST(QSettingsRegistryStore, KeepsValuesOfTheProductKeyAndItsSubkeysAcrossStores) {
  testing::TempBaseFolder folder(false);
  const std::string path = folder.Root() + "/registry.ini";
  const struct {
    const char* key;
    const char* name;
    const char* value;
  } values[] = {
      {"", "SaveWindowSize", "TRUE"},  {"", "WindowWidth", "1280"},      {"", "Path", "C:\\data\\a,b.map"},
      {"", "Blanks", "  two  "},       {"", "Empty", ""},                {"", "Equals", "x=y;z"},
      {"A429Rec", "LastFile", "rec.01"}, {"Playback\\Sub", "Name", "Ärger"},
  };
  {
    QSettingsRegistryStore store(path);
    EXPECT_FALSE(store.KeyExists(""));
    for (const auto& v : values) ASSERT_TRUE(store.WriteString(v.key, v.name, v.value)) << v.name;
  }
  QSettingsRegistryStore reopened(path);
  for (const auto& v : values) EXPECT_EQ(reopened.ReadString(v.key, v.name), std::string(v.value)) << v.name;
  EXPECT_TRUE(reopened.KeyExists(""));
  EXPECT_TRUE(reopened.KeyExists("A429Rec"));
  EXPECT_FALSE(reopened.KeyExists("Update"));
  EXPECT_FALSE(reopened.ReadString("", "LastFile").has_value());
  EXPECT_EQ(reopened.ReadUint("", "WindowWidth", 7), 1280u);
  EXPECT_EQ(reopened.ReadUint("", "Path", 7), 7u);
}

TEST(QSettingsRegistryStore, ReportsAStoreThatCannotBeWritten) {
  testing::TempBaseFolder folder(false);
  // A file where the store's folder should be: no user, not even root, can create the store there.
  testing::WriteFileText(folder.Root() + "/blocked", "");
  QSettingsRegistryStore store(folder.Root() + "/blocked/registry.ini");
  EXPECT_FALSE(store.WriteString("", "SaveWindowSize", "TRUE"));
}

}  // namespace
}  // namespace cvx
