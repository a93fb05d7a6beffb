/*
 * Checks the text helpers of the FTP client without any connection: joining received lines into
 * replies, reading a reply's code, finding characters that would end a command line, and cutting a
 * listed name down to a local file name.
 */
#include "platform/ftp/FtpText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ftp/FtpSession.h"

namespace cvx {
namespace {

// Feeds the lines one by one and gives the replies they complete.
std::vector<std::string> Replies(const std::vector<std::string>& lines) {
  // One assembler takes all the lines, because an open multi-line reply is carried from one call
  // to the next.
  FtpReplyAssembler assembler;
  std::vector<std::string> replies;
  for (const std::string& line : lines) {
    std::string reply;
    // Lines of a reply that is still open at the end are dropped, not returned.
    if (assembler.Take(line, reply)) replies.push_back(reply);
  }
  return replies;
}

TEST(FtpReplyAssembler, PutsLinesTogetherIntoWholeReplies) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(Replies({"200 OK\r\n"}), Lines{"200 OK\r\n"});
  // A code without text is a whole reply, and a lone line feed ends a line too.
  EXPECT_EQ(Replies({"200\r\n", "331 More\n"}), (Lines{"200\r\n", "331 More\n"}));
  EXPECT_EQ(Replies({"\r\n", "  \r\n", "220 Ready\r\n"}), Lines{"220 Ready\r\n"});
  EXPECT_EQ(Replies({"220-Welcome\r\n", "220-again\r\n", "220 Ready\r\n"}),
            Lines{"220-Welcome\r\n220-again\r\n220 Ready\r\n"});
  // Inside a multi-line reply only its own code followed by a blank ends it.
  EXPECT_EQ(Replies({"211-Status\r\n", "\r\n", "200 inner\r\n", "2110 inner\r\n", "211 End\r\n", "200 Next\r\n"}),
            (Lines{"211-Status\r\n\r\n200 inner\r\n2110 inner\r\n211 End\r\n", "200 Next\r\n"}));
  // Text without a code also passes as a reply of its own.
  EXPECT_EQ(Replies({"Hello\r\n"}), Lines{"Hello\r\n"});
  EXPECT_EQ(Replies({"220-Never ends\r\n", "more\r\n"}), Lines{});
}

TEST(FtpReplyCode, ReadsTheNumberAReplyStartsWith) {
  EXPECT_EQ(FtpReplyCode("200 OK"), 200);
  EXPECT_EQ(FtpReplyCode("  331 Password"), 331);
  EXPECT_EQ(FtpReplyCode("230"), 230);
  EXPECT_EQ(FtpReplyCode("OK 200"), -1);
  EXPECT_EQ(FtpReplyCode(""), -1);
  // Far more digits than an int can hold give -1, not a wrapped number.
  EXPECT_EQ(FtpReplyCode(std::string(256, '9')), -1);
}

TEST(HoldsLineBreak, FindsWhatWouldEndACommandLine) {
  EXPECT_FALSE(HoldsLineBreak("integrity 0xCBF43926"));
  EXPECT_TRUE(HoldsLineBreak("cf\r\nDELE x"));
  EXPECT_TRUE(HoldsLineBreak("cf\n"));
  EXPECT_TRUE(HoldsLineBreak("a\rb"));
  // The length is given because a view made from the bare literal would stop at the zero byte and
  // see only "a".
  EXPECT_TRUE(HoldsLineBreak(std::string_view("a\0b", 3)));
}

TEST(LocalNameFromListing, KeepsOnlyTheLastPathComponent) {
  EXPECT_EQ(LocalNameFromListing("SYSTEM.CFG"), "SYSTEM.CFG");
  EXPECT_EQ(LocalNameFromListing("../../.config/autostart/x.CFG"), "x.CFG");
  EXPECT_EQ(LocalNameFromListing("/home/u/.bashrc"), ".bashrc");
  // A backslash separates components as a slash does.
  EXPECT_EQ(LocalNameFromListing("cf\\..\\ZEB.CFG"), "ZEB.CFG");
  // Names that stand for a folder give an empty result, so a caller has to handle having no name.
  EXPECT_EQ(LocalNameFromListing(".."), "");
  EXPECT_EQ(LocalNameFromListing("a/.."), "");
  EXPECT_EQ(LocalNameFromListing("a/."), "");
  EXPECT_EQ(LocalNameFromListing("folder/"), "");
  EXPECT_EQ(LocalNameFromListing(""), "");
}

}  // namespace
}  // namespace cvx
