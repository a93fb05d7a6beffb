// Fuzz target: the bytes an FTP peer sends on the control connection, cut into lines as both clients cut
// them, through the reply assembly and the reply code; every byte taken ends up in a reply, in the reply
// still open, or in a blank line between replies. Input: the received bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ftp/FtpText.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

bool IsBlankLine(std::string_view line) { return line.find_first_not_of(" \t\r\n") == std::string_view::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace cvx;
  std::string_view received(reinterpret_cast<const char*>(data), size);
  FtpReplyAssembler replies;
  std::size_t accounted = 0;
  while (!received.empty()) {
    const std::size_t end = received.find('\n');
    const std::string_view line = received.substr(0, end == std::string_view::npos ? received.size() : end + 1);
    received.remove_prefix(line.size());
    const bool between = replies.PendingSize() == 0;
    std::string reply;
    if (replies.Take(line, reply)) {
      accounted += reply.size();
      FtpReplyCode(reply);
      HoldsLineBreak(reply);
    } else if (between && replies.PendingSize() == 0) {
      fuzz::Require(IsBlankLine(line), "only a blank line between replies is passed over");
      accounted += line.size();
    }
  }
  fuzz::Require(accounted + replies.PendingSize() == size, "every byte received is in a reply or the open one");
  return 0;
}
