#include "platform/ftp/FtpSession.h"

#include <gtest/gtest.h>

namespace cvx {
namespace {

TEST(FtpSession, RefusesHostsThatAreNotAnAdapterAddress) {
  for (const char* host : {"", "0.0.0.0", "adapter.local", "127.0.0.1 ", "127.0.0.256", "127.0.0.1\r\nUSER x"}) {
    SCOPED_TRACE(host);
    FtpSession session;
    FtpSettings settings;
    settings.host = host;
    const FtpResult result = session.Connect(settings);
    EXPECT_EQ(result.failure, FtpFailure::kRefused);
    EXPECT_FALSE(result.message.empty());
    EXPECT_FALSE(session.Connected());
  }
}

TEST(FtpSession, RefusesALoginHoldingALineBreak) {
  FtpSession session;
  FtpSettings settings;
  settings.host = "127.0.0.1";
  settings.login = {"k\r\nDELE system.cfg", "p"};
  EXPECT_EQ(session.Connect(settings).failure, FtpFailure::kRefused);
}

TEST(FtpSession, DoesNothingWithoutASession) {
  FtpSession session;
  std::vector<std::string> names{"stale"};
  EXPECT_EQ(session.Put("/dev/null", "system.cfg").failure, FtpFailure::kRefused);
  EXPECT_EQ(session.Get("system.cfg", "/tmp/never-written").failure, FtpFailure::kRefused);
  EXPECT_EQ(session.List(names).failure, FtpFailure::kRefused);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(session.Site("Reset").failure, FtpFailure::kRefused);
  session.Disconnect();
}

}  // namespace
}  // namespace cvx
