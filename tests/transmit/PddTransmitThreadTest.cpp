/*
 * Runs a transmit thread's steps by hand, without starting it: load the registry, load the produce
 * configuration, take port datagrams, apply their values and build a frame. Loading is checked
 * through the return code, the entry table and the log it writes; frames are checked word by word,
 * by feeding them to the receive decoder, or against a second thread that writes its inputs
 * afresh. The registry has to be loaded before the configuration, whose records are looked up in
 * it, and inputs have to be applied before the frame that should carry them. The last test starts
 * from a channel map and loads the ZEB file exported from it.
 */
#include "transmit/PddTransmitThread.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/FolderTree.h"
#include "engine/ascbd/PddDecoder.h"
#include "engine/channels/MapExports.h"
#include "platform/ByteRecord.h"
#include "tests/engine/ChannelMapFixture.h"
#include "tests/transmit/TransmitFixture.h"

namespace cvx {
namespace {

using testing::Input;
using Bytes = std::vector<std::uint8_t>;

// Func, Inst and Chan are the same for each record, so a record is told apart by its Param. The
// memory is zeroed first because ZebFile copies the whole struct, including fields not set here.
ZebCfgRecord Record(std::int32_t param, std::int32_t ptype, std::int32_t prate, std::int32_t dpadr, std::int32_t dpsize,
                    const char* name) {
  ZebCfgRecord record;
  std::memset(&record, 0, sizeof record);
  record.Func = 7;
  record.Inst = 1;
  record.Chan = 1;
  record.Param = param;
  record.Ptype = ptype;
  record.PRate = prate;
  record.DPADR = dpadr;
  record.DPSIZE = dpsize;
  SetFixedText(record.Name, name);
  return record;
}

// The declared count is separate from the records passed in, so a test can make a file that is
// shorter than it claims.
Bytes ZebFile(std::uint32_t count, const std::vector<ZebCfgRecord>& records) {
  Bytes bytes(4 + records.size() * sizeof(ZebCfgRecord));
  std::memcpy(bytes.data(), &count, 4);
  // An empty vector may return a null pointer from data(), which memcpy must not be given.
  if (!records.empty()) std::memcpy(bytes.data() + 4, records.data(), records.size() * sizeof(ZebCfgRecord));
  return bytes;
}

// A parameter block built from the wire layout: value word s at 8 + 4 s, status byte s at 1032 + s.
Bytes Block(const std::map<std::uint32_t, std::uint32_t>& values, const std::map<std::uint32_t, std::uint8_t>& statuses = {}) {
  Bytes bytes(1292, 0);
  bytes[0] = 0x0C;
  bytes[1] = 0x05;
  for (const auto& [slot, value] : values) std::memcpy(bytes.data() + 8 + 4 * slot, &value, 4);
  for (const auto& [slot, status] : statuses) bytes[1032 + slot] = status;
  return bytes;
}

// Copies the float's bit pattern into the word, since a block carries its values as raw 32-bit
// words.
std::uint32_t Bits(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

class TransmitThreadTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(job_.Built()); }
  std::string Write(const std::string& name, const Bytes& bytes) {
    const std::string path = base_.Root() + "/" + name;
    testing::WriteFileBytes(path, bytes.data(), bytes.size());
    return path;
  }
  // The thread's number is part of the log's name: the fixture's thread 0 writes tx0, and thread 1
  // in the last test writes tx1.
  std::string ConfigLog() const { return testing::ReadFileText(Paths.runLogFolder + "config_log_tx0.txt"); }
  // The offset is in bytes from the start of the frame, and memcpy reads the word without needing
  // it aligned.
  std::uint32_t Word(std::uint32_t offset) const {
    std::uint32_t word;
    std::memcpy(&word, reinterpret_cast<const std::uint8_t*>(frame_.get()) + offset, 4);
    return word;
  }
  // Does what a trigger does: the port values go into the thread's data first, then the frame is
  // built from them.
  void Trigger(std::uint32_t number) {
    thread_->ApplyInputValues(*ports_);
    thread_->BuildFrame(number, *frame_);
  }

  // Members are built in this order and destroyed in reverse, so the temporary folder exists
  // before the job and the thread and goes after them.
  testing::TempBaseFolder base_;
  testing::BuiltTransmitJob job_{testing::TransmitJob(testing::TestConfigEntries(), "")};
  std::unique_ptr<PddTransmitThread> thread_ = std::make_unique<PddTransmitThread>(0);
  std::unique_ptr<VkuPortBuffers> ports_ = std::make_unique<VkuPortBuffers>();
  std::unique_ptr<PddTransmitFrame> frame_ = std::make_unique<PddTransmitFrame>();
};

TEST_F(TransmitThreadTest, TheProduceConfigurationLogHasTheTextsAndBytesOfEachRecord) {
  ASSERT_EQ(thread_->LoadRegistry(job_.RegistryPath()), 0);
  // One record for each outcome: produced, known but only consumed, unknown to the registry, and
  // produced with an address beyond the input channels.
  const std::string path = Write("small.cfg", ZebFile(4, {Record(1, 1, 40, 0, 1, "sum1.float"),
                                                          Record(60, 1, 20, 168, 1, "consumed.float"),
                                                          Record(9999, 5, 0, 240, 1, "missing"),
                                                          Record(16, 5, 12, 65536, 300, "sum1.skip")}));
  // The result counts the records read, including the two logged as errors.
  ASSERT_EQ(thread_->LoadProduceConfiguration(path), 4);
  EXPECT_EQ(ConfigLog(),
            "\n\nVKU/ZEB PRODUCE Configuration File: " + path + "\n"
            "\nPRODUCE DMap Entries: 4  MAX_TX_CONFIG_RECORDS: 8192\r\n\n"
            "Ptype: 1  PRODUCED: Func: 7  Inst: 1  Chan: 1  Param: 1  IDX: 0 GRP IDX: 0 PRate: 40  DPADR: 0  DPSIZE: 1\r\n"
            "Ptype: 1  ERROR CONSUMED ONLY: Func: 7  Inst: 1  Chan: 1  Param: 60  IDX: 2 GRP IDX: 5 PRate: 20  DPADR: 168  "
            "DPSIZE: 1\r\n"
            "Ptype: 5  ERROR NOT FOUND: Func: 7  Inst: 1  Chan: 1  Param: 9999  PRate: 0  DPADR: 240  DPSIZE: 1\r\n"
            "Ptype: 5  PRODUCED: Func: 7  Inst: 1  Chan: 1  Param: 16  IDX: 1 GRP IDX: 0 PRate: 12  DPADR: 65536  "
            "DPSIZE: 300\r\n");
  const auto entries = thread_->Entries();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].produced, 1u);
  EXPECT_EQ(entries[1].produced, 0u);
  EXPECT_EQ(entries[1].groupIndex, 5u);
  // An index of -1 marks a parameter that the registry doesn't hold; its entry keeps its place in
  // the table.
  EXPECT_EQ(entries[2].parameterIndex, -1);
  // Byte address 65536 is channel 8192, one past the last. Address and size are stored as read,
  // and the range only matters once inputs are applied.
  EXPECT_EQ(entries[3].dpAddress, 65536u);
  EXPECT_EQ(entries[3].dpSize, 300u);
}

TEST_F(TransmitThreadTest, AConfigurationDeclaringMoreThanItsTableFillsTheTableAndLogsTheCount) {
  ASSERT_EQ(thread_->LoadRegistry(job_.RegistryPath()), 0);
  const std::string path = Write("big.cfg", ZebFile(9000, std::vector<ZebCfgRecord>(9000, Record(1, 1, 40, 0, 1, "f"))));
  // The table stops at 8192 entries and that number is returned, while the log's heading gives the
  // declared 9000.
  EXPECT_EQ(thread_->LoadProduceConfiguration(path), 8192);
  EXPECT_EQ(thread_->Entries().size(), 8192u);
  const std::string log = ConfigLog();
  EXPECT_NE(log.find("\nPRODUCE DMap Entries: 9000  MAX_TX_CONFIG_RECORDS: 8192\r\n\n"), std::string::npos);
  std::size_t lines = 0;
  // Counts the record lines by their leading "Ptype: "; moving on by one character keeps find from
  // returning the same place again.
  for (std::size_t at = log.find("Ptype: "); at != std::string::npos; at = log.find("Ptype: ", at + 1)) ++lines;
  EXPECT_EQ(lines, 8192u);
}

TEST_F(TransmitThreadTest, AConfigurationThatCannotBeReadWholeFillsNothing) {
  ASSERT_EQ(thread_->LoadRegistry(job_.RegistryPath()), 0);
  const ZebCfgRecord one = Record(1, 1, 40, 0, 1, "f");
  const Bytes shortCount = {1, 0};
  const std::string fifo = base_.Root() + "/fifo.cfg";
  // Nobody writes to this FIFO, so a plain blocking open for reading would wait forever. The test
  // finishes only if the load refuses it without waiting.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char* what;
    std::string path;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"missing", base_.Root() + "/missing.cfg", kProduceConfigNotOpened},
      {"a FIFO", fifo, kProduceConfigNotOpened},
      {"shorter than its count word", Write("count.cfg", shortCount), kProduceConfigShort},
      {"shorter than its records", Write("records.cfg", ZebFile(3, {one, one})), kProduceConfigShort},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(thread_->LoadProduceConfiguration(c.path), c.expected) << c.what;
    EXPECT_TRUE(thread_->Entries().empty()) << c.what;
    // Searching backwards from position 0 can only match at the start, so this checks that the log
    // begins with this path's heading even when the load fails.
    EXPECT_EQ(ConfigLog().rfind("\n\nVKU/ZEB PRODUCE Configuration File: " + c.path + "\n", 0), 0u) << c.what;
  }
  // With the log folder gone the log can't be created, and that alone fails the load, since the
  // configuration itself is good.
  std::filesystem::remove_all(Paths.runLogFolder);
  EXPECT_EQ(thread_->LoadProduceConfiguration(Write("one.cfg", ZebFile(1, {one}))), kProduceLogNotCreated);
}

TEST_F(TransmitThreadTest, InputsComeFromTheirChannelsWhereverTheirPortsAre) {
  ASSERT_EQ(thread_->LoadRegistry(job_.RegistryPath()), 0);
  ASSERT_EQ(thread_->LoadProduceConfiguration(job_.ConfigPath()), 21);
  // sum1.span takes channels 254 and 255 of port 0 and channel 256 (slot 0) of port 1.
  ports_->Take(0, Block({{0, Bits(40.0f)}, {254, 0x33221100}, {255, 0x77665544}, {4, 3}}));
  // A channel is 256 times the port plus the slot: slot 0 of port 1 is channel 256, and slot 44 is
  // channel 300.
  ports_->Take(1, Block({{0, 0xBBAA9988}, {44, 9}}));
  Trigger(0);
  const std::uint32_t sum1 = testing::kSum1InFrame;
  EXPECT_EQ(Word(sum1) & 0xFFFF, 100u);  // (40 + 10) / 0.5
  EXPECT_EQ(Word(sum1 + 48), 0x33221100u);
  EXPECT_EQ(Word(sum1 + 52), 0x77665544u);
  EXPECT_EQ(Word(sum1 + 56), 0xBBAA9988u);
  EXPECT_EQ(Word(testing::kCrc2InFrame), 9u);  // channel 300: port 1, slot 44
  // Port 2 never received anything: crc4.uint reads 0 (and goes out at slot 0 of its period).
  EXPECT_EQ(Word(testing::kCrc4InFrame), 0u);
  // Channel 8,192 is no input: sum1.skip keeps its position pattern (word 15 of group 0).
  EXPECT_EQ(Word(sum1 + 60), 15u << 16);
  // Nothing was configured for "untouched": its words show where they lie.
  EXPECT_EQ(Word(testing::kUntouchedInFrame + 4), 1u << 16 | 2u);

  // A 100-byte datagram replaces only the first 100 bytes: values of channels 0 to 22; statuses and the
  // later values stay.
  Bytes partial = Block({{0, Bits(12.5f)}, {4, 8}, {254, 1}}, {{0, 12}});
  // The cut removes the value of channel 254, at byte 1024, and status 12 at byte 1032. The checks
  // below therefore expect the old word at offset 48 and a block status of 0.
  partial.resize(100);
  ports_->Take(0, partial);
  Trigger(1);
  // (12.5 + 10) / 0.5 = 45.
  EXPECT_EQ(Word(sum1) & 0xFFFF, 45u);
  EXPECT_EQ(Word(sum1 + 16), 3u);  // sum1.uint: 8 - 5
  EXPECT_EQ(Word(sum1 + 48), 0x33221100u);
  EXPECT_EQ(thread_->Pdd().GetBlockStatus(0), 0);
}

TEST_F(TransmitThreadTest, AStaleAndCorruptInputSendsItsBlockWithTheOldSequenceAndAnInvertedCheck) {
  ASSERT_EQ(thread_->LoadRegistry(job_.RegistryPath()), 0);
  ASSERT_EQ(thread_->LoadProduceConfiguration(job_.ConfigPath()), 21);
  // The receive state is global to the process, so it starts clean here and is cleared again at
  // the end for other tests. The decoder is set up from the same registry bytes as the
  // transmitter.
  PddReceive = PddReceiveState{};
  ASSERT_EQ(InitializePdd(job_.RegistryBytes()), 0);
  const std::uint32_t sum1Status = 0;  // sum1.float's channel 0 carries the status of its block
  std::vector<std::uint32_t> sequences;
  std::vector<std::uint32_t> received;
  for (std::uint32_t n = 1; n <= 6; ++n) {
    // Frames 3 and 4 carry status 12; the others are fresh and valid.
    ports_->Take(0, Block({{0, Bits(40.0f)}}, {{sum1Status, static_cast<std::uint8_t>(n == 3 || n == 4 ? 12 : 0)}}));
    Trigger(n);
    sequences.push_back(Word(testing::kSum1InFrame + 88));
    PddFrameRecord frame{};
    // The transmit frame fills only the front of the received record; whatever follows stays zero
    // from the initialization.
    std::memcpy(&frame, frame_.get(), sizeof(PddTransmitFrame));
    DecodePddFrame(frame);
    // The receive decoder's fill buffer of this frame, read back once the next frame swaps it.
    received.push_back(SettledBlockStatus(PddReceive.blockStates.blocks[0], PddReceive.toggles[0]));
  }
  // Sequence words: n, except that frames 3 and 4 keep what their buffers last sent (frames 1 and 2).
  EXPECT_EQ(sequences, (std::vector<std::uint32_t>{1, 2, 1, 2, 5, 6}));
  EXPECT_EQ(received, (std::vector<std::uint32_t>{0, 0, kPddStaleAndCorrupt, kPddStaleAndCorrupt, 0, 0}));
  PddReceive = PddReceiveState{};
}

TEST_F(TransmitThreadTest, InputsWrittenOnlyWhereDueGiveTheFramesOfWritingEveryInputEachTime) {
  ASSERT_EQ(thread_->LoadRegistry(job_.RegistryPath()), 0);
  ASSERT_EQ(thread_->LoadProduceConfiguration(job_.ConfigPath()), 21);
  // The reference takes its configuration afresh before every application, which writes every input.
  PddTransmitThread whole(0);
  ASSERT_EQ(whole.LoadRegistry(job_.RegistryPath()), 0);
  auto wholeFrame = std::make_unique<PddTransmitFrame>();
  // ASSERT_EQ needs a function that returns void, which this lambda is.
  const auto apply = [&] {
    thread_->ApplyInputValues(*ports_);
    ASSERT_EQ(whole.LoadProduceConfiguration(job_.ConfigPath()), 21);
    whole.ApplyInputValues(*ports_);
  };
  const auto build = [&](std::uint32_t number) {
    thread_->BuildFrame(number, *frame_);
    whole.BuildFrame(number, *wholeFrame);
    const auto* built = reinterpret_cast<const std::uint8_t*>(frame_.get());
    const auto* reference = reinterpret_cast<const std::uint8_t*>(wholeFrame.get());
    // Compares the two frames byte by byte; a result of -1 means they are equal.
    return testing::FirstDifference({built, sizeof(PddTransmitFrame)}, {reference, sizeof(PddTransmitFrame)});
  };
  const auto block = [](std::uint32_t n, std::uint32_t port) {
    std::map<std::uint32_t, std::uint32_t> values;
    // The shift binds tighter than the xor, so the frame number, the port and the slot each go
    // into the value, and no two slots of a block hold the same pattern. Slot 0 is then replaced
    // by a real float.
    for (std::uint32_t slot = 0; slot < 256; ++slot) values[slot] = n * 0x01010101u ^ port << 16 ^ slot;
    values[0] = Bits(static_cast<float>(n));
    // The status of slot 0 steps through 0, 4, 8 and 12 with the frame number, and slot 44 gets 8
    // on each third frame, so changes of status are covered along with changes of value.
    return Block(values, {{0, static_cast<std::uint8_t>(4 * (n % 4))}, {44, static_cast<std::uint8_t>(n % 3 == 0 ? 8 : 0)}});
  };
  for (std::uint32_t n = 0; n < 40; ++n) {
    // As the thread runs: a pass between triggers, the trigger's, one after the frame. Ports 0 to 2 take
    // blocks in turn (1 alone carries the last word of sum1.span), before the first pass, after it or not
    // at all; some frames are followed by one built without inputs.
    const std::uint32_t port = n % 3;
    // Only even frames bring a block: 0, 4, 8 before the first pass and 2, 6, 10 between the
    // passes. With the port as n % 3 these are ports 0, 1, 2 and 2, 0, 1, so each port is met at
    // both moments within 12 frames.
    if (n % 4 == 0) ports_->Take(port, block(n, port));
    apply();
    if (n % 4 == 2) ports_->Take(port, block(n, port));
    apply();
    ASSERT_EQ(build(n), -1) << "frame " << n;
    apply();
    // Frames 4, 9, 14 and so on are followed at once by another, such as 1004 after 4. It gets no
    // new block, and only one pass lies between the two builds.
    if (n % 5 == 4) {
      ASSERT_EQ(build(n + 1000), -1) << "frame " << n + 1000;
    }
  }
}

// Adds nothing to the channel map fixture; it gives the test below its own suite name.
class ZebFromChannelMapTest : public testing::ChannelMapTest {};

TEST_F(ZebFromChannelMapTest, TheZebWrittenFromAChannelMapLoadsEveryEntryAsProduced) {
  const testing::BuiltTransmitJob job(testing::TransmitJob("", ""));
  ASSERT_TRUE(job.Built());
  // The map text for each registry type code. The status type is missing because it has more than
  // one text and is chosen in the loop.
  const std::map<std::uint32_t, const char*> typeTexts = {
      {kPddTypeFloat, "Float"}, {kPddTypeBinary, "Binary"}, {kPddTypeInt, "Int"},   {kPddTypeText, "Text"},
      {kPddTypeUint, "Uint"},   {kPddTypeEnum, "Enum"},     {kPddTypeBitfield, "Bitfield"}};
  std::size_t added = 0;
  for (const testing::TestInput& input : testing::TestInputs()) {
    const std::string name = input.name;
    // consumed.float would be logged as consumed only, and the test expects each line to read
    // PRODUCED.
    if (name == "consumed.float" || name == "crc2.dup") continue;
    const char* type = input.typeCode == kPddTypeStatus ? (name == "sum1.numeric" ? "NumericStatus" : "FlagStatus")
                                                        : typeTexts.at(input.typeCode);
    // At most four words are given to an entry, however long the input is. A result below 0 means
    // that the entry was not added.
    ASSERT_GE(testing::AddAscbd(testing::AscbdParameter(name, type, input.parameterId, static_cast<std::int32_t>(std::min(input.words, 4u)))), 0)
        << name;
    ++added;
  }
  const std::string mapPath = Paths.configFolder + "transmit.map";
  ASSERT_EQ(WriteZebConfigFiles(mapPath), ExportResult::Written);

  PddTransmitThread thread(1);
  ASSERT_EQ(thread.LoadRegistry(job.RegistryPath()), 0);
  // Uses the path the export itself derives from the map's name, and expects one record for each
  // entry added.
  ASSERT_EQ(thread.LoadProduceConfiguration(ExportPathsFor(mapPath).zebConfig), static_cast<std::int32_t>(added));
  const std::string log = testing::ReadFileText(Paths.runLogFolder + "config_log_tx1.txt");
  std::size_t produced = 0;
  for (std::size_t at = log.find("Ptype: "); at != std::string::npos; at = log.find("Ptype: ", at + 1)) {
    // Skips the seven characters of "Ptype: ", finds the two blanks after the type number and
    // compares the ten characters behind them. A refused record has "ERROR ..." there, and the
    // failure message then shows its whole line.
    EXPECT_EQ(log.compare(log.find("  ", at + 7) + 2, 10, "PRODUCED: "), 0) << log.substr(at, log.find('\n', at) - at);
    ++produced;
  }
  // Guards against a log with too few lines, which would pass the loop unnoticed.
  EXPECT_EQ(produced, added);
}

}  // namespace
}  // namespace cvx
