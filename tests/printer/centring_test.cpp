/*
 * Checks screens::CentredPosition, which takes a measured text width and a callback returning the
 * printable width, and gives a whole-number x position. The tables cover rounding, halving and
 * differences that do not fit 32 bits; the later tests cover floating-point flags and evaluation
 * order. Passing the printable width as a callback lets the tests count its calls, raise flags
 * inside it and record when it runs.
 */
#include "screens/centring.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "runtime/error.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct Case {
  float printable_width;
  float text_width;
  std::int32_t expected;
};

TEST(Centring, DifferenceIsRoundedToEvenThenHalvedTowardZero) {
  // D = W - TW: 801, 800.5, 801.5, -801, -802.5, and a few around them.
  const std::vector<Case> cases = {
      {1801, 1000, 400},
      {1800.5, 1000, 400},
      {1801.5, 1000, 401},
      {1000, 1801, -400},
      {1000, 1802.5, -401},
      {1000, 1000, 0},
      {1000.5, 1000, 0},
      {1001.5, 1000, 1},
      {1002.5, 1000, 1},
      {11500, 1296, 5102},
      {0, 16384, -8192},
      {2.5, 0, 1},
      {0, 2147483648.0F, -1073741824},  // D of exactly INT32_MIN still fits
  };
  for (const Case& c : cases) {
    int reads = 0;
    const std::int32_t x = screens::CentredPosition(c.text_width, [&] {
      ++reads;
      return c.printable_width;
    });
    EXPECT_EQ(x, c.expected) << "W " << c.printable_width << ", TW " << c.text_width;
    EXPECT_EQ(reads, 1);
  }
}

// A difference of +2147483648 is one past INT32_MAX and raises, while -2147483648 in the table
// above still fits.
TEST(Centring, InvalidWidthsRaiseTheFloatingPointError) {
  const std::vector<std::pair<float, float>> cases = {
      {kInf, 1000},       {1000, kInf}, {-kInf, 0},  {kInf, kInf},  // inf - inf is invalid
      {kNaN, 1000},       {1000, kNaN}, {3.0e9F, 0}, {0, 3.0e9F},   // D beyond 32 bits
      {2147483648.0F, 0},
  };
  for (const auto& [printable_width, text_width] : cases) {
    try {
      screens::CentredPosition(text_width, [w = printable_width] { return w; });
      ADD_FAILURE() << "no error for W " << printable_width << ", TW " << text_width;
    } catch (const rt::RuntimeError& error) {
      EXPECT_EQ(error.Number(), rt::err::kOverflow);
      EXPECT_NE(error.Description().find("Overflow"), std::string::npos) << error.Description();
    }
  }
}

TEST(Centring, OnlyFlagsRaisedFromReadingThePrintableWidthOnCount) {
  // A flag left over from before the text was measured does not count ...
  std::feraiseexcept(FE_OVERFLOW | FE_INVALID);
  EXPECT_EQ(screens::CentredPosition(1000, [] { return 1801.0F; }), 400);

  // ... but one raised while the printable width is read does.
  volatile double zero = 0;
  EXPECT_THROW(screens::CentredPosition(1000,
                                        [&] {
                                          // The volatile operands keep the division at run time,
                                          // so its flag goes up while the callback runs.
                                          volatile double quotient = 1.0 / zero;
                                          (void)quotient;
                                          return 1801.0F;
                                        }),
               rt::RuntimeError);
  // Floating-point flags belong to the thread and outlive the test, so they are cleared for
  // whatever runs next.
  std::feclearexcept(FE_ALL_EXCEPT);
}

TEST(Centring, TextWidthIsTakenBeforeThePrintableWidthIsRead) {
  std::vector<std::string> order;
  const auto measure = [&] {
    order.push_back("text width");
    return 1000.0F;
  };
  const std::int32_t x = screens::CentredPosition(measure(), [&] {
    order.push_back("printable width");
    return 1801.0F;
  });
  EXPECT_EQ(x, 400);
  EXPECT_EQ(order, (std::vector<std::string>{"text width", "printable width"}));
}

}  // namespace
