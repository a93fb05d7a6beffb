#include "platform/RegularFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/SpecialFiles.h"
#include "tests/support/TempBaseFolder.h"

namespace cvx {
namespace {

TEST(OpenRegularFile, OnlyARegularFileOpensAndNothingElseBlocks) {
  const testing::TempBaseFolder folder(false);
  const std::string file = folder.Root() + "/file.bin";
  testing::WriteFileBytes(file, "abc", 3);
  const std::string fifo = folder.Root() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string path;
    int error;
  } cases[] = {
      {file, 0},
      {folder.Root() + "/missing", ENOENT},
      {folder.Root(), kNotRegularFile},
      // Without a writer, an ordinary open of a FIFO would wait for ever.
      {fifo, kNotRegularFile},
      {"/dev/zero", kNotRegularFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    int error = 12345;
    const int fd = OpenRegularFile(c.path, error);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(fd >= 0, c.error == 0);
    if (fd >= 0) {
      char bytes[4] = {};
      EXPECT_EQ(::read(fd, bytes, sizeof bytes), 3);
      ::close(fd);
    }
    std::FILE* stream = OpenRegularFileStream(c.path, error);
    EXPECT_EQ(stream != nullptr, c.error == 0);
    if (stream) std::fclose(stream);
    std::vector<std::uint8_t> bytes{1};
    EXPECT_EQ(ReadRegularFile(c.path, 1 << 20, bytes, error), c.error == 0);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(bytes, (c.error == 0 ? std::vector<std::uint8_t>{'a', 'b', 'c'} : std::vector<std::uint8_t>{}));
  }
  EXPECT_EQ(OpenErrorText(kNotRegularFile), "not a regular file");
  EXPECT_EQ(OpenErrorText(ENOENT), std::strerror(ENOENT));
}

TEST(OpenRegularFile, AFileOverTheReadersLimitIsRefusedBeforeAnyByteIsRead) {
  const testing::TempBaseFolder folder(false);
  // Sparse: two gibibytes that cost nothing, and would cost that much memory if they were read.
  const std::string huge = folder.Root() + "/huge.bin";
  testing::WriteFileBytes(huge, "", 0);
  ASSERT_EQ(::truncate(huge.c_str(), off_t{2} << 30), 0);
  const std::string exact = folder.Root() + "/exact.bin";
  testing::WriteFileBytes(exact, "0123456789", 10);
  const struct {
    std::string path;
    std::uint64_t limit;
    int error;
  } cases[] = {{huge, 16 << 20, kFileTooLarge}, {exact, 9, kFileTooLarge}, {exact, 10, 0}, {huge, kAnyFileSize, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " " + std::to_string(c.limit));
    int error = 12345;
    const int fd = OpenRegularFile(c.path, error, c.limit);
    EXPECT_EQ(error, c.error);
    if (fd >= 0) ::close(fd);
    if (c.limit == kAnyFileSize) continue;
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(ReadRegularFile(c.path, c.limit, bytes, error), c.error == 0);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(bytes.size(), c.error == 0 ? 10u : 0u);
  }
  EXPECT_EQ(OpenErrorText(kFileTooLarge, 16 << 20), "larger than 16 MiB");
}

TEST(ByteCountText, WholeMebibytesOrKibibytesElseBytes) {
  const struct {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {{16 << 20, "16 MiB"},       {std::uint64_t{2} << 30, "2 GiB"}, {std::uint64_t{3072} << 30, "3,072 GiB"},
               {40 << 10, "40 KiB"},       {40964, "40,964 bytes"},          {1, "1 byte"},
               {0, "0 bytes"},             {(1 << 20) + 1024, "1,025 KiB"}};
  for (const auto& c : cases) EXPECT_EQ(ByteCountText(c.bytes), c.text) << c.bytes;
}

// An append never waits: a regular file and a FIFO that a program reads are written; a FIFO that none
// reads, a device (made in the test's folder) and a folder are refused at once with what they are.
TEST(OpenAppendStream, AppendsToAFileOrAFifoThatIsReadAndRefusesTheRestAtOnce) {
  const testing::TempBaseFolder folder(false);
  const std::string root = folder.Root() + "/";
  testing::WriteFileText(root + "file.txt", "old ");
  ASSERT_EQ(::mkfifo((root + "unread").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((root + "read").c_str(), 0600), 0);
  const bool haveDevice = testing::MakeCharacterDevice(root + "device");
  const testing::FifoReader reader(root + "read");
  ASSERT_TRUE(reader.Open());
  const struct {
    const char* name;
    int error;
  } cases[] = {
      {"file.txt", 0}, {"new.txt", 0}, {"read", 0}, {"unread", kFifoWithoutReader}, {"device", kNotRegularFile},
      {"", kNotRegularFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "device" && !haveDevice) continue;
    EXPECT_EQ(AppendWholeFile(root + c.name, "new", 3), c.error);
  }
  EXPECT_EQ(testing::ReadFileText(root + "file.txt"), "old new");
  EXPECT_EQ(testing::ReadFileText(root + "new.txt"), "new");
  EXPECT_EQ(reader.Take(), "new");
  EXPECT_EQ(OpenErrorText(kFifoWithoutReader), "a FIFO that no program reads");
}

}  // namespace
}  // namespace cvx
