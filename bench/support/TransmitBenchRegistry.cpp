#include "bench/support/TransmitBenchRegistry.h"

#include <cstdio>
#include <fstream>

#include "bench/support/BenchFolder.h"

namespace cvx::bench {

namespace {

constexpr const char* kTypes[] = {"float", "int", "uint"};

std::string Job() {
  const unsigned blocks = kTransmitBenchSlots * kTransmitBenchMessagesPerSlot * kTransmitBenchBlocksPerMessage;
  std::string groups, messages, schedule, parameters, config;
  char text[256];
  for (unsigned g = 0; g < blocks; ++g) {
    std::snprintf(text, sizeof text, R"(%s{"name": "g%u", "size": %u, "check": "crc", "rate": 0, "id": %u})",
                  g ? ",\n" : "", g, kTransmitBenchBlockBytes, g + 1);
    groups += text;
  }
  const unsigned messageCount = kTransmitBenchSlots * kTransmitBenchMessagesPerSlot;
  const unsigned messageBytes = 8 + kTransmitBenchBlocksPerMessage * kTransmitBenchBlockBytes;
  for (unsigned m = 0; m < messageCount; ++m) {
    std::string elements;
    for (unsigned k = 0; k < kTransmitBenchBlocksPerMessage; ++k) {
      std::snprintf(text, sizeof text, R"(%s{"position": %u, "group": "g%u"})", k ? ", " : "",
                    8 + k * kTransmitBenchBlockBytes, m * kTransmitBenchBlocksPerMessage + k);
      elements += text;
    }
    std::snprintf(text, sizeof text, R"(%s{"name": "m%u", "source": 1, "elements": [)", m ? ",\n" : "", m);
    messages += text + elements + "]}";
    std::snprintf(text, sizeof text, R"(%s{"slot": %u, "message": "m%u", "offset": %u})", m ? ",\n" : "",
                  m / kTransmitBenchMessagesPerSlot, m, 16 + (m % kTransmitBenchMessagesPerSlot) * messageBytes);
    schedule += text;
  }
  for (unsigned p = 0; p < kTransmitBenchParameters; ++p) {
    std::snprintf(text, sizeof text,
                  R"(%s{"name": "p%u", "type": "%s", "group": "g%u", "bit": %u, "id": %u, "channel": 1, "function_id": 7, )"
                  R"("instance": 1})",
                  p ? ",\n" : "", p, kTypes[p % 3], p % blocks, 32 * (p / blocks), p + 1);
    parameters += text;
    std::snprintf(text, sizeof text, R"(%s{"parameter": "p%u", "channel": %u})", p ? ",\n" : "", p, p);
    config += text;
  }
  return R"({"description": {"sources": [{"channel": 1, "function_application_id": 33, "function_id": 7, "instance": 1}],
  "rates": [{"harmonic": 1}], "groups": [)" +
         groups + "],\n\"messages\": [" + messages + "],\n\"tx_schedule\": [" + schedule + "],\n\"parameters\": [" +
         parameters + "]},\n\"config\": [" + config + "], \"triggers\": []}";
}

struct Setup {
  BenchBaseFolder folder;
  TransmitBenchFiles files;

  Setup() {
    if (!folder.Made()) return;
    const std::string job = folder.Root() + "/job.json";
    std::ofstream(job) << Job();
    files.registry = folder.Root() + "/built/registry.le_reg";
    files.config = folder.Root() + "/built/produce.cfg";
    files.built = RunFixtureBuilder({"transmit", job, folder.Root() + "/built"});
  }
};

}  // namespace

const TransmitBenchFiles& TransmitBenchRegistry() {
  static Setup setup;
  return setup.files;
}

}  // namespace cvx::bench
