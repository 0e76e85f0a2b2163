/*
 * Checks the conversion between parameter values and their text in both directions.
 * format_value_text brings a value into range and writes it with its unit, and parse_value_text
 * reads typed text or returns an empty optional. The last test joins the two over all parameters.
 */
#include "nattle/model/param_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace nattle {
namespace {

namespace id = fx::mixbus;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The unit is picked before rounding: 999.999 stays in Hz and rounds to "1000.00 Hz". Values out
// of range are clamped, so a threshold of -60 shows as -48, while NaN shows as -18. Negative zero
// loses its sign.
TEST(ValueText, WritesEachUnitInItsLayout) {
  struct Case {
    unsigned id;
    float plain;
    const char* text;
  } cases[] = {
      {id::kPresenceFrequency, 2800, "2.800 kHz"},
      {id::kPresenceFrequency, 999.999f, "1000.00 Hz"},
      {id::kBassFrequency, 95, "95.00 Hz"},
      {id::kRatio, 2, "2.00:1"},
      {id::kAmount, 100, "100.0%"},
      {id::kTransients, -35.5f, "-35.5%"},
      {id::kBypass, 0.4f, "Off"},
      {id::kBypass, 0.6f, "On"},
      {id::kThreshold, -60, "-48.00 dB"},
      {id::kThreshold, kNaN, "-18.00 dB"},
      {id::kAttack, 25, "25.00 ms"},
      {id::kInput, -0.0f, "0.00 dB"},
      {id::kBlend, 50, "50.0%"},
      {id::kSidechainLowCut, 1000, "350.00 Hz"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(format_value_text(c.id, c.plain), c.text)
        << id::param_info(c.id).name << " " << c.plain;
  EXPECT_EQ(unit_text(id::kRatio), ":1");
  EXPECT_EQ(unit_text(id::kToneEnabled), "");
  EXPECT_EQ(unit_text(id::kBlend), "%");
}

// A decimal comma, any letter case and the Unicode minus are accepted, and numbers out of range
// are clamped (200 % gives 150). The literal with the minus is split because a hex escape would
// otherwise swallow the digits 12.
TEST(ValueText, ReadsTypedValuesOrRefusesThem) {
  struct Case {
    unsigned id;
    const char* typed;
    std::optional<float> plain;
  } cases[] = {
      {id::kPresenceFrequency, " 2,8 kHz ", 2800},
      {id::kPresenceFrequency, "3000 HZ", 3000},
      {id::kThreshold,
       "\xE2\x88\x92"
       "12 dB",
       -12},
      {id::kThreshold, "-60", -48},
      {id::kRatio, "4:1", 4},
      {id::kAmount, "200 %", 150},
      {id::kAttack, ".5ms", 0.5f},
      {id::kInput, "+1.5e0", 1.5f},
      {id::kInput, "3 khz", std::nullopt},
      {id::kInput, "inf", std::nullopt},
      {id::kInput, "nan", std::nullopt},
      {id::kInput, "1e40", std::nullopt},
      {id::kInput, "", std::nullopt},
      {id::kInput, "-", std::nullopt},
      {id::kInput, "1e", std::nullopt},
      {id::kInput, "0x10", std::nullopt},
      {id::kInput, "1 2", std::nullopt},
      {id::kBypass, "ON", 1},
      {id::kBypass, " off ", 0},
      {id::kBypass, "1", 1},
      {id::kBypass, "yes", std::nullopt},
      {id::kBypass, "0.7", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<float> got = parse_value_text(c.id, c.typed);
    // Must stop the test on a mismatch, because the expected value is dereferenced next.
    ASSERT_EQ(got.has_value(), c.plain.has_value()) << "'" << c.typed << "'";
    if (got) {
      EXPECT_FLOAT_EQ(*got, *c.plain) << "'" << c.typed << "'";
    }
  }
}

// What the host shows must read back as what it shows.
TEST(ValueText, EveryParametersTextReadsBackWithinItsRounding) {
  for (unsigned param = 0; param < id::kParamCount; ++param) {
    const auto info = id::param_info(param);
    for (float x : {0.0f, 0.37f, 1.0f}) {
      const float plain = info.from_normalized(x);
      const std::optional<float> back = parse_value_text(param, format_value_text(param, plain));
      ASSERT_TRUE(back) << info.name << " " << format_value_text(param, plain);
      // One decimal place can be off by 0.05. From 1000 up the text is in kHz with three decimals,
      // a step of 1 Hz that can be off by 0.5, hence the tenfold tolerance.
      EXPECT_NEAR(*back, plain, 0.051f * (plain >= 1000 ? 10.0f : 1.0f)) << info.name;
    }
  }
}

}  // namespace
}  // namespace nattle
