// Another address on the loopback of an end-to-end test's own network namespace, so that a peer bound to
// it is a sender from elsewhere on the network rather than from this machine.
#pragma once

namespace cvx::testing {

// Adds (or keeps) the address, given as "a.b.c.d/32", on "lo"; fails the test when it cannot.
void AddAddressToLoopback(const char* cidr);

}  // namespace cvx::testing
