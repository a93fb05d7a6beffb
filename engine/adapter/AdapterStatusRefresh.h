// The adapter status refresh: what the adapter windows show of the selected adapter, worked out from its
// status record, stream records and liveness, and SelectedAdapterAscbKind, which the Record action reads.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/adapter/AdapterTables.h"
#include "engine/adapter/KEST10Mon.h"

namespace cvx {

inline constexpr std::int32_t kAscbKindNone = 0;
inline constexpr std::int32_t kAscbKindD = 1;
inline constexpr std::int32_t kAscbKindAbc = 2;

// "eASCB-MAX", "eASCB", "ASCB-ABC" or "ASCB-D" for a connected adapter; empty when it is not connected.
std::string AscbVersionText(const AdapterStatusRecord& status, bool connected);
// kAscbKindD for the ASCB-D family, kAscbKindAbc for ASCB-A/B/C, kAscbKindNone when not connected.
std::int32_t AscbKindOf(const AdapterStatusRecord& status, bool connected);

// WindowText is the window's own text colour; the others are the fixed colours the status is shown in.
enum class StatusColour : std::uint8_t { WindowText, Silver, Lime, Red, Yellow, Fuchsia, Olive };

// What the refresh writes into one control; a property left empty keeps what the control shows.
struct ControlView {
  std::optional<std::string> text;  // Windows-1252 bytes, as the adapter sent them
  std::optional<StatusColour> textColour;
  std::optional<StatusColour> fill;  // a panel's own colour
  std::optional<bool> visible;
  std::optional<int> fontSize;  // points

  bool operator==(const ControlView&) const = default;
};

enum class AdapterWindow : std::uint8_t { Kestrel10, RecForm, Monitor };

struct AdapterStatusView {
  struct Entry {
    AdapterWindow window;
    const char* name;  // the control's object name
    ControlView view;
  };
  std::vector<Entry> controls;
  // The single-stream window's Record Select item of the stream being recorded; the windows take it
  // only while the multi-stream window's Start is enabled.
  std::optional<int> recSelectItem;
  std::int32_t ascbKind = kAscbKindNone;

  // The control of that name, or null when the refresh leaves it alone this time.
  const ControlView* Find(std::string_view name) const;
};

// The selected adapter as the refresh sees it.
struct AdapterStatusInput {
  AdapterStatusRecord status{};
  std::array<RecordingStreamInfo, kRecordingStreamCount> streams{};
  bool connected = false;
  std::uint32_t statusPacketCounter = 0;
};

// The view of every control; state carries the stream rotation from one refresh to the next.
AdapterStatusView ComputeAdapterStatusView(const AdapterStatusInput& input, StatusRefreshState& state);

// A copy of the entry of SelectedAdapterId (a zero record for id 0, which is never an adapter).
AdapterStatusInput SelectedAdapterStatus();

// Where the view goes: the adapter windows apply it, on the user-interface thread.
using AdapterStatusViewSink = std::function<void(const AdapterStatusView&)>;
void SetAdapterStatusViewSink(AdapterStatusViewSink sink);

// The one status refresh, which the main window gives the status receiver to run every 100 ms: the
// selected adapter's view, its SelectedAdapterAscbKind, and the view handed to the windows that exist.
void RefreshAdapterStatusDisplays(StatusRefreshState& state);

}  // namespace cvx
