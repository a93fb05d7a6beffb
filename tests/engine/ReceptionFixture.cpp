#include "tests/engine/ReceptionFixture.h"

#include <cstdio>

#include "engine/ascbd/PddParameters.h"

namespace cvx::testing {

namespace {

constexpr std::uint32_t kFunctionId = 9;
constexpr std::uint32_t kInstance = 2;
constexpr std::uint32_t kChannel = 1;
constexpr const char* kBlocks[] = {"bus0", "bus1"};

std::string Format(const char* format, auto... arguments) {
  char text[512];
  std::snprintf(text, sizeof(text), format, arguments...);
  return text;
}

std::string BlockParameters(std::uint32_t block) {
  const char* name = kBlocks[block];
  const std::uint32_t id = 10 * block;
  return Format(R"({"name": "%s.ssm", "type": "status", "group": "%s", "bit": 0, "kind": "numeric", "id": %u},
    {"name": "%s.f", "type": "float", "group": "%s", "bit": 32, "bits": 16, "scale": 0.5, "status": "%s.ssm", "id": %u},
    {"name": "%s.i", "type": "int", "group": "%s", "bit": 64, "id": %u},
    {"name": "%s.u", "type": "uint", "group": "%s", "bit": 96, "id": %u},
    {"name": "%s.e", "type": "enum", "group": "%s", "bit": 128, "bits": 4, "id": %u})",
                name, name, id + 1, name, name, name, id + 2, name, name, id + 3, name, name, id + 4, name, name,
                id + 5);
}

std::string Description() {
  return std::string(R"({
  "sources": [{"channel": 1, "function_application_id": 33, "function_id": 9, "instance": 2}],
  "rates": [{"harmonic": 1}],
  "groups": [
    {"name": "bus0", "size": 32, "check": "two-sum", "rate": 0, "channel": 1, "id": 1, "function_id": 9, "instance": 2},
    {"name": "bus1", "size": 32, "check": "crc", "rate": 0, "channel": 1, "id": 2, "function_id": 9, "instance": 2}
  ],
  "messages": [
    {"name": "m0", "source": 1, "elements": [{"position": 8, "group": "bus0"}]},
    {"name": "m1", "source": 1, "elements": [{"position": 8, "group": "bus1"}]}
  ],
  "schedule": [
    {"slots": "all", "message": "m0", "offset": 12288},
    {"slots": "all", "message": "m1", "offset": 26624}
  ],
  "parameters": [)") +
         BlockParameters(0) + ",\n" + BlockParameters(1) + "]}";
}

std::string FrameValues(std::uint32_t number) {
  std::string values;
  for (std::uint32_t block = 0; block < 2; ++block) {
    const char* name = kBlocks[block];
    const std::uint32_t v = number * 3 + block;
    values += Format(R"("%s.ssm": %u, "%s.f": %.1f, "%s.i": %d, "%s.u": %u, "%s.e": %u, )", name, v % 4, name,
                     0.5 * (v % 1000), name, 1000 - static_cast<int>(v), name, 0x80000000u + v, name, v % 16);
  }
  values.resize(values.size() - 2);
  return "{" + values + "}";
}

std::int32_t Index(std::uint32_t id, std::uint32_t type) {
  return FindPddParameter(kFunctionId, kInstance, kChannel, id, type);
}

}  // namespace

std::string ReceptionJob(std::uint32_t first, std::uint32_t count) {
  std::string frames;
  for (std::uint32_t n = first; n < first + count; ++n) {
    frames += (frames.empty() ? "" : ",\n") + Format(R"({"number": %u, "values": )", n) + FrameValues(n) + "}";
  }
  return R"({"description": )" + Description() + R"(, "frames": [)" + frames + "]}";
}

std::string ReceptionSnapshot() {
  std::string text;
  for (std::uint32_t block = 0; block < 2; ++block) {
    const std::uint32_t id = 10 * block;
    const auto ssm = GetPddStatusValue(Index(id + 1, kPddTypeStatus));
    const auto f = GetPddFloatValue(Index(id + 2, kPddTypeFloat));
    const auto i = GetPddIntValue(Index(id + 3, kPddTypeInt));
    const auto u = GetPddUintValue(Index(id + 4, kPddTypeUint));
    const auto e = GetPddEnumValue(Index(id + 5, kPddTypeEnum));
    text += Format("%s: ssm %u/%d f %.1f/%d i %d/%d u %u/%d e %u/%d; ", kBlocks[block], ssm.value, ssm.status,
                   static_cast<double>(f.value), f.status, i.value, i.status, u.value, u.status, e.value, e.status);
  }
  return text;
}

}  // namespace cvx::testing
