// Adapters put into the adapter tables as their status datagrams would, the commands the adapter windows
// armed for them, and the boxes they showed.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "engine/adapter/AdapterTables.h"
#include "engine/adapter/KEST10Cmd.h"
#include "tests/support/ScriptedDialogs.h"

namespace cvx::testing {

struct ArmedCommand {
  int adapter = 0;
  std::uint32_t code = 0;
  std::array<std::uint32_t, 3> words{};  // the payload's first three words

  bool operator==(const ArmedCommand&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const ArmedCommand& c) {
  return out << "{" << c.adapter << ", " << c.code << ", " << c.words[0] << ", " << c.words[1] << ", " << c.words[2]
             << "}";
}

// What waits in the mailboxes, in send order; the mailboxes are empty afterwards.
inline std::vector<ArmedCommand> TakeArmedCommands() {
  ArmedCommands armed;
  const std::size_t count = AdapterCommandMailboxes.TakeArmed(armed);
  std::vector<ArmedCommand> taken;
  for (std::size_t i = 0; i < count; ++i) {
    ArmedCommand command;
    command.adapter = static_cast<int>(armed[i].Word0 >> 24);
    command.code = armed[i].Word0 & 0xFFFFFF;
    std::memcpy(command.words.data(), armed[i].Payload, sizeof command.words);
    taken.push_back(command);
  }
  return taken;
}

inline AdapterStatusRecord StatusOfLevel(std::uint32_t level, std::uint8_t capabilities = 0) {
  AdapterStatusRecord status{};
  status.SoftwareLevel = level;
  status.CapabilityBits = capabilities;
  return status;
}

// Adapter id's datagram from 127.0.0.id.
inline void MakeLive(int id, const AdapterStatusRecord& status) {
  ASSERT_TRUE(AdapterLink.StoreStatusDatagram(0x7F000000u | static_cast<std::uint32_t>(id),
                                              {reinterpret_cast<const std::uint8_t*>(&status), sizeof status}));
}

// Every adapter's liveness runs out, as after two silent seconds.
inline void LetEveryAdapterGo() {
  for (std::uint32_t tick = 0; tick < kLivenessOnStatus; ++tick) AdapterLink.AgeLiveness();
}

class AdapterFixture : public ::testing::Test {
 protected:
  AdapterFixture() {
    AdapterLink.Reset();
    AdapterCommandMailboxes.DisarmAll();
  }
  ~AdapterFixture() override {
    AdapterCommandMailboxes.DisarmAll();
    AdapterLink.Reset();
  }

  // The texts of the boxes shown so far, each checked for the adapter windows' caption.
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const ShownMessage& message : dialogs_.Messages()) {
      EXPECT_EQ(message.caption, "Corvexanth");
      texts.push_back(message.text);
    }
    return texts;
  }

  ScriptedDialogs dialogs_;
};

}  // namespace cvx::testing
