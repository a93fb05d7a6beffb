// Another program reads the shared-memory block while the formatter runs at its display pace: each
// row's slot holds the value and status of its channel, and a changing value is seen changing; a reader
// that stays attached while the program ends and starts again reads the new start's values.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstring>
#include <map>
#include <sstream>
#include <thread>

#include "engine/A429LabelTable.h"
#include "engine/channels/ChannelFormatter.h"
#include "engine/channels/SharedMemory.h"
#include "platform/NamedMutex.h"
#include "tests/engine/FormatterFixture.h"
#include "tests/engine/FormatterRegistry.h"
#include "tests/support/ChildProcess.h"

namespace cvx {
namespace {

using namespace cvx::testing;

struct Slot {
  std::uint32_t value = 0, status = 0;
};

// sample -> row -> slot, from the reader's lines "sample row value status".
std::map<int, std::map<int, Slot>> ParseSamples(const std::string& text) {
  std::map<int, std::map<int, Slot>> samples;
  std::istringstream lines(text);
  int sample, row;
  Slot slot;
  while (lines >> sample >> row >> slot.value >> slot.status) samples[sample][row] = slot;
  return samples;
}

class SharedMemoryReaderTest : public FormatterTest {
 protected:
  ~SharedMemoryReaderTest() override {
    running = false;
    if (formatter.joinable()) formatter.join();
    SharedMemory.Close();
  }

  // The display refresh's part: a pass every 10 ms under the mutex, the counter's field one higher each time.
  void RunFormatter() {
    formatter = std::thread([this] {
      std::uint32_t counter = 1;
      while (running) {
        {
          MutexLock lock("MappedParametersMutex", std::chrono::milliseconds(5000));
          SetReadWord(kValueGroup, kInt.byteOffset, counter++);
          FormatChannelValues();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }

  std::atomic<bool> running{true};
  std::thread formatter;
};

TEST_F(SharedMemoryReaderTest, AnotherProgramReadsEveryRowsValueAndStatus) {
  ASSERT_TRUE(CreateSharedMemoryObject());
  SetReadWord(kValueGroup, kFloat.byteOffset, 225);
  const std::uint8_t binary[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  std::memcpy(ReadBufferOf(kValueGroup).data() + kBinary.byteOffset, binary, sizeof binary);
  SetReadWord(kOtherGroup, kOtherFloat.byteOffset, 3);
  SetReadStatus(kOtherGroup, 12);
  A429LabelTable.Find(kTestAdapter, 1, 0132)->WordPeriod = A429Halves(0x60000C5A, 0);
  StoreAnalogStatus(32768, 1);
  Add(AscbdEntry(kFloat, 2));                    // row 1
  Add(AscbdEntry(kBinary, 2, 3));                // rows 2..4
  Add(AscbdEntry(kOtherFloat, 2));               // row 5
  Add(Arinc429Entry(1, 0132, 101, 0));           // row 6
  Add(AnalogEntry(200, 1.0, 0.0, -10.0, 10.0));  // row 7
  Add(AscbdEntry(kInt, 1));                      // row 8
  RunFormatter();

  const std::string output = folder.Root() + "/shared_slots.txt";
  ChildProcess reader({kPython, SourcePath("tests/e2e/shared_memory/read_shared_slots.py"),
                       "/dev/shm/CORVEXANTH_SHARED_OBJECT", "2", "1", "2", "3", "4", "5", "6", "7", "8"},
                      output);
  ASSERT_TRUE(reader.Started());
  int status = -1;
  ASSERT_TRUE(reader.WaitExit(std::chrono::seconds(30), &status));
  EXPECT_EQ(status, 0);
  auto samples = ParseSamples(ReadFileText(output));
  ASSERT_EQ(samples.size(), 2u) << ReadFileText(output);
  std::map<int, Slot>& first = samples[0];
  EXPECT_EQ(first[1].value, std::bit_cast<std::uint32_t>(12.5f));
  EXPECT_EQ(first[1].status, 0u);
  EXPECT_EQ(first[2].value, 0x04030201u);
  EXPECT_EQ(first[3].value, 0x08070605u);
  EXPECT_EQ(first[4].value, 0x0C0B0A09u);
  EXPECT_EQ(first[5].value, std::bit_cast<std::uint32_t>(3.0f));
  EXPECT_EQ(first[5].status, 12u);
  EXPECT_EQ(first[6].value, 3u);  // the HEX19MS data field
  EXPECT_EQ(first[7].value, std::bit_cast<std::uint32_t>(static_cast<float>(32768 * 0.00030518 - 10.0)));
  EXPECT_GT(samples[1][8].value, first[8].value);
}

TEST_F(FormatterTest, APeerAttachedAcrossARestartReadsTheSecondStartsValues) {
  const std::string path = "/dev/shm/CORVEXANTH_SHARED_OBJECT";
  ASSERT_TRUE(CreateSharedMemoryObject());
  Add(AscbdEntry(kInt, 1));
  SetReadWord(kValueGroup, kInt.byteOffset, 1111);
  Pass();
  const std::string output = folder.Root() + "/followed_slot.txt";
  ChildProcess peer({kPython, SourcePath("tests/e2e/shared_memory/read_shared_slots.py"), path, "--follow", "1",
                     "1111", "2222"},
                    output);
  ASSERT_TRUE(peer.Started());
  for (int i = 0; i < 1000 && ReadFileText(output).find("seen 1111") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(ReadFileText(output).find("seen 1111"), std::string::npos) << ReadFileText(output);

  // The program ends and starts again: the block it finds is the one the peer holds, cleared.
  SharedMemory.Close();
  ASSERT_TRUE(CreateSharedMemoryObject());
  const std::vector<std::uint8_t> cleared = ReadFileBytes(path);
  EXPECT_EQ(cleared.size(), sizeof(SharedDisplayBlock));
  EXPECT_TRUE(std::all_of(cleared.begin(), cleared.end(), [](std::uint8_t b) { return b == 0; }));
  SetReadWord(kValueGroup, kInt.byteOffset, 2222);
  Pass();
  int status = -1;
  ASSERT_TRUE(peer.WaitExit(std::chrono::seconds(30), &status));
  EXPECT_EQ(status, 0) << ReadFileText(output);
  SharedMemory.Close();
}

}  // namespace
}  // namespace cvx
