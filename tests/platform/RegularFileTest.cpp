#include "platform/RegularFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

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
  }
  EXPECT_EQ(OpenErrorText(kNotRegularFile), "not a regular file");
  EXPECT_EQ(OpenErrorText(ENOENT), std::strerror(ENOENT));
}

}  // namespace
}  // namespace cvx
