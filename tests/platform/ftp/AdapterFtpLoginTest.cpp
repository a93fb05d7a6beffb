/*
 * Checks how the adapter's FTP login and connection settings follow from the application's
 * settings store. The fixture puts an in-memory store in place for each test. The tests write user
 * and password values under the product key, then compare what the login and settings functions
 * return.
 */
#include "platform/ftp/AdapterFtpLogin.h"

#include <gtest/gtest.h>

#include "platform/RegistryStore.h"
#include "platform/ftp/FtpSession.h"

namespace cvx {
namespace {

// A settings store of the test's own, removed again at the end.
class OwnSettings : public ::testing::Test {
 protected:
  // The application keeps only a pointer to store_. The destructor body clears it before the
  // member itself is destroyed.
  OwnSettings() { SetAppRegistry(&store_); }
  ~OwnSettings() override { SetAppRegistry(nullptr); }
  MemoryRegistryStore store_;
};

using AdapterFtpLoginSetting = OwnSettings;

TEST_F(AdapterFtpLoginSetting, DefaultsToTheAdaptersBuiltInOneCharacterLogin) {
  const FtpLogin login = AdapterFtpLogin();
  EXPECT_EQ(login.user.size(), 1u);
  EXPECT_EQ(login.password.size(), 1u);
  // An empty stored user counts as not set, so the built-in name comes back.
  store_.WriteString("", kAdapterFtpLoginUserValue, "");
  EXPECT_EQ(AdapterFtpLogin().user, login.user);
}

TEST_F(AdapterFtpLoginSetting, IsReadFromTheProductKey) {
  store_.WriteString("", kAdapterFtpLoginUserValue, "operator");
  store_.WriteString("", kAdapterFtpLoginPasswordValue, "s3cret");
  const FtpLogin login = AdapterFtpLogin();
  EXPECT_EQ(login.user, "operator");
  EXPECT_EQ(login.password, "s3cret");
}

TEST_F(AdapterFtpLoginSetting, AdapterSettingsCarryItWithTheAdaptersPortAndTimeOuts) {
  store_.WriteString("", kAdapterFtpLoginPasswordValue, "s3cret");
  const FtpSettings settings = AdapterFtpSettings("127.0.0.5", true);
  EXPECT_EQ(settings.host, "127.0.0.5");
  EXPECT_EQ(settings.port, 21);
  EXPECT_TRUE(settings.passive);
  EXPECT_EQ(settings.login.password, "s3cret");
  EXPECT_EQ(settings.timeouts.listenMs, 2000);
  EXPECT_EQ(settings.timeouts.transferMs, 4000);
  EXPECT_EQ(settings.timeouts.readMs, 10000);
}

}  // namespace
}  // namespace cvx
