// The start of live transmission on one bus, step by step as the transmit window runs it: registry,
// produce configuration, sockets, thread. A failed step writes one run-log line and leaves nothing behind.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "transmit/PddTransmitThread.h"

namespace cvx {

// The host's ports of one bus; the frames go to the adapter's destination port.
struct TransmitBusPorts {
  std::uint16_t destination = 0;
  std::uint16_t vkuBase = 0;
  std::uint32_t vkuCount = kParamTxBlocks;
  std::uint16_t trigger = 0;
};
// Bus 0: frames to 51004, VKU 51100-51131, triggers on 51009; bus 1: 51005, 51200-51231, 51010.
TransmitBusPorts DefaultTransmitBusPorts(std::uint8_t bus);

struct TransmitBusStart {
  std::unique_ptr<PddTransmitThread> thread;  // running; empty when a step failed
  std::int32_t code = 0;                      // 0, or the failed step's code
};

// Loads the registry, then the produce configuration unless configPath is empty (the bus then sends its
// blocks as they start), opens the sockets toward the adapter's known address and starts. The window
// shows a non-zero code as "Error initializing PDD n: " followed by it.
TransmitBusStart StartPddTransmitBus(std::uint8_t bus, const std::string& registryPath, const std::string& configPath,
                                     int adapterId, const TransmitBusPorts& ports);

}  // namespace cvx
