// Fuzz target: live transmission's outside input on one bus. Loads an arbitrary registry and produce
// configuration as files, then takes parameter blocks on the VKU ports and datagrams on the trigger port,
// building a frame for each trigger; a second bus that takes its configuration afresh before every
// application, and so writes every input each time, must build the same frames. Input: u32 registry
// length, the registry, u32 configuration length, the configuration (a ZEB file), then events to the end,
// each a u8 kind and by kind mod 3: 0 a parameter block (u8 port, u16 length, its bytes), 1 a datagram to
// the trigger port (u16 length, its bytes), 2 a pass without a trigger, which applies the inputs.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "engine/FolderTree.h"
#include "tests/fuzz/FuzzSupport.h"
#include "transmit/PddTransmitThread.h"

namespace {

using namespace cvx;
using fuzz::Require;

constexpr int kMostEvents = 64;

struct Bus {
  PddTransmitThread thread{0};
  std::unique_ptr<PddTransmitFrame> frame = std::make_unique<PddTransmitFrame>();
};

bool IsRegistryCode(std::int32_t code) {
  switch (code) {
    case 0:
    case kTxRegistryNotOpened:
    case kTxRegistryFileTooLong:
    case kTxRegistryLengthTooBig:
    case kTxRegistryNoMarker:
    case kTxRegistryNoTerminator:
    case kTxRegistryInvalid: return true;
    default: return false;
  }
}

std::int32_t LoadConfiguration(Bus& bus, const std::string& path) {
  const std::int32_t count = bus.thread.LoadProduceConfiguration(path);
  Require(count == kProduceConfigShort || (count >= 0 && count <= static_cast<std::int32_t>(MAX_TX_CONFIG_RECORDS)),
          "a configuration is read whole, at most 8,192 entries, or refused as short");
  Require(bus.thread.Entries().size() == static_cast<std::size_t>(std::max(count, 0)),
          "the entries filled are the count returned");
  return count;
}

void ApplyInputs(Bus& bus, Bus& whole, const std::string& configPath, bool configured, const VkuPortBuffers& ports) {
  bus.thread.ApplyInputValues(ports);
  if (configured) LoadConfiguration(whole, configPath);
  whole.thread.ApplyInputValues(ports);
}

void BuildFrames(Bus& bus, Bus& whole, std::uint32_t number) {
  bus.thread.BuildFrame(number, *bus.frame);
  whole.thread.BuildFrame(number, *whole.frame);
  Require(bus.frame->FrameNumber == number, "a frame carries its trigger's number");
  Require(std::memcmp(bus.frame.get(), whole.frame.get(), sizeof(PddTransmitFrame)) == 0,
          "writing only the blocks due gives the frame of writing every input");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static const fuzz::ScratchFolder logs("transmit_load_logs");
  Paths.runLogFolder = logs.Path() + "/";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::ScratchFolder folder("transmit_load_fuzz");
  static Bus bus;
  static Bus whole;
  const std::string registryPath = folder.File("registry.le_reg");
  const std::string configPath = folder.File("produce.cfg");
  fuzz::InputCursor input({data, size});
  fuzz::WriteScratchFile(registryPath, input.TakeBytes(input.TakeWord()));
  fuzz::WriteScratchFile(configPath, input.TakeBytes(input.TakeWord()));

  const std::int32_t loaded = bus.thread.LoadRegistry(registryPath);
  Require(IsRegistryCode(loaded), "a registry load gives 0 or one of its codes");
  Require((loaded == 0) == bus.thread.Pdd().Loaded(), "only a registry that loads is kept");
  Require(whole.thread.LoadRegistry(registryPath) == loaded, "a registry loads the same every time");
  const bool configured = LoadConfiguration(bus, configPath) >= 0;
  if (configured) LoadConfiguration(whole, configPath);

  const auto ports = std::make_unique<VkuPortBuffers>();
  for (int event = 0; event < kMostEvents && !input.Rest().empty(); ++event) {
    const std::uint8_t kind = input.TakeByte() % 3;
    if (kind == 2) {
      ApplyInputs(bus, whole, configPath, configured, *ports);
      continue;
    }
    const std::uint8_t port = kind == 0 ? input.TakeByte() : 0;
    const std::uint32_t length = input.TakeByte() | std::uint32_t{input.TakeByte()} << 8;
    if (kind == 0) {
      // Longer blocks are not taken from the socket.
      ports->Take(port % (kParamTxBlocks + 1), input.TakeBytes(std::min(length, kParamTxBlockBytes)));
      continue;
    }
    const std::span<const std::uint8_t> datagram = input.TakeBytes(length);
    const TriggerRead read = ReadTriggerDatagram(datagram);
    Require((read.kind == TriggerKind::Short) == (datagram.size() < 4) &&
                (read.kind == TriggerKind::OverLong) == (datagram.size() > kPddTriggerMaxBytes),
            "a trigger is a datagram of 4 to 256 bytes");
    if (read.kind != TriggerKind::Trigger) continue;
    ApplyInputs(bus, whole, configPath, configured, *ports);
    BuildFrames(bus, whole, read.frameNumber);
  }
  return 0;
}
