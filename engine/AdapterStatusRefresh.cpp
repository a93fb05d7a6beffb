#include "engine/AdapterStatusRefresh.h"

namespace cvx {

namespace {

constexpr std::uint32_t kMaxSoftwareLevel = 12;
constexpr std::uint8_t kTransmitMaxBit = 0x80;
constexpr std::uint8_t kModeEascbBit = 0x01;
constexpr std::uint8_t kModeAbcBit = 0x08;

}  // namespace

std::string AscbVersionText(const AdapterStatusRecord& status, bool connected) {
  if (!connected) return {};
  if (status.SoftwareLevel >= kMaxSoftwareLevel && (status.TransmitFlags & kTransmitMaxBit)) return "eASCB-MAX";
  if (status.ModeFlags & kModeEascbBit) return "eASCB";
  if (status.ModeFlags & kModeAbcBit) return "ASCB-ABC";
  return "ASCB-D";
}

std::int32_t AscbKindOf(const AdapterStatusRecord& status, bool connected) {
  if (!connected) return kAscbKindNone;
  return AscbVersionText(status, connected) == "ASCB-ABC" ? kAscbKindAbc : kAscbKindD;
}

void RefreshSelectedAdapterAscbKind() {
  const int id = AdapterLink.SelectedAdapterId;
  AdapterLink.SelectedAdapterAscbKind = AscbKindOf(AdapterLink.StatusSnapshot(id), AdapterLink.IsLive(id));
}

}  // namespace cvx
