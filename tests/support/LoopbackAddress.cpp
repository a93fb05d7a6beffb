#include "tests/support/LoopbackAddress.h"

#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/ChildProcess.h"

namespace cvx::testing {

void AddAddressToLoopback(const char* cidr) {
  using namespace std::chrono_literals;
  ChildProcess ip({"ip", "addr", "replace", cidr, "dev", "lo"});
  int status = -1;
  ASSERT_TRUE(ip.WaitExit(5s, &status));
  ASSERT_EQ(status, 0) << cidr;
}

}  // namespace cvx::testing
