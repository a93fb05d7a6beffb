// What a whole-file save clears away beside its target: only the temporary files its own killed saves
// left, never another file's, nor one that a save still running writes; saves of one file from several
// threads at once all succeed.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/AtomicFile.h"
#include "tests/platform/KilledSaves.h"
#include "tests/support/TempBaseFolder.h"

namespace cvx {
namespace {

// What NamesLeftBeside finds, in order.
std::vector<std::string> LeftBeside(const std::string& target) {
  std::vector<std::string> names = testing::NamesLeftBeside(target);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(AtomicFileLeftovers, ASaveRemovesItsOwnAbandonedTemporariesAndNothingElse) {
  testing::TempBaseFolder folder(false);
  const std::string root = folder.Root() + "/";
  const std::string target = root + "flight.map";
  const std::vector<std::string> kept = {
      "other.map.tmp-Ab12Cd",    // another file's
      "flight.map.tmp-Ab12",     // not a temporary's name
      "flight.map.tmp-Ab12Cd7",  // nor this
      "flight.map.damaged",
  };
  for (const std::string& name : kept) testing::WriteFileText(root + name, "kept");
  testing::WriteFileText(root + "flight.map.tmp-Ab12Cd", "left by a killed save");
  testing::WriteFileText(root + "flight.map.tmp-9zZ9zZ", "left by another");
  // A save running elsewhere holds its temporary file locked while it writes.
  const std::string running = root + "flight.map.tmp-Run123";
  testing::WriteFileText(running, "being written");
  const int held = ::open(running.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  ASSERT_TRUE(WriteFileAtomically(target, "map", 3));
  ::close(held);
  EXPECT_EQ(testing::ReadFileText(target), "map");
  EXPECT_EQ(LeftBeside(target), (std::vector<std::string>{"flight.map.damaged", "flight.map.tmp-Ab12",
                                                          "flight.map.tmp-Ab12Cd7", "flight.map.tmp-Run123"}));
  EXPECT_TRUE(std::filesystem::exists(root + "other.map.tmp-Ab12Cd"));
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
