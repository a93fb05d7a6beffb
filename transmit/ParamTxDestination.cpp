#include "transmit/ParamTxDestination.h"

#include <bit>

#include "engine/FormatText.h"
#include "engine/Socketclass.h"
#include "engine/TypedNumber.h"
#include "engine/adapter/AdapterTables.h"

namespace cvx {

namespace {

constexpr std::string_view kAdapterItemStart = "Kestrel ";
constexpr std::uint16_t kHighestBasePort = 65534;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "Kestrel <id> [<address>...": the address cut at its first character that is neither a digit nor '.'.
std::optional<std::string> AdapterItemAddress(std::string_view item) {
  if (!item.starts_with(kAdapterItemStart)) return std::nullopt;
  item.remove_prefix(kAdapterItemStart.size());
  std::size_t at = 0;
  while (at < item.size() && IsDigit(item[at])) ++at;
  if (at == 0 || item.substr(at, 2) != " [") return std::nullopt;
  item.remove_prefix(at + 2);
  std::size_t end = 0;
  while (end < item.size() && (IsDigit(item[end]) || item[end] == '.')) ++end;
  return std::string(item.substr(0, end));
}

}  // namespace

std::vector<std::string> ParamTxDestinations(const AdapterLinkTables& adapters) {
  std::vector<std::string> items{std::string(kThisMachineDestination)};
  for (int id = 1; id <= 254; ++id) {
    const std::uint32_t address = adapters.Address(id);
    if (adapters.Liveness(id) != 0 && address != 0) {
      items.push_back(FormatText("Kestrel %03d [%s]", id, FormatIpv4(address).c_str()));
    }
  }
  return items;
}

std::optional<std::string> ParamTxDestinationAddress(std::string_view text, int chosenItem) {
  std::optional<std::string> address;
  if (chosenItem == 0) {
    address = "127.0.0.1";
  } else if (chosenItem > 0) {
    address = AdapterItemAddress(text);
  } else {
    address = std::string(text);
  }
  std::uint32_t networkOrder = 0;
  if (!address || !ParseIpv4(*address, networkOrder) || networkOrder == 0) return std::nullopt;
  return address;
}

std::uint16_t ParamTxBasePort(std::string_view text) {
  const std::optional<std::int32_t> port = TypedInteger(text);
  if (!port || *port < 0 || *port > kHighestBasePort) return 0;
  return static_cast<std::uint16_t>(*port);
}

bool ParamTxPortsFit(std::uint16_t basePort, std::uint32_t blockMask) {
  if (blockMask == 0) return true;
  const int highestBlock = 31 - std::countl_zero(blockMask);
  return basePort + highestBlock <= 65535;
}

}  // namespace cvx
