// A registry made in memory for the formatter's tests and benchmark: groups without a schedule, whose
// read buffers the caller fills directly, and typed parameters of the test function (7, instance 1,
// channel 1) placed in them. No test framework, so the benchmark builds it too.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace cvx::testing {

inline constexpr std::uint32_t kRegistryFunctionId = 7;
inline constexpr std::uint32_t kRegistryInstance = 1;
inline constexpr std::uint32_t kRegistryChannel = 1;

struct RegistryParameter {
  std::uint32_t type = 0;  // kPddType*
  std::uint32_t id = 0;    // function parameter id
  std::uint32_t group = 0;
  std::uint32_t byteOffset = 0;
  std::uint32_t mask = 0xFFFFFFFFu;
  std::uint32_t shift = 0;
  std::uint32_t size = 0;          // bytes of Binary and Bitfield, characters of Text
  std::uint32_t statusIndex = 0;   // the parameter's own status parameter, 0 for none
  std::uint32_t statusKind = 0;    // of a Status parameter
  float scale = 1.0f;              // Float
  float offset = 0.0f;             // Float
  std::int32_t integerOffset = 0;  // Int and Uint
};

class FormatterRegistry {
 public:
  // Groups of that many bytes (the last 8 hold no parameter), all refreshed every frame.
  std::uint32_t AddGroup(std::uint32_t bytes);
  // The parameter's index in its type's table (Status parameters count from 1).
  std::uint32_t Add(const RegistryParameter& parameter);
  std::vector<std::uint8_t> Build() const;

 private:
  std::vector<std::uint32_t> groups_;  // sizes
  std::vector<RegistryParameter> byType_[9];
};

// Loads the registry into the receive decoder; the InitializePdd result.
std::int32_t LoadRegistry(const std::vector<std::uint8_t>& registry);
// The buffer the getters read of a group, and its status (8 stale, 4 corrupt).
std::span<std::uint8_t> ReadBufferOf(std::uint32_t group);
void SetReadWord(std::uint32_t group, std::uint32_t byteOffset, std::uint32_t word);
void SetReadStatus(std::uint32_t group, std::uint32_t status);
// The other buffer: the one the getters read after FlipReadBuffers.
std::span<std::uint8_t> OtherBufferOf(std::uint32_t group);
void SetOtherStatus(std::uint32_t group, std::uint32_t status);
void FlipReadBuffers();

}  // namespace cvx::testing
