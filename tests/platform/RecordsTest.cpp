#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>

#include "platform/AtomicFile.h"
#include "platform/ByteRecord.h"
#include "platform/RegistryStore.h"
#include "tests/support/TempBaseFolder.h"

namespace cvx {
namespace {

TEST(RecordReader, RefusesReadsPastTheEnd) {
  const std::uint8_t bytes[6] = {1, 0, 0, 0, 'h', 'i'};
  RecordReader reader(bytes, sizeof bytes);
  std::uint32_t word = 99;
  EXPECT_TRUE(reader.Read(0, word));
  EXPECT_EQ(word, 1u);
  EXPECT_FALSE(reader.Read(3, word));
  EXPECT_EQ(word, 1u);
  EXPECT_EQ(reader.Get<std::uint32_t>(SIZE_MAX, 7u), 7u);
  EXPECT_TRUE(reader.Bytes(5, 2).empty());
  EXPECT_EQ(reader.Text(4, 32), "hi");
  EXPECT_EQ(reader.Text(6, 32), "");
}

TEST(FixedText, IsCutTerminatedAndZeroFilled) {
  char field[5];
  std::memset(field, 'x', sizeof field);
  SetFixedText(field, "abcdefgh");
  EXPECT_EQ(FixedText(field), "abcd");
  SetFixedText(field, "a");
  EXPECT_EQ(field[1], '\0');
  EXPECT_EQ(field[4], '\0');
  char unterminated[3] = {'a', 'b', 'c'};
  EXPECT_EQ(FixedText(unterminated), "abc");
}

TEST(AtomicFile, ReplacesTheFileOrLeavesItAsItWas) {
  testing::TempBaseFolder folder(false);
  const std::string path = folder.Root() + "/file.bin";
  testing::WriteFileText(path, "old");
  ASSERT_TRUE(WriteFileAtomically(path, "new", 3));
  EXPECT_EQ(testing::ReadFileText(path), "new");

  // A folder in the way of the target makes the rename fail.
  const std::string blocked = folder.Root() + "/blocked";
  std::filesystem::create_directories(blocked + "/inside");
  const FileResult result = WriteFileAtomically(blocked, "data", 4);
  EXPECT_FALSE(result);
  EXPECT_NE(result.error, 0);
  EXPECT_TRUE(std::filesystem::is_directory(blocked + "/inside"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Root()), {}), 2);
}

TEST(RegistryStore, ReadsUnsignedValuesInDecimalOrHex) {
  MemoryRegistryStore store;
  EXPECT_FALSE(store.KeyExists(""));
  store.WriteString("", "Dec", "51301");
  store.WriteString("", "Hex", "0x43585643");
  store.WriteString("", "Bad", "12ab");
  EXPECT_TRUE(store.KeyExists(""));
  EXPECT_EQ(store.ReadUint("", "Dec", 0), 51301u);
  EXPECT_EQ(store.ReadUint("", "Hex", 0), 0x43585643u);
  EXPECT_EQ(store.ReadUint("", "Bad", 5), 5u);
  EXPECT_EQ(store.ReadUint("", "Missing", 6), 6u);
}

}  // namespace
}  // namespace cvx
