#include "rxsetup/RecordingControlLogic.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "tests/rxsetup/AdapterFixture.h"

namespace cvx::testing {
namespace {

using namespace std::chrono_literals;

constexpr int kAdapter = 17;

// What one step of a list armed, and the pause after it.
struct ArmedStep {
  std::vector<ArmedCommand> armed;
  std::chrono::milliseconds waitAfter;
  bool operator==(const ArmedStep&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ArmedStep& step) {
  out << "[";
  for (const ArmedCommand& c : step.armed) out << c;
  return out << " then " << step.waitAfter.count() << " ms]";
}

std::vector<ArmedStep> RunSteps(CommandSteps steps) {
  std::vector<ArmedStep> run;
  CommandSequence sequence;
  if (!sequence.Begin(std::move(steps))) return run;
  while (const std::optional<std::chrono::milliseconds> wait = sequence.RunNext()) run.push_back({TakeArmedCommands(), *wait});
  EXPECT_FALSE(sequence.Running());
  return run;
}

ArmedStep Step(std::uint32_t code, std::array<std::uint32_t, 3> words, std::chrono::milliseconds wait = 100ms) {
  return {{{kAdapter, code, words}}, wait};
}

class RecordingControlLogicTest : public AdapterFixture {
 protected:
  RecordingControlLogicTest() { AdapterLink.SelectedAdapterId = kAdapter; }
};

TEST_F(RecordingControlLogicTest, ASingleStreamStartArmsItsStreamsCommandsOneAtATime) {
  MakeLive(kAdapter, StatusOfLevel(5));
  SingleStreamChoices a429;
  a429.item = SingleStreamItem::A429;
  a429.channel = 2;
  a429.speed = A429Speed::High;
  a429.allLabels = true;
  EXPECT_EQ(RunSteps(SingleStreamStart(a429)), (std::vector<ArmedStep>{Step(9, {2, 7, 0}), Step(15, {1, 2, 0})}));

  a429.allLabels = false;
  a429.speed = A429Speed::Low;
  a429.label = "377";
  EXPECT_EQ(RunSteps(SingleStreamStart(a429)), (std::vector<ArmedStep>{Step(9, {2, 11, 0}), Step(15, {1, 2, 377})}));
  a429.speed = A429Speed::Keep;
  a429.label = "010";
  EXPECT_EQ(RunSteps(SingleStreamStart(a429)), (std::vector<ArmedStep>{Step(9, {2, 1, 0}), Step(15, {1, 2, 10})}));

  SingleStreamChoices other;
  other.item = SingleStreamItem::AscbRaw;
  EXPECT_EQ(RunSteps(SingleStreamStart(other)), (std::vector<ArmedStep>{Step(16, {1, 1, 0})}));
  other.item = SingleStreamItem::AscbDecoded;
  EXPECT_EQ(RunSteps(SingleStreamStart(other)), (std::vector<ArmedStep>{Step(16, {1, 2, 0})}));
  other.item = SingleStreamItem::A717;
  EXPECT_EQ(RunSteps(SingleStreamStart(other)), (std::vector<ArmedStep>{Step(20, {1, 0, 0})})) << "level 5 records it";
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(RecordingControlLogicTest, ASingleStreamStartTheAdapterCannotDoShowsWhyAndArmsNothing) {
  const struct {
    AdapterStatusRecord status;
    SingleStreamItem item;
    const char* text;  // nullptr: it is armed
  } cases[] = {
      {[] { auto s = StatusOfLevel(12, 0xFF); s.ModeFlags = 0x08; return s; }(), SingleStreamItem::AscbDecoded,
       "Decoded recording is not available for ASCB-C."},
      {StatusOfLevel(6, 0xF7), SingleStreamItem::A717,
       "ARINC-717 recording not available for connected Kestrel-10. Please contact NVB."},
      {StatusOfLevel(6, 0x08), SingleStreamItem::A717, nullptr},
      {[] { auto s = StatusOfLevel(12); s.ModeFlags = 0x08; return s; }(), SingleStreamItem::AscbRaw, nullptr},
  };
  for (const auto& c : cases) {
    AdapterLink.Reset();
    AdapterLink.SelectedAdapterId = kAdapter;
    MakeLive(kAdapter, c.status);
    SingleStreamChoices choices;
    choices.item = c.item;
    const std::size_t boxes = dialogs_.Messages().size();
    const std::vector<ArmedStep> run = RunSteps(SingleStreamStart(choices));
    EXPECT_EQ(run.empty(), c.text != nullptr) << static_cast<int>(c.item);
    if (c.text) {
      ASSERT_EQ(dialogs_.Messages().size(), boxes + 1);
      EXPECT_EQ(dialogs_.Messages().back().text, c.text);
      EXPECT_EQ(dialogs_.Messages().back().icon, DialogIcon::Error);
    }
  }
  EXPECT_TRUE(TakeArmedCommands().empty());
}

TEST_F(RecordingControlLogicTest, ALabelThatIsNotOneToThreeOctalDigitsStopsTheStartButOnlyTheA429Stop) {
  MakeLive(kAdapter, StatusOfLevel(5));
  for (const char* label : {"8", "abc", "1234", "", "-1", " 12", "0x1"}) {
    SingleStreamChoices choices;
    choices.item = SingleStreamItem::A429;
    choices.label = label;
    EXPECT_TRUE(RunSteps(SingleStreamStart(choices)).empty()) << label << ": nothing armed, not even the channel";
    EXPECT_EQ(BoxTexts().back(), "'" + std::string(label) + "' is not a valid integer value.");
    EXPECT_EQ(RunSteps(SingleStreamStop(choices)), (std::vector<ArmedStep>{Step(20, {2, 0, 0}), Step(16, {2, 0, 0})}))
        << label;
    EXPECT_EQ(BoxTexts().back(), "'" + std::string(label) + "' is not a valid integer value.");
  }
  EXPECT_EQ(A429LabelNumber("000"), 0u);
  EXPECT_EQ(A429LabelNumber("7"), 7u);
}

TEST_F(RecordingControlLogicTest, ASingleStreamStopStopsEveryStreamInOrderAHundredMillisecondsApart) {
  MakeLive(kAdapter, StatusOfLevel(5));
  SingleStreamChoices choices;
  choices.channel = 3;
  choices.label = "203";
  // The sender would send 15, 16, 20 armed together: only the pauses keep 15, 20, 16.
  EXPECT_EQ(RunSteps(SingleStreamStop(choices)),
            (std::vector<ArmedStep>{Step(15, {2, 3, 203}), Step(20, {2, 0, 0}), Step(16, {2, 0, 0})}));
  choices.allLabels = true;
  choices.label = "junk";
  EXPECT_EQ(RunSteps(SingleStreamStop(choices)).front(), Step(15, {2, 3, 0}));
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(RecordingControlLogicTest, TheMultiStreamStartSendsOneMaskToAnAdapterThatCanRecordSeveralStreams) {
  MakeLive(kAdapter, StatusOfLevel(6, 0x20));
  const struct {
    bool ascb, a429, a717, decoded;
    std::uint32_t mask;
  } cases[] = {{true, false, true, true, 0xA}, {true, false, false, false, 0x1}, {true, true, true, false, 0xD},
               {false, true, false, true, 0x4}};
  for (const auto& c : cases) {
    const MultiStreamChoices choices{c.ascb, c.a429, c.a717, c.decoded};
    EXPECT_EQ(MultiStreamMask(choices), c.mask);
    EXPECT_EQ(RunSteps(MultiStreamStart(choices)), (std::vector<ArmedStep>{Step(21, {1, c.mask, 0}, 0ms)})) << c.mask;
  }
  EXPECT_EQ(RunSteps(MultiStreamStop()), (std::vector<ArmedStep>{Step(21, {2, 0, 0}, 0ms)}));

  EXPECT_TRUE(RunSteps(MultiStreamStart({false, false, false, false})).empty());
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Nothing selected to record."}));
}

TEST_F(RecordingControlLogicTest, TheMultiStreamWindowOnAnOlderAdapterRefusesToStartAndStopsStreamByStream) {
  MakeLive(kAdapter, StatusOfLevel(5, 0x20));  // the capability byte counts only from level 6
  EXPECT_TRUE(RunSteps(MultiStreamStart({})).empty());
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(BoxTexts()[0].rfind("The Kestrel-10 currently selected does not support multi-stream recording. ", 0), 0u);
  EXPECT_EQ(RunSteps(MultiStreamStop()),
            (std::vector<ArmedStep>{Step(15, {2, 0, 0}), Step(20, {2, 0, 0}), Step(16, {2, 0, 0})}));
}

TEST_F(RecordingControlLogicTest, EveryStartAndStopRefusesNoAdapterAndAGoneOne) {
  const std::function<CommandSteps()> starts[] = {[] { return SingleStreamStart({}); },
                                                  [] { return MultiStreamStart({}); }};
  const std::function<CommandSteps()> stops[] = {[] { return SingleStreamStop({}); }, [] { return MultiStreamStop(); }};
  MakeLive(kAdapter, StatusOfLevel(12, 0xFF));
  AdapterLink.SelectedAdapterId = 0;
  for (const auto& run : {starts[0], starts[1], stops[0], stops[1]}) EXPECT_TRUE(run().empty());
  EXPECT_EQ(BoxTexts(), std::vector<std::string>(4, "No Kestrel-10s connected."));

  AdapterLink.SelectedAdapterId = kAdapter;
  LetEveryAdapterGo();
  for (const auto& start : starts) EXPECT_TRUE(start().empty());
  for (const auto& stop : stops) EXPECT_TRUE(stop().empty());
  const std::vector<std::string> texts = BoxTexts();
  EXPECT_EQ(std::vector<std::string>(texts.begin() + 4, texts.end()),
            (std::vector<std::string>{"Selected Kestrel-10 no longer active.", "Selected Kestrel-10 no longer active.",
                                      "Selected Kestrel-10 no longer connected.",
                                      "Selected Kestrel-10 no longer connected."}));
  EXPECT_TRUE(TakeArmedCommands().empty());
}

TEST_F(RecordingControlLogicTest, ClearArmsExceedClearWithoutAPresenceCheckButNeverForNoAdapter) {
  MakeLive(kAdapter, StatusOfLevel(10));
  LetEveryAdapterGo();
  ExceedClearClick();
  EXPECT_EQ(TakeArmedCommands(), (std::vector<ArmedCommand>{{kAdapter, 22, {0, 0, 0}}}));
  AdapterLink.SelectedAdapterId = 0;
  ExceedClearClick();
  EXPECT_TRUE(TakeArmedCommands().empty());
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"No Kestrel-10s connected."}));
}

TEST_F(RecordingControlLogicTest, TheHelpBoxesAreInformation) {
  ShowRecordingHelp();
  ShowRecordTypeHelp();
  ASSERT_EQ(dialogs_.Messages().size(), 2u);
  for (const ShownMessage& box : dialogs_.Messages()) EXPECT_EQ(box.icon, DialogIcon::Information);
  EXPECT_NE(dialogs_.Messages()[0].text.find("(microSD or optional CompactFlash).  Which"), std::string::npos);
  EXPECT_NE(dialogs_.Messages()[0].text.find("recording.\n\nNote that"), std::string::npos);
  EXPECT_EQ(dialogs_.Messages()[1].text.rfind("Raw ASCB recording records the entire ASCB bus", 0), 0u);
}

TEST(SingleStreamControls, TheA429ControlsAreForTheA429ItemAndTheLabelForOneLabel) {
  SingleStreamChoices choices;
  EXPECT_FALSE(SingleStreamStates(choices).a429Controls);
  EXPECT_FALSE(SingleStreamStates(choices).labelEdit);
  choices.item = SingleStreamItem::A429;
  EXPECT_TRUE(SingleStreamStates(choices).a429Controls);
  EXPECT_TRUE(SingleStreamStates(choices).labelEdit);
  choices.allLabels = true;
  EXPECT_TRUE(SingleStreamStates(choices).a429Controls);
  EXPECT_FALSE(SingleStreamStates(choices).labelEdit);
}

TEST(CommandSequenceSteps, AListRunsOnceToItsLastPauseAndNoOtherListStartsMeanwhile) {
  std::vector<int> armed;
  CommandSequence sequence;
  EXPECT_FALSE(sequence.Begin({}));
  ASSERT_TRUE(sequence.Begin({{[&] { armed.push_back(1); }, 100ms}, {[&] { armed.push_back(2); }, 0ms}}));
  EXPECT_FALSE(sequence.Begin({{[&] { armed.push_back(3); }, 0ms}}));
  EXPECT_EQ(sequence.RunNext(), 100ms);
  EXPECT_EQ(sequence.RunNext(), 0ms);
  EXPECT_TRUE(sequence.Running()) << "until the last pause has passed";
  EXPECT_EQ(sequence.RunNext(), std::nullopt);
  EXPECT_FALSE(sequence.Running());
  EXPECT_EQ(sequence.RunNext(), std::nullopt);
  EXPECT_EQ(armed, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace cvx::testing
