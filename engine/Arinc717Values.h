// The ARINC-717 receiver's published values: per parameter index, the value text and the reception count
// of the parameter's last completion. The receiver writes a slot each time a parameter completes; the
// formatter reads without a lock, so a text is never torn between two completions (each slot carries a
// sequence count).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/ZeroedTable.h"

namespace cvx {

// The receiver's index space: one slot per distinct parameter of the FDR spreadsheet, as many as the
// ARINC-717 display shows.
inline constexpr std::int32_t kArinc717ValueSlots = 8192;
// The receiver builds a value text in 40 characters and cuts it to 38 before handing it over.
inline constexpr std::size_t kArinc717ValueTextBytes = 40;

enum class Arinc717Read {
  NoReceiver,   // the receiver does not exist: no text, count 0
  NoParameter,  // the receiver has no parameter at that index
  Value,
};

class Arinc717ValueTable {
 public:
  Arinc717ValueTable();

  // Receiver side. Open when the receiver is made with its parameters (every slot empty, count 0),
  // Close when it is destroyed.
  void Open(std::int32_t parameterCount);
  void Close();
  // A completed parameter's text (cut to kArinc717ValueTextBytes - 1) and count; ignored for an index
  // outside the parameters.
  void Publish(std::int32_t index, std::string_view text, std::uint32_t count);

  // Reader side: copies the text, NUL-terminated, and the count of a parameter.
  Arinc717Read Read(std::int32_t index, char (&text)[kArinc717ValueTextBytes], std::uint32_t& count) const;
  bool ReceiverExists() const { return open_.load(std::memory_order_acquire); }

 private:
  static constexpr std::size_t kTextWords = kArinc717ValueTextBytes / 8;
  struct Slot {
    std::atomic<std::uint32_t> sequence{0};  // odd while the receiver rewrites the slot
    std::atomic<std::uint32_t> count{0};
    std::atomic<std::uint64_t> text[kTextWords];
  };
  void Store(Slot& slot, std::string_view text, std::uint32_t count);

  // Reserved at start; only the slots of the receiver's parameters take memory.
  ZeroedArray<Slot> slots_;
  std::atomic<std::int32_t> parameterCount_{0};
  std::atomic<bool> open_{false};
};

extern Arinc717ValueTable Arinc717Values;

}  // namespace cvx
