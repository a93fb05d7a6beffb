/*
 * Checks the settings store that keeps registry-like keys and values in an INI file. The tests
 * write through one store and read through a second one opened on the same path, so values have to
 * survive the first object. Deletion is run on the in-memory store as well, to hold both to the
 * same behaviour.
 */
#include "platform/qt/QSettingsRegistryStore.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/TempBaseFolder.h"

namespace cvx {
namespace {

TEST(QSettingsRegistryStore, KeepsValuesOfTheProductKeyAndItsSubkeysAcrossStores) {
  testing::TempBaseFolder folder(false);
  const std::string path = folder.Root() + "/registry.ini";
  // The values hold characters with a meaning of their own in an INI file, such as commas,
  // semicolons, equals signs and backslashes, besides outer blanks, an empty text and a letter
  // outside ASCII.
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
    // The block destroys this store before the next one opens the path.
    QSettingsRegistryStore store(path);
    EXPECT_FALSE(store.KeyExists(""));
    for (const auto& v : values) ASSERT_TRUE(store.WriteString(v.key, v.name, v.value)) << v.name;
  }
  QSettingsRegistryStore reopened(path);
  for (const auto& v : values) EXPECT_EQ(reopened.ReadString(v.key, v.name), std::string(v.value)) << v.name;
  EXPECT_TRUE(reopened.KeyExists(""));
  EXPECT_TRUE(reopened.KeyExists("A429Rec"));
  EXPECT_FALSE(reopened.KeyExists("Update"));
  // LastFile was written under A429Rec, and a read of the product key does not look into subkeys.
  EXPECT_FALSE(reopened.ReadString("", "LastFile").has_value());
  EXPECT_EQ(reopened.ReadUint("", "WindowWidth", 7), 1280u);
  // Text that is no number gives the caller's default, here 7.
  EXPECT_EQ(reopened.ReadUint("", "Path", 7), 7u);
}

// Both stores delete alike: a key with every key below it, a value without a subkey of its name.
TEST(QSettingsRegistryStore, DeletesAKeyWithItsSubkeysAndAValueAloneAsTheMemoryStoreDoes) {
  testing::TempBaseFolder folder(false);
  QSettingsRegistryStore settings(folder.Root() + "/registry.ini");
  MemoryRegistryStore memory;
  // The casts give both pointers one type, which the braced list needs for its elements.
  for (RegistryStore* store : {static_cast<RegistryStore*>(&settings), static_cast<RegistryStore*>(&memory)}) {
    ASSERT_TRUE(store->WriteString("Update", "SetList", "a b"));
    ASSERT_TRUE(store->WriteString("Update\\a", "SysCfgEdit", "/a.cfg"));
    // SetList is now both a value of Update and a subkey of it. Deleting one must leave the other.
    ASSERT_TRUE(store->WriteString("Update\\SetList", "SysCfgEdit", "/s.cfg"));
    ASSERT_TRUE(store->WriteString("Update\\b", "SysCfgEdit", "/b.cfg"));
    ASSERT_TRUE(store->WriteString("Update\\b\\deeper", "x", "1"));
    // A neighbour whose name merely begins with "Update", to show that keys are matched by whole
    // components.
    ASSERT_TRUE(store->WriteString("Updates", "y", "2"));
    EXPECT_TRUE(store->DeleteKey("Update\\b"));
    // Deleting something that is not there counts as success, for keys and for values.
    EXPECT_TRUE(store->DeleteKey("Update\\missing"));
    EXPECT_FALSE(store->KeyExists("Update\\b"));
    EXPECT_FALSE(store->ReadString("Update\\b\\deeper", "x").has_value());
    EXPECT_EQ(store->ReadString("Update\\a", "SysCfgEdit"), "/a.cfg");
    EXPECT_EQ(store->ReadString("Updates", "y"), "2");
    EXPECT_TRUE(store->DeleteValue("Update", "SetList"));
    EXPECT_TRUE(store->DeleteValue("Update", "missing"));
    EXPECT_FALSE(store->ReadString("Update", "SetList").has_value());
    EXPECT_EQ(store->ReadString("Update\\SetList", "SysCfgEdit"), "/s.cfg");
  }
  // The deletions must also show to another store on the same file, not just to the one that made
  // them.
  QSettingsRegistryStore reopened(folder.Root() + "/registry.ini");
  EXPECT_EQ(reopened.ReadString("Update\\SetList", "SysCfgEdit"), "/s.cfg");
  EXPECT_FALSE(reopened.KeyExists("Update\\b"));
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
