#include "transmit/TransmitBus.h"

#include "engine/RunLog.h"
#include "engine/Socketclass.h"
#include "engine/adapter/AdapterTables.h"

namespace cvx {

namespace {

TransmitBusStart Failed(std::uint8_t bus, std::int32_t code, const std::string& step) {
  RunLogWrite("\n%-25s ASCB-D transmit bus %u not started: %s, code %d", LogTimeNow().text,
              static_cast<unsigned>(bus), step.c_str(), code);
  return {nullptr, code};
}

}  // namespace

TransmitBusPorts DefaultTransmitBusPorts(std::uint8_t bus) {
  return bus == 0 ? TransmitBusPorts{51004, 51100, kParamTxBlocks, 51009}
                  : TransmitBusPorts{51005, 51200, kParamTxBlocks, 51010};
}

TransmitBusStart StartPddTransmitBus(std::uint8_t bus, const std::string& registryPath, const std::string& configPath,
                                     int adapterId, const TransmitBusPorts& ports) {
  auto thread = std::make_unique<PddTransmitThread>(bus);
  if (const std::int32_t code = thread->LoadRegistry(registryPath); code != 0) {
    return Failed(bus, code, "registry " + registryPath + " not loaded");
  }
  if (!configPath.empty()) {
    if (const std::int32_t count = thread->LoadProduceConfiguration(configPath); count < 0) {
      return Failed(bus, count, "produce configuration " + configPath + " not loaded");
    }
  }
  const std::uint32_t address = AdapterLink.Address(adapterId);
  if (address == 0) return Failed(bus, -1, "adapter " + std::to_string(adapterId) + " has no known address");
  std::uint32_t failedPort = 0;
  if (thread->OpenSockets(FormatIpv4(address), ports.destination, ports.vkuCount, ports.vkuBase, ports.trigger,
                          failedPort) != 0) {
    return Failed(bus, -1, failedPort != 0 ? "port " + std::to_string(failedPort) + " cannot be claimed"
                                           : "sockets cannot be made");
  }
  if (const std::int32_t code = thread->StartTransmit(); code != 0) return Failed(bus, code, "thread not started");
  return {std::move(thread), 0};
}

}  // namespace cvx
