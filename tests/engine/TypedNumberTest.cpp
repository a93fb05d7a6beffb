// Numbers typed by the operator: what is taken, what is refused, and the refusal texts.

#include "engine/TypedNumber.h"

#include <gtest/gtest.h>

#include <optional>

namespace cvx {
namespace {

TEST(TypedNumber, FloatsAreDecimalTextsInTheCLocaleOnly) {
  const struct {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"2.5", 2.5}, {" -3e2 ", -300.0}, {"+.5", 0.5}, {"7", 7.0},
      {"", std::nullopt}, {"  ", std::nullopt}, {"2,5", std::nullopt}, {"inf", std::nullopt},
      {"nan", std::nullopt}, {"0x1F", std::nullopt}, {"1e999", std::nullopt}, {"3 4", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(TypedFloat(c.text), c.value) << "'" << c.text << "'";
}

TEST(TypedNumber, IntegersStayInsideThe32BitRange) {
  const struct {
    const char* text;
    std::optional<std::int32_t> value;
  } cases[] = {
      {" -7 ", -7}, {"+12", 12}, {"2147483647", 2147483647}, {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt}, {"1.0", std::nullopt}, {"", std::nullopt}, {"0x10", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(TypedInteger(c.text), c.value) << "'" << c.text << "'";
}

TEST(TypedNumber, RefusalsQuoteTheText) {
  EXPECT_EQ(NotAFloatMessage("abc"), "'abc' is not a valid floating point value");
  EXPECT_EQ(NotAnIntegerMessage("1.5"), "'1.5' is not a valid integer value");
}

}  // namespace
}  // namespace cvx
