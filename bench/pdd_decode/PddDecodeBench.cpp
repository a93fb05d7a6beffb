// Decoding frames of a large registry (80 slots of 10 messages, 4,000 CRC-checked blocks filling the
// 0x6000 bytes of NIC data), against a baseline that only copies and checks the same bytes; and the
// parameter look-up at 1,000 and at 40,000 parameters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <numeric>
#include <random>
#include <vector>

#include "bench/support/BenchSummary.h"
#include "engine/Crc32.h"
#include "engine/ascbd/PddDecoder.h"
#include "engine/ascbd/PddParameters.h"

namespace {

using namespace cvx;

constexpr std::uint32_t kSlots = 80;
constexpr std::uint32_t kMessagesPerSlot = 10;
constexpr std::uint32_t kBlocksPerMessage = 5;
constexpr std::uint32_t kBlockBytes = 488;
constexpr std::uint32_t kMessageBytes = 8 + kBlocksPerMessage * kBlockBytes;
constexpr std::uint32_t kMessages = kSlots * kMessagesPerSlot;
constexpr std::uint32_t kBlocks = kMessages * kBlocksPerMessage;
// Each message is 8 leading bytes and five blocks of 488, so 2,448 bytes; ten make 24,480
// (0x5FA0). Sizes that overflow the NIC data, or leave 0x100 bytes or more of it unused, do not
// compile.
static_assert(kMessagesPerSlot * kMessageBytes <= 0x6000 && kMessagesPerSlot * kMessageBytes > 0x5F00);
constexpr std::uint32_t kFunctionId = 7;
constexpr std::uint32_t kInstance = 1;
constexpr std::uint32_t kChannel = 1;

// Words of one record of tables 0 to 17.
constexpr std::uint32_t kRecordWords[kRegistryTableDefinitions] = {2, 1, 4, 2, 3, 3, 3, 3, 3, 6, 6, 6, 7, 9, 8, 8, 6, 8};

// A registry laid out as a file: header, Table Definition Table, each table followed by its terminator.
std::vector<std::uint8_t> LayOut(const std::array<std::vector<std::uint32_t>, kRegistryTableDefinitions>& tables) {
  std::vector<std::uint32_t> words(kRegistryHeaderBytes / 4, 0);
  words[0] = kRegistryEndianMarker;
  words[2] = 3;
  words[3] = 176;
  words.push_back(kRegistryTableTerminator);
  // Table 0 has to start at this byte, right after the header and its terminator, and words[3]
  // holds the same number; the two change together.
  std::uint32_t offset = 176;
  std::vector<std::uint32_t> definitions;
  for (std::uint32_t t = 0; t < kRegistryTableDefinitions; ++t) {
    // Table 0 is the list of definitions built here, so its count is fixed beforehand and whatever
    // the caller put in tables[0] is ignored.
    const std::size_t count = t == 0 ? kRegistryTableDefinitions : tables[t].size() / kRecordWords[t];
    definitions.push_back(offset);
    definitions.push_back(static_cast<std::uint32_t>(count));
    // The 4 is the table's terminator, which an empty table has too. Table 0 takes 18 * 2 * 4 + 4
    // = 148 bytes, so table 1 starts at 176 + 148 = 324.
    offset += static_cast<std::uint32_t>(count * kRecordWords[t] * 4 + 4);
  }
  for (std::uint32_t t = 0; t < kRegistryTableDefinitions; ++t) {
    const auto& table = t == 0 ? definitions : tables[t];
    words.insert(words.end(), table.begin(), table.end());
    words.push_back(kRegistryTableTerminator);
  }
  // The total size in bytes is known only once the last terminator is in.
  words[1] = static_cast<std::uint32_t>(words.size() * 4);
  std::vector<std::uint8_t> bytes(words.size() * 4);
  std::memcpy(bytes.data(), words.data(), bytes.size());
  return bytes;
}

// Slots, messages and blocks are numbered straight through, so each table points into the next by
// multiplication: message 13 is the fourth of slot 1, lies 3 * 2,448 = 7,344 bytes into the NIC
// data and owns blocks 65 to 69. Tables not filled here stay empty.
std::vector<std::uint8_t> MakeRegistry(std::uint32_t parameters) {
  std::array<std::vector<std::uint32_t>, kRegistryTableDefinitions> t;
  t[1] = {kBlocks * kBlockBytes, 0};
  for (std::uint32_t slot = 0; slot < kSlots; ++slot) t[2].insert(t[2].end(), {kMessagesPerSlot, slot * kMessagesPerSlot, 0, ~0u});
  for (std::uint32_t m = 0; m < kMessages; ++m) {
    t[3].insert(t[3].end(), {kPddNicDataOffset + (m % kMessagesPerSlot) * kMessageBytes, m});
    t[4].insert(t[4].end(), {0, kBlocksPerMessage, m * kBlocksPerMessage});
    for (std::uint32_t k = 0; k < kBlocksPerMessage; ++k) {
      t[5].insert(t[5].end(), {8 + k * kBlockBytes, m * kBlocksPerMessage + k, ~0u});
    }
  }
  t[6] = {0x00FFFFFF, 1, 1};
  t[7] = {0, 12500, 1, 1, 25000, 2, 2, 50000, 4};
  for (std::uint32_t g = 0; g < kBlocks; ++g) {
    t[8].insert(t[8].end(), {0, kBlockBytes, g});
    // The block's number shares a word with the channel, which has the top 8 bits, so it must stay
    // below 2^24. g % 3 runs through 0, 1 and 2, the first words of table 7's three records.
    t[9].insert(t[9].end(), {kChannel << 24 | g, kFunctionId << 16 | kInstance, kBlockBytes, kCheckTypeCrc, g % 3, 0});
  }
  for (std::uint32_t p = 0; p < parameters; ++p) {
    // The offset is at most 4 * 99 = 396, inside the 480 bytes before a block's sequence and check
    // words. With 40,000 parameters each block gets ten, all at the same offset because 100
    // divides 4,000.
    t[14].insert(t[14].end(), {kChannel << 24 | p, kFunctionId << 16 | kInstance, 4 * (p % 100), ~0u, 0, 0, 0,
                               p % kBlocks});
  }
  t[15] = std::vector<std::uint32_t>(8, 0);
  return LayOut(t);
}

// One frame record per slot, every block with its sequence and CRC check word.
std::vector<PddFrameRecord> MakeFrames() {
  std::vector<PddFrameRecord> frames(kSlots);
  for (std::uint32_t slot = 0; slot < kSlots; ++slot) {
    auto* record = reinterpret_cast<std::uint8_t*>(&frames[slot]);
    std::memset(record, 0, sizeof(PddFrameRecord));
    for (std::uint32_t m = 0; m < kMessagesPerSlot; ++m) {
      for (std::uint32_t k = 0; k < kBlocksPerMessage; ++k) {
        std::uint8_t* block = record + kPddNicDataOffset + m * kMessageBytes + 8 + k * kBlockBytes;
        // The pattern differs by slot and by block within a message, but repeats in all the
        // messages of a slot.
        for (std::uint32_t i = 0; i < kBlockBytes - 8; ++i) block[i] = static_cast<std::uint8_t>(i * 7 + slot + k);
        const std::uint32_t sequence = 1;
        std::memcpy(block + kBlockBytes - 8, &sequence, 4);
        // The check covers the first 484 bytes, sequence included, so the sequence must be written
        // first.
        const std::uint32_t check = BlockCheckStep(kBlockCheckStart, block, kBlockBytes - 4);
        std::memcpy(block + kBlockBytes - 4, &check, 4);
      }
    }
  }
  return frames;
}

struct LargeRegistry {
  std::vector<std::uint8_t> registry = MakeRegistry(40000);
  std::vector<PddFrameRecord> frames = MakeFrames();
};

// Built at the first call and kept, because the benchmark library may call a benchmark function
// several times while it settles the iteration count.
LargeRegistry& Large() {
  static LargeRegistry large;
  return large;
}

const std::vector<std::uint8_t>& RegistryWith(std::uint32_t parameters) {
  static std::map<std::uint32_t, std::vector<std::uint8_t>> registries;
  // References into a std::map stay valid when other sizes are added later.
  auto& registry = registries[parameters];
  if (registry.empty()) registry = MakeRegistry(parameters);
  return registry;
}

// Frame 2 is slot 0 and frame 1 is slot 79. Adding kSlots before taking 2 away keeps the unsigned
// sum from wrapping: frame 0 gives 78.
std::uint32_t SlotOf(std::uint32_t frameNumber) { return (frameNumber % kSlots + kSlots - 2) % kSlots; }

void BM_DecodePddFrame(benchmark::State& state) {
  LargeRegistry& large = Large();
  if (InitializePdd(large.registry) != 0) {
    state.SkipWithError("the registry was refused");
    return;
  }
  // Numbering goes on from the decoder's last frame, so each frame decoded is the successor of the
  // one before.
  std::uint32_t number = PddReceive.lastFrameNumber;
  for (auto _ : state) {
    ++number;
    PddFrameRecord& frame = large.frames[SlotOf(number)];
    // The 80 records are used again every 80 iterations, so each needs its new number. The block
    // checks cover only block bytes and stay valid.
    frame.FrameNumber = number;
    benchmark::DoNotOptimize(DecodePddFrame(frame));
  }
}
BENCHMARK(BM_DecodePddFrame);

// The same bytes copied into their blocks and run through the block check, with nothing else.
void BM_CopyAndCheckFrame(benchmark::State& state) {
  LargeRegistry& large = Large();
  std::vector<std::uint8_t> blocks(std::size_t{kBlocks} * kBlockBytes);
  std::uint32_t number = 0;
  std::uint32_t failures = 0;
  for (auto _ : state) {
    const std::uint32_t slot = SlotOf(++number);
    const auto* record = reinterpret_cast<const std::uint8_t*>(&large.frames[slot]);
    for (std::uint32_t m = 0; m < kMessagesPerSlot; ++m) {
      for (std::uint32_t k = 0; k < kBlocksPerMessage; ++k) {
        // The block's place among all 4,000: slot 3, message 2, block 4 gives (30 + 2) * 5 + 4 =
        // 164. The copies thus spread over the full 1,952,000 bytes as the slots go round, not
        // over one frame's worth.
        const std::uint32_t group = (slot * kMessagesPerSlot + m) * kBlocksPerMessage + k;
        std::uint8_t* block = blocks.data() + std::size_t{group} * kBlockBytes;
        std::memcpy(block, record + kPddNicDataOffset + m * kMessageBytes + 8 + k * kBlockBytes, kBlockBytes);
        std::uint32_t check;
        std::memcpy(&check, block + kBlockBytes - 4, 4);
        // Counting the mismatches gives the check a result that is used, so the compiler cannot
        // drop it.
        failures += BlockCheckStep(kBlockCheckStart, block, kBlockBytes - 4) != check;
      }
    }
    benchmark::DoNotOptimize(failures);
  }
}
BENCHMARK(BM_CopyAndCheckFrame);

void BM_FindPddParameter(benchmark::State& state) {
  const auto parameters = static_cast<std::uint32_t>(state.range(0));
  if (InitializePdd(RegistryWith(parameters)) != 0) {
    state.SkipWithError("the registry was refused");
    return;
  }
  std::vector<std::uint32_t> ids(parameters);
  std::iota(ids.begin(), ids.end(), 0u);
  // A shuffled order keeps the look-ups from walking the parameters in sequence, which would
  // flatter the caches; the fixed seed repeats the same order in every run.
  std::shuffle(ids.begin(), ids.end(), std::mt19937(4));
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FindPddParameter(kFunctionId, kInstance, kChannel, ids[next], kPddTypeInt));
    // A compare and reset keeps a division out of the timed loop.
    if (++next == ids.size()) next = 0;
  }
}
BENCHMARK(BM_FindPddParameter)->Arg(1000)->Arg(40000);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithSummary(argc, argv, "pdd_decode", [](const bench::BenchResults& results) {
    const double decode = results.NsPerIteration("BM_DecodePddFrame");
    const double baseline = results.NsPerIteration("BM_CopyAndCheckFrame");
    char extra[256];
    std::snprintf(extra, sizeof(extra),
                  "decode %.0f ns/frame, copy and check %.0f ns/frame, FindPddParameter %.1f ns at 1,000 and "
                  "%.1f ns at 40,000 parameters",
                  decode, baseline, results.NsPerIteration("BM_FindPddParameter/1000"),
                  results.NsPerIteration("BM_FindPddParameter/40000"));
    // Only decoding against copy and check enters the ratio, with 2.0 as its target; the look-up
    // times are just shown.
    return bench::Summary{bench::Ratio(decode, baseline), 2.0, extra};
  });
}
