#include "ui/admin/AdminToolCore.h"

#include <chrono>
#include <strings.h>

#include "engine/FolderTree.h"
#include "engine/FormatText.h"
#include "engine/LastSettings.h"
#include "engine/TextUtil.h"
#include "engine/TypedNumber.h"
#include "engine/channels/ChannelGrid.h"
#include "engine/remote/CmdMonitorThread.h"
#include "engine/remote/StatusSendThread.h"
#include "platform/ByteRecord.h"
#include "platform/Dialogs.h"
#include "platform/NamedMutex.h"
#include "ui/WaitCursor.h"

namespace cvx {

namespace {

using namespace std::chrono_literals;
using P = AdminPanel;
using F = AdminFolder;

constexpr const char* kCaption = "ASCB Corvexanth";
constexpr const char* kFilesNode = "ASCB-D Diz Adazez Files";
constexpr const char* kCsvFieldsNode = "CSV File Fields";

const AdminNode kNodes[] = {
    {kFilesNode, nullptr, P::Blank, F::None, ""},
    {"Database Files", kFilesNode, P::FileSettings, F::Config, "*.mdb"},
    {"Registry Files", kFilesNode, P::FileSettings, F::Config, "*reg"},
    {"Playback Files", kFilesNode, P::FileSettings, F::Recordings, "*.01"},
    {"CSV Files", kFilesNode, P::FileSettings, F::Output, "*.csv"},
    {"Group Status Files", kFilesNode, P::FileSettings, F::Output, "*.txt"},
    {"Map Files", kFilesNode, P::FileSettings, F::Config, "*.map"},
    {kCsvFieldsNode, nullptr, P::CsvFields, F::None, ""},
    {"CSV Output Options", nullptr, P::CsvOptions, F::None, ""},
    {"View Settings", nullptr, P::ViewSetting, F::None, ""},
    {"Status Message Settings", nullptr, P::Status, F::None, ""},
    {"Command Message Settings", nullptr, P::Command, F::None, ""},
    {"Misc Settings", nullptr, P::MiscSettings, F::None, ""},
};

const AdminCheckBox kCsvFields[] = {
    {"cbIrigUsec", "IRIG Microseconds", kCsvIrigMicroseconds},
    {"cbIrigTime", "IRIG Time", kCsvIrigTime},
    {"cbValue", "Parameter Value", kCsvParameterValue},
    {"cbParamStatus", "Parameter Status", kCsvParameterStatus},
    {"cbGroupStatus", "Group Status", kCsvGroupStatus},
    {"cbFrameNumber", "Frame Number", kCsvFrameNumber},
    {"cbHeaderRow", "Header Row", kCsvHeaderRow},
    {"cbUnits", "Units", kCsvUnits},
    {"cbDataType", "Data Type", kCsvDataType},
    {"cbParamName", "Parameter Name", kCsvParameterName},
};

const AdminCheckBox kMapCsvFields[] = {
    {"cbCSVName", "Name", kMapCsvName},
    {"cbCSVDesc", "Description", kMapCsvDescription},
    {"cbCSVType", "Type", kMapCsvType},
    {"cbCSVUnits", "Units", kMapCsvUnits},
    {"cbCSVMinValue", "Min Value", kMapCsvMinValue},
    {"cbCSVMaxValue", "Max Value", kMapCsvMaxValue},
    {"cbCSVRes", "Resolution", kMapCsvResolution},
    {"cbCSVRate", "Rate", kMapCsvRate},
    {"cbCSVSize", "Size", kMapCsvSize},
    {"cbFunctionID", "Function ID", kMapCsvFunctionId},
    {"cbCSVInstance", "Instance", kMapCsvInstance},
    {"cbCSVChannel", "Channel", kMapCsvChannel},
    {"cbCSVParamID", "Parameter ID", kMapCsvParameterId},
};

const AdminCheckBox kDisplayColumns[] = {
    {"cbDispParamName", "Parameter Name", kColumnParameterName},
    {"cbDispDataType", "Data Type", kColumnDataType},
    {"cbDispUnits", "Units", kColumnUnits},
    {"cbDispValue", "Value", kColumnValue},
    {"cbDispParamStatus", "Parameter Status", kColumnParameterStatus},
    {"cbDispGroupStatus", "Group Status", kColumnGroupStatus},
};

const AdminCheckBox kMisc[] = {
    {"NewTaskParamTxFormsCheckBox",
     "Open new item on Windows Task Bar for ASCB Parameter Transmit Forms (allows Corvexanth to be minimized "
     "without minimizing these forms).",
     kMiscOwnTaskbarParamTx},
    {"NewTaskRecMonFormCheckBox", "Open new item on Windows Task Bar for Performance Monitor Form.",
     kMiscOwnTaskbarPerfMonitor},
    {"NewTaskKS10FormCheckBox", "Open new item on Windows Task Bar for Kestrel-10 Status and Control Form",
     kMiscOwnTaskbarKestrel},
    {"SuppressCmdClaimMsgCheckBox",
     "Suppress error message when Command port cannot be claimed when application is opened.",
     kMiscSuppressCommandPortWarning},
};

constexpr const char* kNameFormats[] = {"Name", "Fully Qualified Name", "Name with Data Source",
                                        "Fully Qualified Name with Data Source"};
constexpr const char* kStatusFormats[] = {"Good-Bad", "FV-SC"};
constexpr const char* kIntegerFormats[] = {"Binary", "Decimal", "Hexadecimal"};

// The bits of the grid's optional columns; the others of DisplayColumnFlags show nothing.
constexpr std::uint32_t kShownColumnBits = 0x3F;
// The MiscFlags bits the tool's boxes set.
constexpr std::uint32_t kBoxedMiscBits = kMiscOwnTaskbarParamTx | kMiscOwnTaskbarPerfMonitor | kMiscOwnTaskbarKestrel |
                                         kMiscSuppressCommandPortWarning | kMiscInsertBlankRows;

std::optional<std::uint32_t> TypedUdpPort(const std::string& text) {
  const std::optional<std::int32_t> value = TypedInteger(text);
  if (!value || *value < 1 || *value > 0xFFFF) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

std::string NotAPortMessage(const char* field, const std::string& text) {
  return FormatText("%s: \"%s\" is not a UDP port; enter a whole number from 1 to 65535.", field, text.c_str());
}

// The value's bits that the boxes set; the others are dropped.
std::uint32_t BoxedBits(std::span<const AdminCheckBox> boxes, std::uint32_t value) {
  std::uint32_t bits = 0;
  for (const AdminCheckBox& box : boxes) bits |= value & box.bit;
  return bits;
}

// The group's value for its checked item; the stored value when none is checked (a stored value that
// names no item checks none).
std::int32_t ChosenItem(int index, const AdminRadioGroup& group, std::int32_t stored) {
  return index >= 0 && static_cast<std::size_t>(index) < group.items.size() ? index : stored;
}

}  // namespace

const std::span<const AdminNode> kAdminNodes(kNodes);
const std::span<const AdminCheckBox> kCsvFieldBoxes(kCsvFields);
const std::span<const AdminCheckBox> kMapCsvFieldBoxes(kMapCsvFields);
const std::span<const AdminCheckBox> kDisplayColumnBoxes(kDisplayColumns);
const std::span<const AdminCheckBox> kMiscBoxes(kMisc);
const AdminRadioGroup kNameFormatRadio{"AdminParamNameRadio", "Parameter Name Display Format", kNameFormats};
const AdminRadioGroup kStatusFormatRadio{"AdminStatusRadio", "Status Display Format", kStatusFormats};
const AdminRadioGroup kIntegerFormatRadio{"AdminIntFormatRadio", "Default Integer/Unsigned Display Format",
                                          kIntegerFormats};

std::string AdminFolderPath(AdminFolder folder) {
  switch (folder) {
    case F::Config: return Paths.configFolder;
    case F::Recordings: return Paths.recordingsFolder;
    case F::Output: return Paths.outputFolder;
    case F::None: break;
  }
  return {};
}

AdminFieldCheck CheckAdminFields(const AdminControls& controls) {
  AdminTypedFields typed;
  const std::string commandPort(TrimmedText(controls.commandPort));
  const std::optional<std::uint32_t> command = TypedUdpPort(commandPort);
  if (!command) return {std::nullopt, NotAPortMessage(kCommandPortCaption, commandPort)};
  if (const auto use = SystemUdpPortUse(*command)) {
    return {std::nullopt, FormatText("%s: %u is the port of %.*s; enter another port.", kCommandPortCaption, *command,
                                     static_cast<int>(use->size()), use->data())};
  }
  typed.commandPort = *command;

  typed.statusAddress = std::string(TrimmedText(controls.statusAddress));
  if (const std::string refusal = StatusAddressRefusal(typed.statusAddress); !refusal.empty()) {
    const char* hint = refusal == "is not an IPv4 address" ? "enter a dotted address such as 127.0.0.1"
                                                           : "enter the address of one receiver";
    return {std::nullopt, FormatText("%s: \"%s\" %s; %s.", kStatusAddressCaption, typed.statusAddress.c_str(),
                                     refusal.c_str(), hint)};
  }

  const std::string statusPort(TrimmedText(controls.statusPort));
  const std::optional<std::uint32_t> port = TypedUdpPort(statusPort);
  if (!port) return {std::nullopt, NotAPortMessage(kStatusPortCaption, statusPort)};
  typed.statusPort = *port;

  const std::string period(TrimmedText(controls.statusPeriod));
  const std::optional<std::int32_t> periodMs = TypedInteger(period);
  if (!periodMs || *periodMs < 0) {
    return {std::nullopt, FormatText("%s: \"%s\" is not a whole number of milliseconds; enter 0 (no status messages) "
                                     "or more.",
                                     kStatusPeriodCaption, period.c_str())};
  }
  typed.statusPeriodMs = static_cast<std::uint32_t>(*periodMs);
  return {typed, {}};
}

void AdminToolCore::LoadSettingsToControls(AdminControls& controls) {
  controls.csvFields = LastSettings.CsvFieldMask;
  controls.mapCsvFields = LastSettings.MapCsvFieldMask;
  controls.csvAtAscbRate = LastSettings.CsvAtAscbRate != 0;
  controls.displayColumns = LastSettings.DisplayColumnFlags;
  controls.nameDisplayFormat = LastSettings.NameDisplayFormat;
  controls.statusDisplayFormat = LastSettings.StatusDisplayFormat;
  controls.integerDisplayFormat = LastSettings.IntegerDisplayFormat;
  controls.miscFlags = LastSettings.MiscFlags & kBoxedMiscBits;
  nameMode_ = LastSettings.NameDisplayFormat;
  columnCount_ = LastSettings.GridColumnCount;
  columnFlags_ = LastSettings.DisplayColumnFlags & kShownColumnBits;
}

void AdminToolCore::FormShow(AdminControls& controls) const {
  controls.saveWindowSize = main_.SaveWindowSizeEnabled();
  controls.commandPort = FormatText("%i", static_cast<std::int32_t>(LastSettings.CommandPort));
  controls.statusPort = FormatText("%i", static_cast<std::int32_t>(LastSettings.StatusPort));
  controls.statusPeriod = FormatText("%i", static_cast<std::int32_t>(LastSettings.StatusPeriodMs));
  controls.statusAddress = std::string(FixedText(LastSettings.StatusAddress));
}

std::optional<AdminPanel> AdminToolCore::AdminTreeViewClick(std::string_view nodeText, AdminControls& controls) {
  files_.Clear();
  const std::string text(nodeText);
  for (const AdminNode& node : kAdminNodes) {
    if (::strcasecmp(text.c_str(), node.text) != 0) continue;
    if (node.panel == P::FileSettings) files_.ListFolderFiles(AdminFolderPath(node.folder), node.pattern);
    if (node.panel == P::CsvFields) LoadSettingsToControls(controls);
    return node.panel;
  }
  return std::nullopt;
}

void AdminToolCore::csvFieldsApplyBtnClick(const AdminControls& controls) {
  LastSettings.CsvFieldMask = BoxedBits(kCsvFieldBoxes, controls.csvFields);
  LastSettings.MapCsvFieldMask = BoxedBits(kMapCsvFieldBoxes, controls.mapCsvFields);
  LastSettings.CsvAtAscbRate = controls.csvAtAscbRate ? 1 : 0;
}

bool AdminToolCore::AdminViewApplyBtnClick(const AdminControls& controls) { return ApplySettings(controls, false); }

bool AdminToolCore::AdminToolCloseBtnClick(const AdminControls& controls) { return ApplySettings(controls, true); }

bool AdminToolCore::ApplySettings(const AdminControls& controls, bool withCsvFields) {
  const AdminFieldCheck check = CheckAdminFields(controls);
  if (!check.fields) {
    ShowError(check.error, kCaption);
    return false;
  }
  std::optional<AppliedChanges> changes;
  {
    MutexLock lock("MappedParametersMutex", 1000ms);
    if (lock) {
      if (withCsvFields) csvFieldsApplyBtnClick(controls);
      changes = StoreSettings(controls, *check.fields);
    }
  }
  if (!changes) {
    ShowError("The settings were not applied: the channel display kept its lock for more than a second. Click "
              "Apply again.",
              kCaption);
    return false;
  }
  // After the release: the restarts wait for the old threads, which the display refresh and the decoder
  // must not wait for.
  if (changes->gridBuilt) main_.ShowChannelGrid();
  if (changes->commandPort) main_.RestartCommandPortThread();
  if (changes->statusSender) main_.RestartStatusSendThread();
  main_.SetChannelGridColumnWidths();
  SaveLastSettings();
  return true;
}

AdminToolCore::AppliedChanges AdminToolCore::StoreSettings(const AdminControls& controls,
                                                           const AdminTypedFields& typed) {
  AppliedChanges changes;
  const std::uint32_t flags = BoxedBits(kDisplayColumnBoxes, controls.displayColumns);
  LastSettings.DisplayColumnFlags = flags;
  LastSettings.NameDisplayFormat = ChosenItem(controls.nameDisplayFormat, kNameFormatRadio, LastSettings.NameDisplayFormat);
  LastSettings.StatusDisplayFormat =
      ChosenItem(controls.statusDisplayFormat, kStatusFormatRadio, LastSettings.StatusDisplayFormat);
  LastSettings.IntegerDisplayFormat =
      ChosenItem(controls.integerDisplayFormat, kIntegerFormatRadio, LastSettings.IntegerDisplayFormat);
  UpdateGridColumnNumbers();
  if (LastSettings.NameDisplayFormat != nameMode_ || LastSettings.GridColumnCount != columnCount_ ||
      (flags & kShownColumnBits) != columnFlags_) {
    nameMode_ = LastSettings.NameDisplayFormat;
    columnCount_ = LastSettings.GridColumnCount;
    columnFlags_ = flags & kShownColumnBits;
    BuildChannelGrid();
    changes.gridBuilt = true;
  }
  changes.commandPort = typed.commandPort != LastSettings.CommandPort;
  if (changes.commandPort) LastSettings.CommandPort = typed.commandPort;
  changes.statusSender = typed.statusPort != LastSettings.StatusPort ||
                         typed.statusPeriodMs != LastSettings.StatusPeriodMs ||
                         typed.statusAddress != FixedText(LastSettings.StatusAddress);
  if (changes.statusSender) {
    LastSettings.StatusPort = typed.statusPort;
    LastSettings.StatusPeriodMs = typed.statusPeriodMs;
    SetFixedText(LastSettings.StatusAddress, typed.statusAddress);
  }
  return changes;
}

void AdminToolCore::MiscBoxClick(std::uint32_t bit, bool checked) {
  if (checked) {
    LastSettings.MiscFlags |= bit;
  } else {
    LastSettings.MiscFlags &= ~bit;
  }
}

bool AdminToolCore::MapChannelToRowNumCheckBoxClick(bool checked) {
  bool built = false;
  {
    WaitCursor hourglass;
    MutexLock lock("MappedParametersMutex", 5000ms);
    if (lock) {
      MiscBoxClick(kMiscInsertBlankRows, checked);
      BuildChannelGrid();
      built = true;
    }
  }
  if (!built) {
    ShowError("The channel grid is busy; the blank rows setting stays as it was. Try again.", kCaption);
    return false;
  }
  main_.ShowChannelGrid();
  return true;
}

}  // namespace cvx
