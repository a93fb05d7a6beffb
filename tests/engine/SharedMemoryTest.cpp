#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstring>
#include <string>

#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "engine/adapter/AdapterTables.h"
#include "engine/channels/DisplayTable.h"
#include "engine/channels/SharedMemory.h"
#include "tests/engine/FormatterFixture.h"
#include "tests/engine/FormatterRegistry.h"

namespace cvx {
namespace {

using namespace cvx::testing;

// Tests run side by side: each uses a name of its own. The block under its real name is read by the
// end-to-end test, in a /dev/shm of its own.
std::string TestBlockName() { return "/CORVEXANTH_SHARED_OBJECT_test_" + std::to_string(::getpid()); }

struct BlockFile {
  explicit BlockFile(const std::string& name) : path("/dev/shm" + name) {}
  ~BlockFile() { ::shm_unlink(path.substr(8).c_str()); }
  std::uint32_t Word(std::size_t index) const {
    const std::vector<std::uint8_t> bytes = ReadFileBytes(path);
    std::uint32_t word = 0;
    if (bytes.size() >= 4 * (index + 1)) std::memcpy(&word, bytes.data() + 4 * index, 4);
    return word;
  }
  std::string path;
};

class SharedMemoryTest : public FormatterTest {
 protected:
  ~SharedMemoryTest() override { SharedMemory.Close(); }
};

// An older object of another size, or of the block's size with a reader still attached: either way the
// block is cleared to its last word, for that reader too.
TEST_F(SharedMemoryTest, AnOlderObjectIsTakenAtTheBlocksSizeClearedAndKeptAfterTheEnd) {
  constexpr off_t kBlockBytes = 131080;
  for (const off_t olderSize : {off_t{100}, kBlockBytes}) {
    SCOPED_TRACE(olderSize);
    const std::string name = TestBlockName();
    BlockFile file(name);
    const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, olderSize), 0);
    ASSERT_EQ(::pwrite(fd, "old values", 10, 0), 10);
    ASSERT_EQ(::pwrite(fd, "old values", 10, olderSize - 10), 10);
    void* reader = ::mmap(nullptr, static_cast<std::size_t>(olderSize), PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    ASSERT_NE(reader, MAP_FAILED);
    ASSERT_TRUE(CreateSharedMemoryObject(name));
    struct stat info {};
    ASSERT_EQ(::stat(file.path.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, kBlockBytes);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    EXPECT_EQ(file.Word(0), 0u);
    EXPECT_EQ(file.Word(2), 0u);
    EXPECT_EQ(file.Word(static_cast<std::size_t>(olderSize) / 4 - 1), 0u);
    EXPECT_EQ(static_cast<const char*>(reader)[olderSize - 1], '\0');
    ::munmap(reader, static_cast<std::size_t>(olderSize));
    SharedMemory.Close();
    EXPECT_EQ(::stat(file.path.c_str(), &info), 0);
  }
}

TEST_F(SharedMemoryTest, EachRowsSlotCarriesItsValueAndStatus) {
  const std::string name = TestBlockName();
  BlockFile file(name);
  ASSERT_TRUE(CreateSharedMemoryObject(name));
  SetReadWord(kValueGroup, kFloat.byteOffset, 225);
  SetReadWord(kOtherGroup, kOtherFloat.byteOffset, 201);
  SetReadStatus(kOtherGroup, 8);
  StoreAnalogStatus(32768, 1);
  Add(AscbdEntry(kFloat, 2));
  Add(AscbdEntry(kOtherFloat, 2));
  Add(AnalogEntry(200, 1.0, 0.0, -10.0, 10.0));
  Pass();
  EXPECT_EQ(file.Word(0), std::bit_cast<std::uint32_t>(12.5f));
  EXPECT_EQ(file.Word(1), 0u);
  EXPECT_EQ(file.Word(2), std::bit_cast<std::uint32_t>(201.0f));
  EXPECT_EQ(file.Word(3), 8u);
  EXPECT_EQ(file.Word(4), std::bit_cast<std::uint32_t>(static_cast<float>(32768 * 0.00030518 - 10.0)));
}

// The grid shows the first entry only: the others' rows get no texts, yet their slots, raw words and
// status counts follow every pass, and once seen they show the latest reading, the count of every pass
// and an A/B/C value from a frame read while they were out of view.
TEST_F(SharedMemoryTest, RowsOutOfViewKeepTheirSlotsAndCountsAndShowTheLatestWhenSeen) {
  const std::string name = TestBlockName();
  BlockFile file(name);
  ASSERT_TRUE(CreateSharedMemoryObject(name));
  LastSettings.AcquisitionMode = kModeAbcLive;
  Frames.CurrentFrameNumber = kAbcTestSlot;
  StoreAbcFrame(0x0F80);
  SetReadWord(kValueGroup, kFloat.byteOffset, 225);
  const std::uint8_t binary[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  std::memcpy(ReadBufferOf(kValueGroup).data() + kBinary.byteOffset, binary, sizeof binary);
  SetReadStatus(kOtherGroup, 8);
  StoreAnalogStatus(32768, 1);
  const std::int32_t shown = Add(AscbdEntry(kFloat, 2));
  const std::int32_t stale = Add(AscbdEntry(kOtherFloat, 2));
  const std::int32_t bytes = Add(AscbdEntry(kBinary, 2, 3));
  const std::int32_t abc = Add(AbcEntry(17, 0));
  const std::int32_t analog = Add(AnalogEntry(200, 1.0, 0.0, -10.0, 10.0));
  const std::int32_t shownRow = ShownDisplayRows(shown).first;
  DisplayReaders.GridShows(shownRow, shownRow);

  SetReadWord(kOtherGroup, kOtherFloat.byteOffset, 201);
  Pass();
  SetReadWord(kOtherGroup, kOtherFloat.byteOffset, 203);
  Pass();
  EXPECT_STREQ(RowOf(shown).Value, "12.500000");
  for (const std::int32_t unseen : {stale, bytes, abc, analog}) EXPECT_STREQ(RowOf(unseen).Value, "");
  const auto slotWord = [&](std::int32_t entry, std::int32_t k, int word) {
    return file.Word(2 * static_cast<std::size_t>(ShownDisplayRows(entry).first + k - 1) + word);
  };
  EXPECT_EQ(slotWord(stale, 0, 0), std::bit_cast<std::uint32_t>(203.0f));
  EXPECT_EQ(slotWord(stale, 0, 1), 8u);
  EXPECT_EQ(ChannelMap.Entry(stale).TypeCode, std::bit_cast<std::int32_t>(203.0f));
  EXPECT_EQ(ChannelMap.StatusErrorCounter(stale), 2u);
  EXPECT_EQ(slotWord(bytes, 2, 0), 0x0C0B0A09u);
  EXPECT_EQ(slotWord(analog, 0, 0), std::bit_cast<std::uint32_t>(static_cast<float>(32768 * 0.00030518 - 10.0)));

  // Scrolled into view in a frame without the A/B/C message.
  Frames.CurrentFrameNumber = kAbcTestSlot + 1;
  DisplayReaders.GridShows(shownRow, kLastDisplayRow);
  Pass();
  EXPECT_STREQ(RowOf(stale).Value, "203.000000");
  EXPECT_STREQ(RowOf(stale).GroupStatus, "Bad   [3]");
  EXPECT_STREQ(RowOf(bytes, 2).Value, "09 0a 0b 0c ");
  EXPECT_STREQ(RowOf(abc).Value, "124.000000");
  EXPECT_STREQ(RowOf(analog).Value, "0.0001  V");
}

}  // namespace
}  // namespace cvx
