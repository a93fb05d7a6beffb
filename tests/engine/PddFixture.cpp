/*
 * Turns a JSON job into a registry and frame records by running the Python builder as a child
 * process, and composes the names, ids, values and jobs that the PDD tests share. A job is a fixed
 * description head, then generated parameter entries, then the caller's frame entries, whose
 * values come from TestValues. Expected values come from TestValuesOf, which also feeds
 * TestValues, so the written and the wanted numbers cannot drift apart. A test constructs
 * BuiltRegistry, checks Built, calls Load and then Decode, because decoding works on whichever
 * registry the decoder holds.
 */
#include "tests/engine/PddFixture.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "tests/support/ChildProcess.h"

namespace cvx::testing {

namespace {

// Cuts the result at 511 characters without any sign, so only short pieces may go through it. The
// object from TestValues is longer than that, which is why callers join it to formatted text with
// +.
std::string Format(const char* format, auto... arguments) {
  char text[512];
  std::snprintf(text, sizeof(text), format, arguments...);
  return text;
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  for (const std::uint8_t b : bytes) text += Format("%02x", b);
  return text;
}

// The parameter entries and the values object must agree on these names; the enum of the second
// block is "crc2.9" in both.
std::string Name(std::size_t block, TestParameter parameter) {
  return Format("%s.%u", kTestBlocks[block], static_cast<unsigned>(parameter));
}

// The JSON of one parameter of a block, given its type and placement.
std::string BlockParameter(std::size_t block, TestParameter parameter) {
  // Only the float and enum placements have a %s for this name. The other formats leave the extra
  // argument unused, which printf allows, so one call serves every parameter.
  const std::string status = parameter == kFloat ? Name(block, kNumericStatus) : Name(block, kFlagStatus);
  // Indexed by the parameter, so the entries must keep the order of TestParameter. Some count in
  // bits and some in bytes: the binary at byte 24 starts at bit 192, clear of the enum in bits 160
  // to 163.
  const char* placements[kTestParameterCount] = {
      R"("type": "status", "bit": 0, "kind": "numeric")",
      R"("type": "status", "bit": 2, "kind": "flag")",
      R"("type": "status", "bit": 4, "kind": "discrete")",
      R"("type": "status", "bit": 6, "kind": "other")",
      R"("type": "float", "bit": 48, "bits": 16, "offset": -10.0, "scale": 0.5, "status": "%s")",
      R"("type": "int", "bit": 64, "bits": 12)",
      R"("type": "int", "bit": 80, "bits": 12, "offset": -100)",
      R"("type": "int", "bit": 96)",
      R"("type": "uint", "bit": 128, "offset": 5)",
      R"("type": "enum", "bit": 160, "bits": 4, "status": "%s")",
      R"("type": "binary", "byte": 24, "size": 6)",
      R"("type": "bitfield", "byte": 32, "size": 2)",
      R"("type": "text", "byte": 36, "chars": 4)",
      R"("type": "text", "byte": 44, "chars": 4, "encoding": "8bit")",
  };
  return Format(R"({"name": "%s", "group": "%s", "id": %u, "channel": 1, "function_id": 7, "instance": 1, )",
                Name(block, parameter).c_str(), kTestBlocks[block], TestParameterId(block, parameter)) +
         Format(placements[parameter], status.c_str()) + "}";
}

// Kind 2 with raw value 3 becomes "kinds.2.3" with id 1011 at bit 2 * (4 * 2 + 3) = 22.
std::string KindsParameter(std::uint32_t kind, std::uint32_t raw) {
  return Format(R"({"name": "kinds.%u.%u", "group": "kinds", "type": "status", "kind": %u, "bit": %u, )"
                R"("id": %u, "channel": 1, "function_id": 7, "instance": 1})",
                kind, raw, kind, 2 * (4 * kind + raw), KindsParameterId(kind, raw));
}

// Gives 3 * 14 block entries and 16 "kinds" entries, 58 in all. The separator goes in front of
// every entry but the first, since JSON takes no trailing comma.
std::string Parameters() {
  std::vector<std::string> list;
  for (std::size_t block = 0; block < std::size(kTestBlocks); ++block) {
    for (std::uint32_t p = 0; p < kTestParameterCount; ++p) list.push_back(BlockParameter(block, TestParameter(p)));
  }
  for (std::uint32_t kind = 0; kind < 4; ++kind) {
    for (std::uint32_t raw = 0; raw < 4; ++raw) list.push_back(KindsParameter(kind, raw));
  }
  std::string joined;
  for (const std::string& entry : list) joined += (joined.empty() ? "" : ",\n") + entry;
  return joined;
}

// Stops inside the open "parameters" array, which TestRegistryJob fills and closes. Its numbers
// depend on each other: sum1 takes 64 from position 8, so kinds starts at 72, and the pieces of
// crc4 add up to its size of 64. The two quarter messages can share an offset because they go out
// in different slots.
const char kDescriptionHead[] = R"({
  "sources": [{"channel": 1, "function_application_id": 33, "function_id": 7, "instance": 1}],
  "rates": [{"harmonic": 1}, {"harmonic": 2}, {"harmonic": 4}],
  "groups": [
    {"name": "sum1", "size": 64, "check": "two-sum", "rate": 0, "id": 1, "function_id": 7, "instance": 1},
    {"name": "crc2", "size": 64, "check": "crc", "rate": 1, "id": 2, "function_id": 7, "instance": 1},
    {"name": "crc4", "size": 64, "check": "crc", "rate": 2, "id": 3, "pieces": [60, 4]},
    {"name": "kinds", "size": 16, "check": "none", "rate": 0, "id": 4}
  ],
  "messages": [
    {"name": "every", "source": 1, "elements": [{"position": 8, "group": "sum1"}, {"position": 72, "group": "kinds"}]},
    {"name": "even", "source": 1, "elements": [{"position": 8, "group": "crc2"}]},
    {"name": "quarter0", "source": 1, "elements": [{"position": 8, "group": "crc4", "piece": 0}]},
    {"name": "quarter1", "source": 1, "elements": [{"position": 8, "group": "crc4", "piece": 1}]}
  ],
  "schedule": [
    {"slots": "all", "message": "every", "offset": 12288},
    {"slots": {"every": 2}, "message": "even", "offset": 12544},
    {"slots": {"every": 4}, "message": "quarter0", "offset": 12800},
    {"slots": {"every": 4, "first": 1}, "message": "quarter1", "offset": 12800}
  ],
  "parameters": [
)";

}  // namespace

// A failed build is recorded as a test failure but does not end the test, and leaves the path,
// bytes and frames empty. Tests therefore assert Built before using them.
BuiltRegistry::BuiltRegistry(const std::string& jobJson) {
  const std::string job = folder_.Root() + "/job.json";
  const std::string out = folder_.Root() + "/built";
  WriteFileText(job, jobJson);
  ChildProcess builder({kPython, SourcePath("tools/fixtures/registry_builder.py"), "build", job, out});
  int status = -1;
  // WEXITSTATUS means something only after WIFEXITED holds, so the order of these checks matters;
  // a builder ended by a signal counts as failed.
  if (!builder.Started() || !builder.WaitExit(std::chrono::seconds(60), &status) || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << "the fixture builder failed on the job\n" << jobJson;
    return;
  }
  path_ = out + "/registry.le_reg";
  bytes_ = ReadFileBytes(path_);
  const std::vector<std::uint8_t> frames = ReadFileBytes(out + "/frames.bin");
  // The division keeps whole records only. A job without frames leaves the vector empty, and the
  // copy is then skipped because its data pointer may be null.
  frames_.resize(frames.size() / sizeof(PddFrameRecord));
  if (!frames_.empty()) std::memcpy(frames_.data(), frames.data(), frames_.size() * sizeof(PddFrameRecord));
  built_ = true;
}

// Stops quietly at the last frame when the range runs past it. The frames go to the registry
// loaded last, which need not be this object's.
void BuiltRegistry::Decode(std::size_t first, std::size_t count) const {
  for (std::size_t i = first; i < first + count && i < frames_.size(); ++i) DecodePddFrame(frames_[i]);
}

std::string TestRegistryJob(const std::string& frameEntries) {
  return std::string(R"({"description": )") + kDescriptionHead + Parameters() + "]},\n" +
         R"("frames": [)" + frameEntries + "]}";
}

std::string FrameRun(std::uint32_t first, std::uint32_t count, std::size_t shift) {
  return Format(R"({"first": %u, "count": %u, "values": )", first, count) + TestValues(shift) + "}";
}

std::string OneFrame(std::uint32_t number, const std::string& options, std::size_t shift) {
  return Format(R"({"number": %u, "values": )", number) + TestValues(shift) + (options.empty() ? "" : ", " + options) +
         "}";
}

// A block has 14 parameters, so ids such as 209 for the enum of crc4 never run into the next
// hundred.
std::uint32_t TestParameterId(std::size_t block, TestParameter parameter) {
  return static_cast<std::uint32_t>(100 * block) + parameter;
}

// Lookups need the type as well as the id; the four status parameters take the default branch.
std::uint32_t TestParameterType(TestParameter parameter) {
  switch (parameter) {
    case kFloat: return kPddTypeFloat;
    case kInt12:
    case kIntWithOffset:
    case kInt32: return kPddTypeInt;
    case kUintWithOffset: return kPddTypeUint;
    case kEnum: return kPddTypeEnum;
    case kBinary: return kPddTypeBinary;
    case kBitfield: return kPddTypeBitfield;
    case kWideText:
    case kNarrowText: return kPddTypeText;
    default: return kPddTypeStatus;
  }
}

std::uint32_t KindsParameterId(std::uint32_t kind, std::uint32_t raw) { return 1000 + 4 * kind + raw; }

std::int32_t FindTestParameter(std::uint32_t parameterId, std::uint32_t typeCode) {
  return FindPddParameter(kTestFunctionId, kTestInstance, kTestChannel, parameterId, typeCode);
}

// The small fields wrap (flag repeats every 2 variants, numeric every 4), and the wider ones tell
// variants apart. Keep variants small: the texts enter the JSON unescaped, and variant 24 would
// end the wide text in a backslash.
TestBlockValues TestValuesOf(std::size_t variant) {
  const auto v = static_cast<std::uint32_t>(variant);
  return {
      .numeric = static_cast<std::uint8_t>(3 - v % 4),
      .flag = static_cast<std::uint8_t>(v % 2),
      .discrete = static_cast<std::uint8_t>(v % 4),
      .other = static_cast<std::uint8_t>((v + 1) % 4),
      .floating = 40.0f + static_cast<float>(v),
      .int12 = 4095 - static_cast<std::int32_t>(v),
      .intWithOffset = -95 + static_cast<std::int32_t>(v),
      .int32 = -5 - static_cast<std::int32_t>(v),
      .uintWithOffset = 0xFFFFFFF5u - v,
      .enumeration = static_cast<std::uint8_t>((9 + v) % 16),
      .binary = {1, 2, 3, 4, 5, static_cast<std::uint8_t>(0xFF - v)},
      .bitfield = {0xA5, static_cast<std::uint8_t>(0x5A + v)},
      .wide = std::string("ABC") + static_cast<char>('D' + v),
      .narrow = std::string("WXY") + static_cast<char>('Z' - v),
  };
}

std::string TestValues(std::size_t shift) {
  std::string json = "{";
  for (std::size_t block = 0; block < std::size(kTestBlocks); ++block) {
    // With shift 1, sum1 gets the values that crc2 has with shift 0, so two runs of frames can
    // carry different data.
    const TestBlockValues values = TestValuesOf(block + shift);
    const auto entry = [&](TestParameter p, const std::string& value) {
      json += "\"" + Name(block, p) + "\": " + value + ", ";
    };
    entry(kNumericStatus, Format("%u", values.numeric));
    entry(kFlagStatus, Format("%u", values.flag));
    entry(kDiscreteStatus, Format("%u", values.discrete));
    entry(kOtherStatus, Format("%u", values.other));
    // Nine significant digits bring any float back unchanged.
    entry(kFloat, Format("%.9g", static_cast<double>(values.floating)));
    entry(kInt12, Format("%d", values.int12));
    entry(kIntWithOffset, Format("%d", values.intWithOffset));
    entry(kInt32, Format("%d", values.int32));
    entry(kUintWithOffset, Format("%u", values.uintWithOffset));
    entry(kEnum, Format("%u", values.enumeration));
    entry(kBinary, "\"" + Hex(values.binary) + "\"");
    entry(kBitfield, "\"" + Hex(values.bitfield) + "\"");
    entry(kWideText, "\"" + values.wide + "\"");
    entry(kNarrowText, "\"" + values.narrow + "\"");
  }
  for (std::uint32_t kind = 0; kind < 4; ++kind) {
    // These entries give the raw field itself, where the block statuses above are given as the
    // value to be read.
    for (std::uint32_t raw = 0; raw < 4; ++raw) json += Format(R"("kinds.%u.%u": {"raw": %u}, )", kind, raw, raw);
  }
  // Every entry ends in ", ", so the last two characters go before the object is closed.
  json.resize(json.size() - 2);
  return json + "}";
}

}  // namespace cvx::testing
