// Fuzz target: one command-port datagram through the check the port makes, with the protocol word the
// port expects and with the one the datagram carries (so that every input also reaches the comment), and
// its bytes as the allowed-senders setting a user types.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "engine/remote/CmdMonitorThread.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using namespace cvx;
using fuzz::Require;

void Check(const std::uint8_t* data, std::size_t size, std::uint32_t magic) {
  const int length = static_cast<int>(std::min(size, kCommandPortReceiveSize));
  const CheckedDatagram checked = CheckCommandDatagram(data, length, magic);
  const bool complete = length >= static_cast<int>(sizeof(CommandPortDatagram));
  if (!complete) {
    Require(checked.check == DatagramCheck::Short, "a datagram shorter than its head is short");
    return;
  }
  std::uint32_t carried = 0;
  std::memcpy(&carried, data + 4, sizeof carried);
  Require((checked.check == DatagramCheck::Accepted) == (carried == magic), "only the expected protocol word is accepted");
  if (checked.check != DatagramCheck::Accepted || checked.command.command != kRemoteEventMarker) return;
  const std::string& comment = checked.command.comment;
  const std::size_t expected = std::min<std::size_t>(length - sizeof(CommandPortDatagram), kMaxMarkerCommentLength);
  Require(comment.size() == expected, "a marker keeps its comment, cut to the longest");
  Require(std::none_of(comment.begin(), comment.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }),
          "a marker comment holds no control character");
  IsRemoteCommand(checked.command.command);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Check(data, size, kDefaultCommandPortMagic);
  if (size >= sizeof(CommandPortDatagram)) {
    std::uint32_t carried = 0;
    std::memcpy(&carried, data + 4, sizeof carried);
    if (carried != kDefaultCommandPortMagic) Check(data, size, carried);
  }
  const AllowedSenderList senders = ParseAllowedSenders(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const std::uint32_t sender : senders.addresses) CommandPortSenderAllowed(sender, senders.addresses);
  return 0;
}
