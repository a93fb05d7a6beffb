/*
 * Builds the registry, inputs and expected frames that the transmit tests run on. Two hand-kept
 * tables describe the same parameters: one gives their placement for the builder, the other what
 * tests need to find and feed them, and both are joined by name through Input. The JSON pieces are
 * put together into a job, which BuiltTransmitJob writes to a temporary folder and hands to a
 * Python builder in a child process. It then reads the results back into memory, and tests should
 * look at Built() before using them.
 */
#include "tests/transmit/TransmitFixture.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "engine/ascbd/PddParameters.h"
#include "platform/ByteRecord.h"
#include "tests/support/ChildProcess.h"

namespace cvx::testing {

namespace {

// Text beyond 511 characters is cut without notice, so this serves single entries only; the long
// description is joined as strings. Arguments go straight to snprintf, so they must match the
// format and a std::string cannot be passed.
std::string Format(const char* format, auto... arguments) {
  char text[512];
  std::snprintf(text, sizeof text, format, arguments...);
  return text;
}

// Each parameter's placement in the builder's terms.
struct Placement {
  const char* name;
  const char* group;
  // JSON members without braces, added to the common ones. Both "bit" and "byte" count from the
  // start of the group.
  const char* fields;
};

// Order matters: it sets the index of each parameter within its type, which tests check by number,
// and crc2.dup must come after sum1.int12 to be the later of two records with equal keys. Every
// name needs an entry in TestInputs, or Input throws. The four status fields take two bits each,
// from bit 192 on, and share the word at byte 24.
const Placement kPlacements[] = {
    {"sum1.float", "sum1", R"("type": "float", "bit": 0, "bits": 16, "offset": -10.0, "scale": 0.5)"},
    {"sum1.float0", "sum1", R"("type": "float", "bit": 32, "scale": 0.0)"},
    {"sum1.int12", "sum1", R"("type": "int", "bit": 64, "bits": 12)"},
    {"sum1.int32", "sum1", R"("type": "int", "bit": 96, "offset": -100)"},
    {"sum1.uint", "sum1", R"("type": "uint", "bit": 128, "offset": 5)"},
    {"sum1.enum4", "sum1", R"("type": "enum", "bit": 160, "bits": 4)"},
    {"sum1.enum16", "sum1", R"("type": "enum", "bit": 176, "bits": 16)"},
    {"sum1.flag", "sum1", R"("type": "status", "bit": 192, "kind": "flag")"},
    {"sum1.numeric", "sum1", R"("type": "status", "bit": 194, "kind": "numeric")"},
    {"sum1.discrete", "sum1", R"("type": "status", "bit": 196, "kind": "discrete")"},
    {"sum1.other", "sum1", R"("type": "status", "bit": 198, "kind": "other")"},
    {"sum1.binary", "sum1", R"("type": "binary", "byte": 28, "size": 6)"},
    {"sum1.bitfield", "sum1", R"("type": "bitfield", "byte": 36, "size": 2)"},
    {"sum1.text", "sum1", R"("type": "text", "byte": 40, "chars": 4)"},
    {"sum1.span", "sum1", R"("type": "binary", "byte": 48, "size": 12)"},
    {"sum1.skip", "sum1", R"("type": "uint", "bit": 480)"},
    {"crc2.int", "crc2", R"("type": "int", "bit": 0)"},
    {"crc4.uint", "crc4", R"("type": "uint", "bit": 0)"},
    {"plain.int", "plain", R"("type": "int", "bit": 0)"},
    {"consumed.float", "consumed", R"("type": "float", "bit": 0)"},
    {"crc2.dup", "crc2", R"("type": "int", "bit": 32, "bits": 12)"},
};

std::string Parameters() {
  std::string list;
  for (const Placement& p : kPlacements) {
    const TestInput& input = Input(p.name);
    // The comma goes before each entry but the first, so the list ends cleanly. As channel,
    // function and instance are the same throughout, only id and type tell parameters apart.
    list += Format(R"(%s{"name": "%s", "group": "%s", "id": %d, "channel": 1, "function_id": 7, "instance": 1, )",
                   list.empty() ? "" : ",\n", p.name, p.group, input.parameterId) +
            p.fields + "}";
  }
  return list;
}

// Stops inside the open "parameters" array, which TransmitDescription fills and closes. Groups are
// numbered by their order here, and "rate" is an index into "rates", so crc2 with rate 1 has
// harmonic 2. Elements follow each other without gaps after the first 8 bytes: sum1 at 8 with 96
// bytes, plain at 104 with 16, untouched at 120. crc4 is split into 28 and 4 bytes carried by q0
// and q1. "consumed" is reached from "schedule" but not from "tx_schedule", which makes it
// receive-only.
constexpr const char kDescriptionHead[] = R"({
  "sources": [{"channel": 1, "function_application_id": 33, "function_id": 7, "instance": 1}],
  "rates": [{"harmonic": 1}, {"harmonic": 2}, {"harmonic": 4}],
  "groups": [
    {"name": "sum1", "size": 96, "check": "two-sum", "rate": 0, "id": 1, "function_id": 7, "instance": 1},
    {"name": "plain", "size": 16, "check": "none", "rate": 0, "id": 2},
    {"name": "untouched", "size": 24, "check": "two-sum", "rate": 0, "id": 3},
    {"name": "crc2", "size": 32, "check": "crc", "rate": 1, "id": 4},
    {"name": "crc4", "size": 32, "check": "crc", "rate": 2, "id": 5, "pieces": [28, 4]},
    {"name": "consumed", "size": 16, "check": "crc", "rate": 0, "id": 6},
    {"name": "slot5", "size": 16, "check": "two-sum", "rate": 0, "id": 7}
  ],
  "messages": [
    {"name": "every", "source": 1, "elements": [{"position": 8, "group": "sum1"}, {"position": 104, "group": "plain"},
                                               {"position": 120, "group": "untouched"}]},
    {"name": "even", "source": 1, "elements": [{"position": 8, "group": "crc2"}]},
    {"name": "q0", "source": 1, "elements": [{"position": 8, "group": "crc4", "piece": 0}]},
    {"name": "q1", "source": 1, "elements": [{"position": 8, "group": "crc4", "piece": 1}]},
    {"name": "rx-only", "source": 1, "elements": [{"position": 8, "group": "consumed"}]},
    {"name": "fifth", "source": 1, "elements": [{"position": 8, "group": "slot5"}]}
  ],
  "tx_schedule": [
    {"slots": "all", "message": "every", "offset": 16},
    {"slots": {"every": 2}, "message": "even", "offset": 400},
    {"slots": {"every": 4}, "message": "q0", "offset": 600},
    {"slots": {"every": 4, "first": 1}, "message": "q1", "offset": 600},
    {"slot": 5, "message": "fifth", "offset": 1000}
  ],
  "schedule": [
    {"slots": "all", "message": "every", "offset": 16},
    {"slots": {"every": 2}, "message": "even", "offset": 400},
    {"slots": {"every": 4}, "message": "q0", "offset": 600},
    {"slots": {"every": 4, "first": 1}, "message": "q1", "offset": 600},
    {"slots": "all", "message": "rx-only", "offset": 800},
    {"slot": 5, "message": "fifth", "offset": 1000}
  ],
  "parameters": [
)";

}  // namespace

// After name and type come the parameter id, the first input channel, the number of words and the
// byte in the group of the 32-bit word holding the field. That byte must agree with kPlacements:
// bit 176 / 32 is word 5, so byte 20. A port covers 256 channels: words at 254, 255 and 256 touch
// ports 0 and 1, and channel 600 is on port 2.
const std::vector<TestInput>& TestInputs() {
  static const std::vector<TestInput> inputs = {
      {"sum1.float", kPddTypeFloat, 1, 0, 1, 0},
      {"sum1.float0", kPddTypeFloat, 2, 1, 1, 4},
      {"sum1.int12", kPddTypeInt, 3, 2, 1, 8},
      {"sum1.int32", kPddTypeInt, 4, 3, 1, 12},
      {"sum1.uint", kPddTypeUint, 5, 4, 1, 16},
      {"sum1.enum4", kPddTypeEnum, 6, 5, 1, 20},
      {"sum1.enum16", kPddTypeEnum, 7, 6, 1, 20},
      {"sum1.flag", kPddTypeStatus, 8, 7, 1, 24},
      {"sum1.numeric", kPddTypeStatus, 9, 8, 1, 24},
      {"sum1.discrete", kPddTypeStatus, 10, 9, 1, 24},
      {"sum1.other", kPddTypeStatus, 11, 10, 1, 24},
      // More words than the field holds: 255 are taken, 6 bytes used.
      {"sum1.binary", kPddTypeBinary, 12, 11, 300, 28},
      {"sum1.bitfield", kPddTypeBitfield, 13, 13, 1, 36},
      {"sum1.text", kPddTypeText, 14, 14, 2, 40},
      // Three words over the boundary of ports 0 and 1.
      {"sum1.span", kPddTypeBinary, 15, 254, 3, 48},
      // Channel 8,192: never applied.
      {"sum1.skip", kPddTypeUint, 16, 8192, 1, 60},
      {"crc2.int", kPddTypeInt, 30, 300, 1, 0},
      // Port 2, which the tests send nothing unless they say so.
      {"crc4.uint", kPddTypeUint, 40, 600, 1, 0},
      {"plain.int", kPddTypeInt, 50, 20, 1, 0},
      {"consumed.float", kPddTypeFloat, 60, 21, 1, 0},
      {"crc2.dup", kPddTypeInt, 3, 22, 1, 4},
  };
  return inputs;
}

// The reference stays good for the whole run, since the table is static and never changes. An
// unknown name throws, so a typing error fails the test at once.
const TestInput& Input(const std::string& name) {
  const auto& inputs = TestInputs();
  const auto found = std::find_if(inputs.begin(), inputs.end(), [&](const TestInput& i) { return name == i.name; });
  if (found == inputs.end()) throw std::invalid_argument("no test input " + name);
  return *found;
}

std::string TransmitDescription() { return std::string(kDescriptionHead) + Parameters() + "]}"; }

// Each entry ends in a comma, which is valid only because the "missing" entry always comes last.
// Its id, 9999, belongs to no parameter, so its lookup has to fail.
std::string TestConfigEntries() {
  std::string entries;
  for (const TestInput& input : TestInputs()) {
    if (std::string(input.name) == "crc2.dup") continue;  // the same keys as sum1.int12: found as that one
    entries += Format(R"({"parameter": "%s", "channel": %u, "words": %u, "rate": 25},)", input.name, input.channel,
                      input.words);
  }
  return entries + R"({"func": 7, "inst": 1, "chan": 1, "param": 9999, "ptype": 1, "dpadr": 240, "name": "missing"})";
}

// Both arguments are the insides of JSON arrays and may be empty. An empty config leaves the key
// out altogether, while "triggers" is always there.
std::string TransmitJob(const std::string& configEntries, const std::string& triggerEntries) {
  std::string job = R"({"description": )" + TransmitDescription() + ",\n";
  if (!configEntries.empty()) job += R"("config": [)" + configEntries + "],\n";
  return job + R"("triggers": [)" + triggerEntries + "]}";
}

// Failures are reported with ADD_FAILURE, because the fatal assertions of GoogleTest cannot be
// used in a constructor. The object then exists without results.
BuiltTransmitJob::BuiltTransmitJob(const std::string& jobJson) {
  const std::string job = folder_.Root() + "/job.json";
  const std::string out = folder_.Root() + "/built";
  WriteFileText(job, jobJson);
  ChildProcess builder({kPython, SourcePath("tools/fixtures/registry_builder.py"), "transmit", job, out});
  int status = -1;
  // The order counts: status is filled in only once the child has started and ended, and
  // WEXITSTATUS means something only after a normal exit.
  if (!builder.Started() || !builder.WaitExit(std::chrono::seconds(120), &status) || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << "the fixture builder failed on the transmit job\n" << jobJson;
    return;
  }
  registryPath_ = out + "/registry.le_reg";
  registry_ = ReadFileBytes(registryPath_);
  // Looks for the exact text that TransmitJob writes, including the space, so the two must change
  // together.
  if (jobJson.find(R"("config": [)") != std::string::npos) configPath_ = out + "/produce.cfg";
  frames_ = ReadFileBytes(out + "/frames.bin");
  const std::vector<std::uint8_t> inputs = ReadFileBytes(out + "/inputs.bin");
  const RecordReader reader(inputs.data(), inputs.size());
  // The file is a run of triggers without padding: number and datagram count, then port, length
  // and bytes for each datagram, all counts being 32-bit words. A trigger with one datagram of 10
  // bytes takes 8 + 8 + 10 = 26 bytes.
  std::size_t at = 0;
  while (at < inputs.size()) {
    TriggerInputs trigger;
    trigger.number = reader.Get<std::uint32_t>(at);
    const std::uint32_t count = reader.Get<std::uint32_t>(at + 4);
    at += 8;
    for (std::uint32_t d = 0; d < count; ++d) {
      const std::uint32_t port = reader.Get<std::uint32_t>(at);
      const std::uint32_t length = reader.Get<std::uint32_t>(at + 4);
      const auto bytes = reader.Bytes(at + 8, length);
      trigger.datagrams.emplace_back(port, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
      at += 8 + length;
    }
    triggers_.push_back(std::move(trigger));
  }
  // There must be one frame of 12,288 bytes for each trigger, so three triggers need 36,864. A job
  // without triggers passes with 0 on both sides.
  built_ = frames_.size() == triggers_.size() * 12288;
  if (!built_) ADD_FAILURE() << "the builder's frames and inputs do not match";
}

// A view into this object's memory, valid no longer than the object. The index is the trigger's
// place in the list from 0, not its number, and must be below the number of triggers.
std::span<const std::uint8_t> BuiltTransmitJob::Frame(std::size_t i) const {
  return std::span<const std::uint8_t>(frames_).subspan(i * 12288, 12288);
}

// Gives the index of the first differing byte, or -1 if the spans are equal. Spans of different
// length give the shorter length, even when an earlier byte differs: 5 and 8 bytes give 5. The
// length check must come first, as this form of std::mismatch would read past a shorter second
// span.
std::ptrdiff_t FirstDifference(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  if (a.size() != b.size()) return static_cast<std::ptrdiff_t>(std::min(a.size(), b.size()));
  const auto mismatch = std::mismatch(a.begin(), a.end(), b.begin());
  return mismatch.first == a.end() ? -1 : mismatch.first - a.begin();
}

}  // namespace cvx::testing
