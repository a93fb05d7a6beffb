#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstring>
#include <string>

#include "engine/AdapterTables.h"
#include "engine/SharedMemory.h"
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

}  // namespace
}  // namespace cvx
