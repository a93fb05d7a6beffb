// What a whole-file save clears away beside its target: only the temporary files its own killed saves
// left, never another file's, an operator's, nor one that a save still running writes; what it replaces:
// only a regular file; saves of one file from several threads at once all succeed.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"
#include "tests/platform/KilledSaves.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/TempBaseFolder.h"

namespace cvx {
namespace {

// What NamesLeftBeside finds, in order.
std::vector<std::string> LeftBeside(const std::string& target) {
  std::vector<std::string> names = testing::NamesLeftBeside(target);
  std::sort(names.begin(), names.end());
  return names;
}

// A file that holds "kept", with the mode.
void PutFile(const std::string& path, mode_t mode) {
  testing::WriteFileText(path, "kept");
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

TEST(AtomicFileLeftovers, ASaveRemovesItsOwnAbandonedTemporariesAndNothingElse) {
  testing::TempBaseFolder folder(false);
  const std::string root = folder.Root() + "/";
  const std::string target = root + "flight.map";
  const std::vector<std::string> kept = {
      "flight.map.tmp-backup",           // an operator's own copies, named as they liked
      "flight.map.tmp-2024v1",
      "other.map.cvx-partial-Ab12Cd",    // another file's
      "flight.map.cvx-partial-Ab12",     // not a temporary's name
      "flight.map.cvx-partial-Ab12Cd7",  // nor this
      "flight.map.damaged",
  };
  for (const std::string& name : kept) PutFile(root + name, 0600);
  // Named as a temporary, but a file that was made readable is not one a save left.
  PutFile(root + "flight.map.cvx-partial-Shared", 0644);
  PutFile(root + "flight.map.cvx-partial-Ab12Cd", 0600);
  PutFile(root + "flight.map.cvx-partial-9zZ9zZ", 0600);
  // A save running elsewhere holds its temporary file locked while it writes.
  const std::string running = root + "flight.map.cvx-partial-Run123";
  PutFile(running, 0600);
  const int held = ::open(running.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  ASSERT_TRUE(WriteFileAtomically(target, "map", 3));
  ::close(held);
  EXPECT_EQ(testing::ReadFileText(target), "map");
  EXPECT_EQ(LeftBeside(target),
            (std::vector<std::string>{"flight.map.cvx-partial-Ab12", "flight.map.cvx-partial-Ab12Cd7",
                                      "flight.map.cvx-partial-Run123", "flight.map.cvx-partial-Shared",
                                      "flight.map.damaged", "flight.map.tmp-2024v1", "flight.map.tmp-backup"}));
  EXPECT_TRUE(std::filesystem::exists(root + "other.map.cvx-partial-Ab12Cd"));
  struct stat saved {};
  ASSERT_EQ(::stat(target.c_str(), &saved), 0);
  EXPECT_EQ(saved.st_mode & 0777, 0644u);
}

// A save replaces a regular file or makes a new one, through any links; a FIFO, a device or a folder,
// named or linked to, is refused before a byte is written, and stays what it was.
TEST(AtomicFileTargets, OnlyARegularFileIsReplacedAndAnythingElseIsRefusedUntouched) {
  testing::TempBaseFolder folder(false);
  const std::string root = folder.Root() + "/";
  ASSERT_EQ(::mkfifo((root + "fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((root + "folder").c_str(), 0700), 0);
  const bool haveDevice = testing::MakeCharacterDevice(root + "device");
  testing::WriteFileText(root + "real.map", "old");
  for (const char* name : {"fifo", "folder", "device", "real.map", "new.map"}) {
    ASSERT_EQ(::symlink(name, (root + "link-to-" + name).c_str()), 0);
  }
  ASSERT_EQ(::symlink("link-to-fifo", (root + "link-to-link").c_str()), 0);
  const struct {
    const char* name;
    int error;
    const char* written;  // where the bytes went
  } cases[] = {
      {"fifo", kNotRegularFile, nullptr},          {"link-to-fifo", kNotRegularFile, nullptr},
      {"link-to-link", kNotRegularFile, nullptr},  {"folder", kNotRegularFile, nullptr},
      {"link-to-folder", kNotRegularFile, nullptr}, {"device", kNotRegularFile, nullptr},
      {"link-to-device", kNotRegularFile, nullptr}, {"link-to-real.map", 0, "real.map"},
      {"link-to-new.map", 0, "new.map"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name).ends_with("device") && !haveDevice) continue;
    const auto before = std::filesystem::symlink_status(root + c.name).type();
    const FileResult result = WriteFileAtomically(root + c.name, "bytes", 5);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(std::filesystem::symlink_status(root + c.name).type(), before);
    if (c.written) {
      EXPECT_EQ(testing::ReadFileText(root + c.written), "bytes");
    }
  }
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    if (entry.path().filename().string().find(".cvx-partial-") != std::string::npos) left.push_back(entry.path());
  }
  EXPECT_EQ(left, std::vector<std::string>{});
  EXPECT_EQ(SaveFailureText("Failed.", root + "fifo", {false, kNotRegularFile}),
            "Failed.\n\n" + root + "fifo: not a regular file");
  EXPECT_EQ(SaveFailureText("Failed.", root + "fifo", {false, ENOSPC}), "Failed.");
}

TEST(AtomicFileLeftovers, SavesOfOneFileFromSeveralThreadsAtOnceAllSucceed) {
  testing::TempBaseFolder folder(false);
  const std::string target = folder.Root() + "/settings.bin";
  std::atomic<int> failed{0};
  std::vector<std::thread> savers;
  for (int t = 0; t < 4; ++t) {
    savers.emplace_back([&, t] {
      const std::string bytes(4096, static_cast<char>('a' + t));
      for (int i = 0; i < 150; ++i) {
        if (!WriteFileAtomically(target, bytes.data(), bytes.size())) ++failed;
      }
    });
  }
  for (std::thread& saver : savers) saver.join();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(testing::ReadFileText(target).size(), 4096u);
  EXPECT_EQ(LeftBeside(target), std::vector<std::string>{});
}

}  // namespace
}  // namespace cvx
