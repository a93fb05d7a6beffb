// The host's copy of every adapter's ARINC-429 channel settings, kept in "Last429Settings.log", and the
// transmit slot counters from which new transmit words take their slots.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/AtomicFile.h"

namespace cvx {

inline constexpr int kA429RxChannels = 4;
inline constexpr int kA429TxChannels = 2;
inline constexpr int kA429SettingsAdapters = 256;
inline constexpr int kA429SlotsPerChannel = 256;

inline constexpr double kDefaultPollRateMs = 50.0;
inline constexpr double kDefaultMasterRateMs = 100.0;
inline constexpr std::int32_t kDefaultWordGapBits = 4;
// Rates go to the adapter in whole microseconds of a 32-bit word.
inline constexpr double kMaxRateMs = 4294967.0;

// The records as the file holds them. Their padding fields are the file's own, so they have no padding
// of the compiler's and their natural alignment is the file's layout (checked below).
struct A429RxChannelSettings {
  std::int32_t Active;    // 1 active, 0 inactive
  std::int32_t Speed;     // 0 HIGH, 1 LOW
  std::int32_t Reserved;  // always 0
  std::uint8_t Padding12[4];
  double PollRateMs;
};

struct A429TxChannelSettings {
  std::int32_t Active;
  std::int32_t Speed;
  std::int32_t Parity;  // 0 ODD, 1 EVEN: kept and shown only, no command carries it
  std::uint8_t Padding12[4];
  double MasterRateMs;
  std::int32_t WordGapBits;
  std::uint8_t Padding28[4];
};

struct A429AdapterSettings {
  A429RxChannelSettings Rx[kA429RxChannels];
  A429TxChannelSettings Tx[kA429TxChannels];
};

static_assert(sizeof(A429RxChannelSettings) == 24);
static_assert(offsetof(A429RxChannelSettings, Speed) == 4);
static_assert(offsetof(A429RxChannelSettings, Reserved) == 8);
static_assert(offsetof(A429RxChannelSettings, PollRateMs) == 16);
static_assert(sizeof(A429TxChannelSettings) == 32);
static_assert(offsetof(A429TxChannelSettings, Speed) == 4);
static_assert(offsetof(A429TxChannelSettings, Parity) == 8);
static_assert(offsetof(A429TxChannelSettings, MasterRateMs) == 16);
static_assert(offsetof(A429TxChannelSettings, WordGapBits) == 24);
static_assert(sizeof(A429AdapterSettings) == 160);
static_assert(offsetof(A429AdapterSettings, Tx) == 96);

// "Last429Settings.log": the selected adapter (4 bytes), then the 256 records from byte 4.
struct A429SettingsImage {
  std::uint32_t SelectedAdapter;
  A429AdapterSettings Adapters[kA429SettingsAdapters];
};
inline constexpr std::size_t kA429SettingsFileBytes = 4 + sizeof(A429SettingsImage::Adapters);
static_assert(kA429SettingsFileBytes == 40964);

// Every record at its defaults: poll rates 50 ms, master rates 100 ms, word gaps 4 bits, the rest 0, and
// adapter 1 selected.
A429SettingsImage DefaultA429Settings();
// Whether a rate can go to an adapter: finite, above 0 and at most kMaxRateMs.
bool IsValidA429Rate(double ms);
// A rate in whole microseconds, truncated toward zero (2.5 ms gives 2500); the rate is valid.
std::uint32_t A429RateMicroseconds(double ms);

enum class A429SettingsRead {
  Read,              // the file's values, cleaned
  Defaulted,         // there was no file: the defaults, and the file written with them
  DefaultedUnsaved,  // there was no file and none could be written: the defaults
  WrongSize,         // a file of another size: not read, the settings in memory kept
  Unreadable,        // a file that could not be read: the settings in memory kept
};

// The settings, their file and the slot counters behind one lock: the ARINC-429 receiver loads them at its
// start while the user-interface thread reads rates and takes slots.
class A429SettingsState {
 public:
  A429SettingsState();

  A429AdapterSettings Adapter(std::uint32_t id) const;
  void StoreAdapter(std::uint32_t id, const A429AdapterSettings& settings);
  std::uint32_t SelectedAdapter() const;
  void SelectAdapter(std::uint32_t id);
  // The master rate of transmit channel 0 or 1 of an adapter; 0.0 for another channel or adapter.
  double TxMasterRate(std::uint32_t id, std::uint32_t txChannel) const;
  // Every record and the selected adapter at their defaults.
  void SetDefaultSettings();

  // Reads the file over the settings: a missing file is made from the defaults first. Rates that no
  // adapter can take become their defaults, speeds and parities other than 0 and 1 become 0. A file of
  // another size or one that cannot be read is not used; each such case writes one run-log line.
  A429SettingsRead Load(const std::string& path);
  // Replaces the file with the settings, whole or not at all.
  FileResult Save(const std::string& path) const;

  // Every transmit channel's next slot back to 0 (the receiver's start).
  void ClearSlotCounters();
  // The next free slot of a transmit channel of an adapter, taken; nothing once all 256 are taken or for
  // a channel other than 0 and 1.
  std::optional<std::uint32_t> TakeSlot(std::uint8_t id, std::uint32_t txChannel);
  // The channel's slots are handed out from 0 again: a MAP load defines all its words anew.
  void RestartSlots(std::uint8_t id, std::uint32_t txChannel);

 private:
  mutable std::mutex lock_;
  A429SettingsImage image_;
  // A429TxSlotCounters: by transmit channel and adapter id, the next slot to hand out.
  std::array<std::array<std::uint32_t, kA429SettingsAdapters>, kA429TxChannels> slotCounters_{};
};

extern A429SettingsState A429Settings;

// The receiver's start: clears the slot counters and loads the settings file of the base folder, one
// run-log line a step. It sends nothing: settings reach an adapter only when the operator applies them.
void Initialize_ARINC429_settings();

}  // namespace cvx
