// Where the parameter transmit window sends: the destination list (this machine and every live adapter),
// the address of the chosen item or the typed text, and the base port.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cvx {

class AdapterLinkTables;

// The first item; live transmission on this machine takes the blocks on its VKU ports.
inline constexpr std::string_view kThisMachineDestination = "Corvexanth [127.0.0.1]";

// kThisMachineDestination, then "Kestrel %03d [%s]" for each adapter id 1 to 254 that is live and has an
// address.
std::vector<std::string> ParamTxDestinations(const AdapterLinkTables& adapters);

// The address to send to: "127.0.0.1" for item 0, the address in the brackets of an adapter's item, the
// text itself when no item is chosen (-1). Only a dotted IPv4 address other than 0.0.0.0 (which would
// reach this machine, not an adapter) is taken; nothing otherwise.
std::optional<std::string> ParamTxDestinationAddress(std::string_view text, int chosenItem);

// The base port typed: 1 to 65,534, or 0 when the text is empty, not a whole number or out of that range.
std::uint16_t ParamTxBasePort(std::string_view text);
// Whether the port of the highest block in use (bit b of the mask: base + b) is still a port.
bool ParamTxPortsFit(std::uint16_t basePort, std::uint32_t blockMask);

}  // namespace cvx
