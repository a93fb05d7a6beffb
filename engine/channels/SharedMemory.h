// The shared-memory block "CORVEXANTH_SHARED_OBJECT" in which programs on the same machine find the
// latest value and status of every display row: one slot per row, written by the formatter on every pass
// without any lock between processes, so a reader may see a slot's value and status from two passes.
// A POSIX shared-memory object (/dev/shm/CORVEXANTH_SHARED_OBJECT) readable by other users, not writable.
// Its name outlives the program, so a reader that stays attached across a restart reads the new values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/channels/DisplayTable.h"

namespace cvx {

#pragma pack(push, 1)
struct SharedDisplaySlot {
  std::uint32_t Value;   // the first 4 bytes of the row's value (f32 bits, i32, ...)
  std::uint32_t Status;  // 8 stale, 4 corrupt, low 2 bits the parameter's own status
};
// Display row r uses slot r - 1: row 1 at byte 0, row 16,384 at byte 131,064.
struct SharedDisplayBlock {
  SharedDisplaySlot Slots[kDisplayTableRows];
};
#pragma pack(pop)
static_assert(sizeof(SharedDisplaySlot) == 8);
static_assert(offsetof(SharedDisplaySlot, Value) == 0);
static_assert(offsetof(SharedDisplaySlot, Status) == 4);
static_assert(sizeof(SharedDisplayBlock) == 131080);

inline constexpr const char* kSharedMemoryName = "/CORVEXANTH_SHARED_OBJECT";

class SharedMemoryState {
 public:
  ~SharedMemoryState();

  // Opens the block this user already has, or makes it, sets its size, clears it and maps it whole. False,
  // with one run-log line, when it cannot be had: the formatter then writes no slots.
  bool Create(const std::string& name);
  // Unmaps the block and keeps its name for the next start; call it only once every thread that writes
  // the block has stopped.
  void Close();
  bool IsMapped() const { return words_ != nullptr; }

  // The formatter's writes; nothing for a row outside the table or while no block is mapped.
  void WriteSlot(std::int32_t row, std::uint32_t value, std::uint32_t status);
  void WriteValue(std::int32_t row, std::uint32_t value);

 private:
  std::uint32_t* words_ = nullptr;  // the block as 2 words per slot
};

extern SharedMemoryState SharedMemory;

// The engine part of the TSharedMemoryObjectForm constructor, made once at program start.
bool CreateSharedMemoryObject(const std::string& name = kSharedMemoryName);

}  // namespace cvx
