// The group status view without Qt: the check of every group (application block) of the loaded registry
// over 160 frames, stepped through the display refresh's single-step handshake from the event loop so the
// window stays responsive; its two lists; and the snapshot appended to "GroupView_Status.txt".
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/WaitCursor.h"

namespace cvx {

inline constexpr std::string_view kGroupViewCaption = "[ASCB-D Diz Adazez]  Check All Data";
inline constexpr std::string_view kFreshAndValidHeading = "Groups with status \"FRESH and VALID\"";
inline constexpr std::string_view kStaleOrCorruptHeading = "Groups with status \"STALE or CORRUPT\"";
inline constexpr std::string_view kGroupViewFileName = "GroupView_Status.txt";

struct GroupLists {
  std::vector<std::string> freshAndValid;   // FVGVList: the names
  std::vector<std::string> staleOrCorrupt;  // SCGVList: "name [SC]", "name [S]" or "name [C]"
};

// What ended a check.
enum class GroupCheckEnd {
  Frames,     // 160 frames passed (DisplayFrameNumber, counted across its wrap)
  TimeLimit,  // 10 s passed: frames that stopped coming end it here
  Silence,    // the display refresh did not answer a step within 1,000 ms
  Closed,     // the window closed mid-check
};

// CheckAllGroups as a state machine: Start, then Poll from the event loop until it returns false.
class GroupStatusCheck {
 public:
  using Clock = std::chrono::steady_clock;
  // A group's display name from its Group record's keys.
  using GroupNamer = std::function<std::string(std::uint32_t applicationKey, std::uint32_t groupKey)>;

  // The clock and the names are the system's unless a test brings its own.
  explicit GroupStatusCheck(std::function<Clock::time_point()> now = Clock::now, GroupNamer name = nullptr);
  // A check still running is ended as Closed, so the display refresh runs freely again.
  ~GroupStatusCheck();
  GroupStatusCheck(const GroupStatusCheck&) = delete;
  GroupStatusCheck& operator=(const GroupStatusCheck&) = delete;

  // The hourglass; every group marked good, the lists cleared; StepModeActive set and the first step
  // given. Nothing when a check runs already.
  void Start();
  // One turn of the event loop: the next step once the display refresh answered the last one, or the
  // end. True while the check runs.
  bool Poll();
  // The window closed: the check ends as it stands.
  void Cancel();

  bool Running() const { return running_; }
  // Of the last check that ended.
  std::optional<GroupCheckEnd> LastEnd() const { return lastEnd_; }
  // The lists of the last check that ended, in Group Table order.
  const GroupLists& Lists() const { return lists_; }

 private:
  struct GroupKeys {
    std::uint32_t applicationKey;
    std::uint32_t groupKey;
  };
  void Step();
  void ReadGroupStatuses();
  void Finish(GroupCheckEnd end);
  void MakeLists();

  std::function<Clock::time_point()> now_;
  GroupNamer name_;
  bool running_ = false;
  std::optional<WaitCursor> hourglass_;
  std::uint32_t startFrame_ = 0;
  Clock::time_point started_{};
  Clock::time_point stepGiven_{};
  // For one check: the keys of each Group record and its mark, 'G' good, 'S' stale seen, 'C' corrupt seen,
  // 'B' both seen at once.
  std::vector<GroupKeys> keys_;
  std::vector<char> marks_;
  GroupLists lists_;
  std::optional<GroupCheckEnd> lastEnd_;
};

// The name the main window gives a group: GetGroupDisplayName of function id application key >> 16, group
// parameter id group key & 0xFFFFFF and instance application key & 0xFFFF; "??" when the database cannot
// say.
std::string GroupDisplayName(std::uint32_t applicationKey, std::uint32_t groupKey);

// One snapshot block as it is appended, CR LF line ends: the date (mm-dd-yyyy) and time of the UTC time
// given, then both lists.
std::string GroupViewSnapshot(const GroupLists& lists, const std::tm& utc);

// SaveGVToFileBtnClick: the snapshot of the lists, at the system's UTC time, appended to the output
// folder's "GroupView_Status.txt", then "Successfully saved group status into the file", or an error box
// naming the file when it could not be written whole. True when saved.
bool SaveGroupViewSnapshot(const GroupLists& lists);

}  // namespace cvx
