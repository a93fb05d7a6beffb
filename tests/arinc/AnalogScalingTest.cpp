// The analog inputs' numbers and texts: counts in volts, the scaling held within its limits, the edits
// read with their defaults, and the windows' texts.
#include "arinc/AnalogScaling.h"

#include <gtest/gtest.h>

namespace cvx {
namespace {

TEST(AnalogScaling, CountsBecomeVoltsByTheAdaptersConstant) {
  const struct {
    std::uint16_t count;
    double volts;
    const char* text;
  } cases[] = {{0, -10.0, "-10.000 "}, {32768, 0.00013824, " 0.000 "}, {65535, 9.9999713, "10.000 "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    EXPECT_NEAR(AnalogCountToVolts(c.count), c.volts, 1e-9);
    EXPECT_EQ(AnalogValueText(AnalogCountToVolts(c.count)), c.text);
  }
}

TEST(AnalogScaling, ScaledValuesAreHeldAtTheMaximumThenTheMinimum) {
  const struct {
    const char* name;
    double volts;
    AnalogScaling scaling;
    double value;
  } cases[] = {
      {"6 V x 2 + 1 held at 10", 6.0, {2.0, -10.0, 10.0, 1.0}, 10.0},
      {"-6 V x 2 + 1 held at -10", -6.0, {2.0, -10.0, 10.0, 1.0}, -10.0},
      {"inside the limits", 2.0, {2.0, -10.0, 10.0, 1.0}, 5.0},
      {"the defaults leave volts as they are", -3.25, {}, -3.25},
      {"limits the wrong way round give the minimum", 0.0, {1.0, 5.0, -5.0, 0.0}, 5.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(ScaleAnalogVolts(c.volts, c.scaling), c.value);
  }
  EXPECT_EQ(AnalogValueText(ScaleAnalogVolts(6.0, {2.0, -10.0, 10.0, 1.0})), "10.000 ");
}

TEST(AnalogScaling, EmptyEditsTakeTheirDefaultsAndNonNumbersAreRefused) {
  const AnalogScalingResult empty = ParseAnalogScaling({"", "", "", ""});
  ASSERT_TRUE(empty.scaling);
  EXPECT_EQ(empty.scaling->scale, 1.0);
  EXPECT_EQ(empty.scaling->minimum, -10.0);
  EXPECT_EQ(empty.scaling->maximum, 10.0);
  EXPECT_EQ(empty.scaling->offset, 0.0);

  const AnalogScalingResult typed = ParseAnalogScaling({" 2.5 ", "-1e1", "+10.0", "0.25"});
  ASSERT_TRUE(typed.scaling);
  EXPECT_EQ(typed.scaling->scale, 2.5);
  EXPECT_EQ(typed.scaling->minimum, -10.0);
  EXPECT_EQ(typed.scaling->maximum, 10.0);
  EXPECT_EQ(typed.scaling->offset, 0.25);

  // A NaN limit would let every value through; an infinity scale would show only the limits.
  for (const char* bad : {"abc", "2,5", "nan", "inf", "-inf", "1e400", "0x1F"}) {
    SCOPED_TRACE(bad);
    const AnalogScalingResult result = ParseAnalogScaling({"1.0", "-10.0", bad, "0.0"});
    EXPECT_FALSE(result.scaling);
    EXPECT_EQ(result.error, std::string("'") + bad + "' is not a valid floating point value");
  }
}

TEST(AnalogScaling, TextsOfTheWindows) {
  EXPECT_EQ(AnalogResolutionText(kAnalogResolution), " 0.000305");
}

}  // namespace
}  // namespace cvx
