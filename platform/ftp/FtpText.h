// The FTP text rules both FTP clients of the program share: which texts may go on a command line, and
// where a reply ends. Header-only, so that the control-only client in engine/ uses it without libcurl.
#pragma once

#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>

namespace cvx {

// CR or LF (or NUL) would end a command line early and let the rest be read as another command; a
// command built from a file name or a typed text holding one is refused.
inline bool HoldsLineBreak(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The code a reply starts with (after blanks, as a "%d" conversion reads it), or -1 when it starts
// with no number or one out of range.
inline int FtpReplyCode(std::string_view reply) {
  const std::size_t start = reply.find_first_not_of(" \t");
  if (start == std::string_view::npos) return -1;
  int code = -1;
  const auto [end, error] = std::from_chars(reply.data() + start, reply.data() + reply.size(), code);
  return error == std::errc() && code >= 0 ? code : -1;
}

// Puts received lines together into whole replies. A line "ddd text" (or just "ddd") is a reply;
// "ddd-text" opens a multi-line reply that only a line of the same code followed by a blank or
// nothing ends, whatever the lines in between say (RFC 959, 4.2). A line without a code outside a
// multi-line reply is a reply of its own, so that a peer which sends no code is answered at once.
// Blank lines between replies are passed over.
class FtpReplyAssembler {
 public:
  // Takes one line as received (its line end may be there or not); true when it completes a reply,
  // which is then in reply, its lines as received.
  bool Take(std::string_view line, std::string& reply) {
    const std::string_view bare = WithoutLineEnd(line);
    const bool first = text_.empty();
    if (first && bare.find_first_not_of(" \t") == std::string_view::npos) return false;
    text_ += line;
    const std::string_view code = LeadingCode(bare);
    if (!first) return code == openCode_ && !ContinuesAfterCode(bare) && Complete(reply);
    if (code.empty() || !ContinuesAfterCode(bare)) return Complete(reply);
    openCode_ = std::string(code);
    return false;
  }

  // Bytes of a reply begun and not yet complete.
  std::size_t PendingSize() const { return text_.size(); }
  void Reset() { text_.clear(); }

 private:
  static constexpr std::size_t kCodeLength = 3;

  bool Complete(std::string& reply) {
    reply = std::move(text_);
    text_.clear();
    return true;
  }
  static std::string_view WithoutLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    return line;
  }
  static std::size_t Blanks(std::string_view line) {
    const std::size_t n = line.find_first_not_of(" \t");
    return n == std::string_view::npos ? line.size() : n;
  }
  // The three digits a reply line starts with (after blanks), or an empty view.
  static std::string_view LeadingCode(std::string_view line) {
    line.remove_prefix(Blanks(line));
    if (line.size() < kCodeLength) return {};
    for (std::size_t i = 0; i < kCodeLength; ++i) {
      if (line[i] < '0' || line[i] > '9') return {};
    }
    if (line.size() > kCodeLength && line[kCodeLength] >= '0' && line[kCodeLength] <= '9') return {};
    return line.substr(0, kCodeLength);
  }
  static bool ContinuesAfterCode(std::string_view line) {
    const std::size_t at = Blanks(line) + kCodeLength;
    return at < line.size() && line[at] == '-';
  }

  std::string text_;
  std::string openCode_;
};

}  // namespace cvx
