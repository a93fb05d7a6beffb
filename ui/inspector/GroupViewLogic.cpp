/*
 * Checks the groups by stepping the display refresh and sorts them into two lists. Start copies
 * the group keys and gives the first step; Poll sees the answer to each step and calls Step, which
 * reads the statuses and gives the next one. Every end goes through Finish, which releases the
 * display refresh and turns the marks into names. The SingleStep events and flag are shared with
 * the display refresh, while the registry is read under "MappedParametersMutex". The snapshot
 * functions work on finished lists only and need no lock.
 */
#include "ui/inspector/GroupViewLogic.h"

#include <algorithm>
#include <cstring>

#include "engine/FolderTree.h"
#include "engine/FormatText.h"
#include "engine/RunControl.h"
#include "engine/ascbd/PddDecoder.h"
#include "engine/channels/DisplayUpdateThread.h"
#include "platform/Dialogs.h"
#include "platform/NamedMutex.h"
#include "ui/CrLfTextFile.h"
#include "ui/tree/EscapeDatabase.h"

namespace cvx {

namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kCheckFrames = 160;
// This catches steps that are still answered while the frame number stands still, which the wait
// for an answer would not notice.
constexpr auto kCheckTimeLimit = 10s;
constexpr auto kStepAnswerWait = 1000ms;
// A read of the statuses between two steps skips that step rather than hold the event loop.
constexpr auto kReadWait = 10ms;
constexpr auto kStartWait = 1000ms;
constexpr std::string_view kSnapshotCaption = "ASCB Diz Adazez";

// 'B' needs both bits in one status; stale in one read and corrupt in a later one do not add up to
// it.
char MarkOf(std::uint32_t status) {
  const bool stale = (status & kPddStale) != 0;
  const bool corrupt = (status & kPddCorrupt) != 0;
  if (stale && corrupt) return 'B';
  if (stale) return 'S';
  return corrupt ? 'C' : 'G';
}

// MakeLists handles 'G' before it calls this, so the default stands for 'C' alone.
std::string_view MarkText(char mark) {
  switch (mark) {
    case 'B': return "SC";
    case 'S': return "S";
    default: return "C";
  }
}

}  // namespace

GroupStatusCheck::GroupStatusCheck(std::function<Clock::time_point()> now, GroupNamer name)
    : now_(std::move(now)), name_(name ? std::move(name) : GroupNamer(GroupDisplayName)) {}

GroupStatusCheck::~GroupStatusCheck() { Cancel(); }

void GroupStatusCheck::Start() {
  if (running_) return;
  hourglass_.emplace();
  running_ = true;
  started_ = now_();
  startFrame_ = Frames.DisplayFrameNumber;
  keys_.clear();
  {
    MutexLock lock("MappedParametersMutex", kStartWait);
    if (lock) {
      const RegistryTable<GroupRecord>& groups = PddReceive.directory.groups;
      keys_.reserve(groups.count);
      // With the keys copied, Finish can make the names without the lock, and they still belong to
      // the marks if another registry is loaded meanwhile.
      for (std::uint32_t g = 0; g < groups.count; ++g) keys_.push_back({groups[g].ApplicationKey, groups[g].GroupKey});
    }
  }
  marks_.assign(keys_.size(), 'G');
  lists_ = {};
  // Answers left from an earlier check or run must not count as this check's steps.
  SingleStep.StepDoneEvent.Reset();
  SingleStep.StepGoEvent.Reset();
  // Step mode goes on only after both events are reset, so stepping does not begin on an old
  // signal.
  SingleStep.StepModeActive = true;
  Step();
}

bool GroupStatusCheck::Poll() {
  if (!running_) return false;
  // A wait of zero only tests the event, so the event loop is not held.
  if (SingleStep.StepDoneEvent.WaitFor(0ms)) {
    Step();
  } else if (now_() - stepGiven_ >= kStepAnswerWait) {
    Finish(GroupCheckEnd::Silence);
  }
  // Step or the silence above may have ended the check already; testing running_ keeps that first
  // reason in lastEnd_.
  if (running_ && now_() - started_ >= kCheckTimeLimit) Finish(GroupCheckEnd::TimeLimit);
  return running_;
}

void GroupStatusCheck::Cancel() {
  if (running_) Finish(GroupCheckEnd::Closed);
}

void GroupStatusCheck::Step() {
  // The difference counts on across the frame number's wrap.
  if (Frames.DisplayFrameNumber - startFrame_ >= kCheckFrames) {
    // From start frame 0xFFFFFFF0 to frame 0x90 the unsigned difference is 0xA0, which is 160, so
    // the check ends here. Finish sets the go event itself.
    Finish(GroupCheckEnd::Frames);
    return;
  }
  // The statuses are read before the go is given, so the next pass is not yet released while they
  // are looked at.
  ReadGroupStatuses();
  SingleStep.StepGoEvent.Set();
  stepGiven_ = now_();
}

void GroupStatusCheck::ReadGroupStatuses() {
  MutexLock lock("MappedParametersMutex", kReadWait);
  if (!lock) return;
  // A registry loaded meanwhile may hold fewer groups.
  const std::uint32_t groups = std::min<std::uint32_t>(static_cast<std::uint32_t>(marks_.size()),
                                                       PddReceive.directory.groups.count);
  for (std::uint32_t g = 0; g < groups; ++g) {
    // The first bad status sticks: a group stale in one read and corrupt in a later one stays 'S',
    // and a marked group is not read again.
    if (marks_[g] == 'G') marks_[g] = MarkOf(GetPddGroupStatus(g));
  }
}

// Step mode is cleared before the go event is set, so a display refresh woken by it finds stepping
// already off. The lists are made before keys_ and marks_ are emptied, since they are built from
// both.
void GroupStatusCheck::Finish(GroupCheckEnd end) {
  SingleStep.StepModeActive = false;
  // The display refresh may be waiting for this step's answer: it runs freely again.
  SingleStep.StepGoEvent.Set();
  running_ = false;
  lastEnd_ = end;
  MakeLists();
  keys_ = {};
  marks_ = {};
  hourglass_.reset();
}

void GroupStatusCheck::MakeLists() {
  for (std::size_t g = 0; g < keys_.size(); ++g) {
    const std::string name = name_(keys_[g].applicationKey, keys_[g].groupKey);
    if (marks_[g] == 'G') {
      lists_.freshAndValid.push_back(name);
    } else {
      // FormatText takes C strings, and a string_view does not promise a closing null, hence the
      // copy into a std::string.
      lists_.staleOrCorrupt.push_back(FormatText("%s [%s]", name.c_str(), std::string(MarkText(marks_[g])).c_str()));
    }
  }
}

// Application key 0x00120003 gives function id 0x12 and instance 3; group key 0x05000010 gives
// parameter id 0x10, its top byte dropped.
std::string GroupDisplayName(std::uint32_t applicationKey, std::uint32_t groupKey) {
  std::string name;
  if (!GetGroupDisplayName(static_cast<std::int32_t>(applicationKey >> 16), static_cast<std::int32_t>(groupKey & 0xFFFFFF),
                           static_cast<std::int32_t>(applicationKey & 0xFFFF), name)) {
    return "??";
  }
  return name;
}

std::string GroupViewSnapshot(const GroupLists& lists, const std::tm& utc) {
  std::string text = "\n\n\n--------------------------------------------------------- \n";
  text += "Group View Snap Shot \n";
  // std::tm counts months from 0 and years from 1900, so tm_mon 0 and tm_year 100 print as 01 and
  // 2000.
  text += FormatText("Date: %02d-%02d-%04d (mm-dd-yyyy) \n", utc.tm_mon + 1, utc.tm_mday, utc.tm_year + 1900);
  text += FormatText("Time: %02d:%02d:%02d (hr:min:sec)\n", utc.tm_hour, utc.tm_min, utc.tm_sec);
  text += "--------------------------------------------------------- \n";
  text += "\nGroups with VALID status\n";
  text += "------------------------\n";
  for (const std::string& line : lists.freshAndValid) text += line + "\n";
  text += "\nGroups with STALE or CORRUPT status\n";
  text += "-----------------------------------\n";
  for (const std::string& line : lists.staleOrCorrupt) text += line + "\n";
  text += "\n\n";
  // The text is built with bare line feeds and converted once, here, so group lines and headings
  // get the same line ends.
  return WithCrLf(text);
}

bool SaveGroupViewSnapshot(const GroupLists& lists) {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  const std::string path = Paths.outputFolder + std::string(kGroupViewFileName);
  // A value returned here is the reason of the failure, and its text goes into the error box.
  if (const std::optional<std::string> failure = AppendToFile(path, GroupViewSnapshot(lists, utc))) {
    ShowError("The group status could not be saved into the file " + path + ": " + *failure,
              std::string(kSnapshotCaption));
    return false;
  }
  AppDialogs().MessageBox("Successfully saved group status into the file", std::string(kSnapshotCaption),
                          DialogButtons::Ok, DialogIcon::None);
  return true;
}

}  // namespace cvx
