// What the ARINC-429 recording conversion window does, without its widgets: the state of its controls,
// its stored settings, its browse requests, the checks and boxes of Start, and the conversion it runs.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "arinc/A429CsvOutput.h"
#include "arinc/A429Definitions.h"
#include "arinc/A429RecordingConverter.h"
#include "platform/Dialogs.h"
#include "platform/RegistryStore.h"

namespace cvx {

// The A429ChanRadioGroup index of "All"; 0..3 are the channels.
inline constexpr int kA429AllChannels = 4;
// The MaxSegSizeRadioGroup indexes.
inline constexpr int kA429NoSizeLimit = 0;
inline constexpr int kA429SizeInMb = 1;

struct A429RecConvControls {
  int channel = kA429AllChannels;
  std::array<std::string, 4> equipIds = {"001", "001", "001", "001"};
  bool prompt = false;
  bool addAll = false;
  int maxSizeSelect = kA429SizeInMb;
  std::string maxSegSize = "20";
  std::string configFile;
  std::string inputFile;
  std::string outputFile;
};

// A429ChanRadioGroupClick: only the chosen channel's equipment-ID edit is enabled, all four for "All".
std::array<bool, 4> EquipIdEditsEnabled(int channel);
// Checking one of the two unresolved-label boxes clears the other.
void PromptCheckBoxClick(A429RecConvControls& controls);
void AddCheckBoxClick(A429RecConvControls& controls);

// The values under "A429Rec". Each stored value replaces the control's only when it is there and fits the
// control (texts not empty, indexes in range); booleans and indexes are kept as decimal text.
void LoadA429RecConvSettings(RegistryStore& store, A429RecConvControls& controls);
void SaveA429RecConvSettings(RegistryStore& store, const A429RecConvControls& controls);

// The file dialogs of the three browse buttons; RECORDINGS and OUTPUT are the folders of the tree.
FileDialogRequest ConfigBrowseRequest();
FileDialogRequest InputBrowseRequest();
FileDialogRequest OutputBrowseRequest();

// One conversion started by Start: its files, definitions and converter. Step() runs a bounded part of
// it and asks its questions through the dialogs service; once it returns false, Report() shows the end.
class A429ConversionRun {
 public:
  A429ConversionRun(Dialogs& dialogs, const A429ConversionSetup& setup,
                    std::unique_ptr<std::array<A429ChannelDefinitions, 4>> definitions);
  bool OpenOutput(const std::string& path, bool append) { return output_.Open(path, append); }
  void Begin(std::vector<RecordingSegment> input);

  // False once the conversion has ended.
  bool Step();
  void Cancel() { converter_->Cancel(); }
  int Progress() const { return converter_->Progress(); }
  A429ConversionOutcome Outcome() const { return converter_->Outcome(); }
  // The error of a conversion that stopped on one, then "Conversion Complete." or "Conversion stopped.".
  void Report();

 private:
  Dialogs& dialogs_;
  A429ConversionSetup setup_;
  std::unique_ptr<std::array<A429ChannelDefinitions, 4>> definitions_;
  A429CsvOutput output_;
  std::unique_ptr<A429RecordingConverter> converter_;
};

// StartButtonClick: the settings saved, then the checks in order, each failure shown with its box; the run
// when all passed, its output open.
std::unique_ptr<A429ConversionRun> StartA429Conversion(const A429RecConvControls& controls, RegistryStore& store,
                                                       Dialogs& dialogs);

}  // namespace cvx
