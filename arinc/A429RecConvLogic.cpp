#include "arinc/A429RecConvLogic.h"

#include <charconv>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/FolderTree.h"
#include "engine/TextUtil.h"
#include "engine/TypedNumber.h"
#include "engine/ascbd/AscbdFormat.h"

namespace cvx {

namespace {

constexpr const char* kKey = "A429Rec";
constexpr const char* kCaption = "Corvexanth";
constexpr std::uint64_t kBytesPerMb = 1048576;
// Records converted between two turns of the event loop: a few milliseconds of work.
constexpr std::size_t kRecordsPerStep = 100000;

// The size edit in MB: a whole number above 0.
std::optional<std::uint64_t> SegmentLimit(const std::string& text) {
  const auto megabytes = TypedInteger(text);
  if (!megabytes || *megabytes <= 0) return std::nullopt;
  return static_cast<std::uint64_t>(*megabytes) * kBytesPerMb;
}

// An equipment-ID edit: hexadecimal digits, "0x" before them allowed, blanks around them.
std::optional<std::uint32_t> EquipmentId(const std::string& text) {
  std::string_view digits = text;
  while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
  while (!digits.empty() && digits.back() == ' ') digits.remove_suffix(1);
  if (digits.starts_with("0x") || digits.starts_with("0X")) digits.remove_prefix(2);
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

void ShowStartError(Dialogs& dialogs, const std::string& text) {
  dialogs.MessageBox(text, kCaption, DialogButtons::Ok, DialogIcon::Error);
}

std::vector<int> ConvertedChannels(int channel) {
  if (channel >= 0 && channel < kA429AllChannels) return {channel};
  return {0, 1, 2, 3};
}

const char* DefinitionsLoadError(A429DefinitionsLoad result) {
  switch (result) {
    case A429DefinitionsLoad::Loaded: return nullptr;
    // The connection failing is left without a box by the old window; the same text as a missing file
    // tells the operator why Start did nothing.
    case A429DefinitionsLoad::CannotOpen: return "Cannot open Definitions File.";
    case A429DefinitionsLoad::QueryFailed: return "Error opening configuration file query.";
    case A429DefinitionsLoad::StartAfterStop: return "Start bit is greater than End bit.";
  }
  return nullptr;
}

// Loads each converted channel's definitions; false when a check failed (its box shown).
bool LoadChannelDefinitions(const A429RecConvControls& controls, Dialogs& dialogs, A429ConversionSetup& setup,
                            std::array<A429ChannelDefinitions, 4>& definitions) {
  if (!FileExistsOrLocked(controls.configFile)) {
    ShowStartError(dialogs, "Cannot open Definitions File.");
    return false;
  }
  for (const int channel : ConvertedChannels(controls.channel)) {
    const std::string& text = controls.equipIds[static_cast<std::size_t>(channel)];
    if (text.empty()) {
      ShowStartError(dialogs, "An equipment ID for the selected channel(s) must be specified when using a "
                              "Definitions File.");
      return false;
    }
    const auto id = EquipmentId(text);
    if (!id) {
      ShowStartError(dialogs, "Invalid equipment ID field for channel " + std::to_string(channel) + ".");
      return false;
    }
    setup.equipmentIds[static_cast<std::size_t>(channel)] = *id;
    if (const char* error = DefinitionsLoadError(
            LoadDefinitions(controls.configFile, *id, definitions[static_cast<std::size_t>(channel)]))) {
      ShowStartError(dialogs, error);
      return false;
    }
  }
  return true;
}

// The files the conversion reads, its segments and its definitions workbook, are never written over.
bool IsConversionInput(const std::string& output, const std::vector<RecordingSegment>& segments,
                       const std::string& definitions) {
  std::error_code error;
  if (!definitions.empty() && std::filesystem::equivalent(output, definitions, error)) return true;
  for (const RecordingSegment& segment : segments) {
    if (std::filesystem::equivalent(output, segment.path, error)) return true;
  }
  return false;
}

std::optional<std::string> StoredText(RegistryStore& store, const char* name) {
  auto text = store.ReadString(kKey, name);
  if (text && text->empty()) return std::nullopt;
  return text;
}

void LoadIndex(RegistryStore& store, const char* name, int last, int& index) {
  const std::uint32_t value = store.ReadUint(kKey, name, static_cast<std::uint32_t>(index));
  if (value <= static_cast<std::uint32_t>(last)) index = static_cast<int>(value);
}

void LoadFlag(RegistryStore& store, const char* name, bool& flag) {
  if (const auto text = store.ReadString(kKey, name); text == "1" || text == "0") flag = *text == "1";
}

}  // namespace

std::array<bool, 4> EquipIdEditsEnabled(int channel) {
  std::array<bool, 4> enabled{};
  for (const int converted : ConvertedChannels(channel)) enabled[static_cast<std::size_t>(converted)] = true;
  return enabled;
}

void PromptCheckBoxClick(A429RecConvControls& controls) {
  if (controls.prompt) controls.addAll = false;
}

void AddCheckBoxClick(A429RecConvControls& controls) {
  if (controls.addAll) controls.prompt = false;
}

void LoadA429RecConvSettings(RegistryStore& store, A429RecConvControls& controls) {
  if (auto text = store.ReadString(kKey, "InputFile")) controls.inputFile = *text;
  if (auto text = store.ReadString(kKey, "OutputFile")) controls.outputFile = *text;
  if (auto text = store.ReadString(kKey, "ConfigFile")) controls.configFile = *text;
  for (std::size_t channel = 0; channel < 4; ++channel) {
    const std::string name = "Ch" + std::to_string(channel) + "EquipId";
    if (auto text = StoredText(store, name.c_str())) controls.equipIds[channel] = *text;
  }
  if (auto text = StoredText(store, "MaxSegSize")) controls.maxSegSize = *text;
  LoadFlag(store, "PromptCheckBox", controls.prompt);
  LoadFlag(store, "AddCheckBox", controls.addAll);
  LoadIndex(store, "Channel", kA429AllChannels, controls.channel);
  LoadIndex(store, "MaxSizeSelect", kA429SizeInMb, controls.maxSizeSelect);
}

void SaveA429RecConvSettings(RegistryStore& store, const A429RecConvControls& controls) {
  store.WriteString(kKey, "InputFile", controls.inputFile);
  store.WriteString(kKey, "OutputFile", controls.outputFile);
  store.WriteString(kKey, "ConfigFile", controls.configFile);
  for (std::size_t channel = 0; channel < 4; ++channel) {
    store.WriteString(kKey, "Ch" + std::to_string(channel) + "EquipId", controls.equipIds[channel]);
  }
  store.WriteString(kKey, "MaxSegSize", controls.maxSegSize);
  store.WriteString(kKey, "PromptCheckBox", controls.prompt ? "1" : "0");
  store.WriteString(kKey, "AddCheckBox", controls.addAll ? "1" : "0");
  store.WriteString(kKey, "Channel", std::to_string(controls.channel));
  store.WriteString(kKey, "MaxSizeSelect", std::to_string(controls.maxSizeSelect));
}

FileDialogRequest ConfigBrowseRequest() {
  FileDialogRequest request;
  request.filter = "Excel Files|*.xls;*.xlsx|All Files|*";
  return request;
}

FileDialogRequest InputBrowseRequest() {
  FileDialogRequest request;
  request.filter = "Recording Files|*.01|All Files|*";
  request.initialFolder = Paths.recordingsFolder;
  return request;
}

FileDialogRequest OutputBrowseRequest() {
  FileDialogRequest request;
  request.filter = "CSV Files|*.csv|All Files|*";
  request.defaultExtension = "csv";
  request.initialFolder = Paths.outputFolder;
  return request;
}

A429ConversionRun::A429ConversionRun(Dialogs& dialogs, const A429ConversionSetup& setup,
                                     std::unique_ptr<std::array<A429ChannelDefinitions, 4>> definitions)
    : dialogs_(dialogs), setup_(setup), definitions_(std::move(definitions)) {
  setup_.definitions = definitions_.get();
}

void A429ConversionRun::Begin(std::vector<RecordingSegment> input) {
  converter_ = std::make_unique<A429RecordingConverter>(setup_, std::move(input), output_);
}

bool A429ConversionRun::Step() {
  switch (converter_->Run(kRecordsPerStep)) {
    case A429RecordingConverter::Step::Running: return true;
    case A429RecordingConverter::Step::Finished: return false;
    case A429RecordingConverter::Step::Question: break;
  }
  const DialogResult answer =
      dialogs_.MessageBox(converter_->QuestionText(), kCaption, DialogButtons::YesNoCancel, DialogIcon::Warning);
  converter_->Answer(answer == DialogResult::Yes, answer == DialogResult::Cancel);
  return Outcome() == A429ConversionOutcome::Running;
}

void A429ConversionRun::Report() {
  const A429ConversionOutcome outcome = Outcome();
  const char* error = outcome == A429ConversionOutcome::ReadError           ? "Error reading input file."
                      : outcome == A429ConversionOutcome::WriteError        ? "Error writing output file."
                      : outcome == A429ConversionOutcome::NextSegmentFailed ? "Cannot open next segment."
                                                                            : nullptr;
  if (error != nullptr) ShowStartError(dialogs_, error);
  dialogs_.MessageBox(outcome == A429ConversionOutcome::Complete ? "Conversion Complete." : "Conversion stopped.",
                      kCaption, DialogButtons::Ok, DialogIcon::Information);
}

std::unique_ptr<A429ConversionRun> StartA429Conversion(const A429RecConvControls& controls, RegistryStore& store,
                                                       Dialogs& dialogs) {
  SaveA429RecConvSettings(store, controls);
  A429ConversionSetup setup;
  if (controls.channel >= 0 && controls.channel < kA429AllChannels) setup.channel = controls.channel;
  setup.promptUnresolved = controls.prompt;
  setup.addAllUnresolved = controls.addAll;
  if (controls.maxSizeSelect == kA429SizeInMb) {
    setup.segmentLimit = SegmentLimit(controls.maxSegSize);
    if (!setup.segmentLimit) {
      ShowStartError(dialogs, "Invalid size specified.");
      return nullptr;
    }
  }
  std::unique_ptr<std::array<A429ChannelDefinitions, 4>> definitions;
  if (!controls.configFile.empty()) {
    definitions = std::make_unique<std::array<A429ChannelDefinitions, 4>>();
    if (!LoadChannelDefinitions(controls, dialogs, setup, *definitions)) return nullptr;
  }
  if (PathSegmentNumber(controls.inputFile) < 0) {
    ShowStartError(dialogs, "Invalid input file name.");
    return nullptr;
  }
  std::vector<RecordingSegment> segments = FindRecordingSegments(controls.inputFile);
  if (segments.empty()) {
    ShowStartError(dialogs, "Cannot open input file.");
    return nullptr;
  }
  if (IsConversionInput(controls.outputFile, segments, controls.configFile)) {
    ShowStartError(dialogs, "Output file must differ from the input file.");
    return nullptr;
  }
  bool append = false;
  if (FileExistsOrLocked(controls.outputFile)) {
    const DialogResult answer = dialogs.MessageBox("File exists. Overwrite (Yes) or Append (No)?", kCaption,
                                                   DialogButtons::YesNoCancel, DialogIcon::Question);
    if (answer == DialogResult::Cancel) return nullptr;
    append = answer == DialogResult::No;
  }
  auto run = std::make_unique<A429ConversionRun>(dialogs, setup, std::move(definitions));
  if (!run->OpenOutput(controls.outputFile, append)) {
    ShowStartError(dialogs, "Cannot open output file.");
    return nullptr;
  }
  run->Begin(std::move(segments));
  return run;
}

}  // namespace cvx
