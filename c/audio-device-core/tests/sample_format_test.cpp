/*
 * Checks the conversion of float samples to integer and floating device formats at their edge
 * values, and the value that stands for silence. The table goes through convert, which runs
 * sanitize_sample before the format's own conversion, so each expected value is the result of both
 * steps.
 */
#include "audio_device/sample_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace audio_device {
namespace {

// Returning long double gives every format the same function type, so one Case table can hold them
// all.
template <SampleFormat F>
long double convert(float v) {
  return static_cast<long double>(FormatTraits<F>::convert(sanitize_sample(v)));
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(SampleFormat, ConvertsEdgeValuesOfEveryFormat) {
  struct Case {
    const char* name;
    long double (*fn)(float);
    float in;
    long double out;
  };
  // NaN and both infinities become silence, not full scale: 128 in U8, 0 in I32. Fractions are cut
  // toward zero: -0.009 x 128 is -1.152 and gives -1. At +1.0 the scaled value would be one past
  // the signed maximum (128 in I8), so it stops at 127. The F64 case expects the float 0.1f
  // widened, which differs from the double 0.1.
  const Case cases[] = {
      {"f32 half", convert<SampleFormat::F32>, 0.5f, 0.5L},
      {"f32 over", convert<SampleFormat::F32>, 3.0f, 1.0L},
      {"f64 widened", convert<SampleFormat::F64>, 0.1f, static_cast<double>(0.1f)},
      {"i8 +1", convert<SampleFormat::I8>, 1.0f, 127},
      {"i8 -1", convert<SampleFormat::I8>, -1.0f, -128},
      {"i8 truncates", convert<SampleFormat::I8>, -0.009f, -1},
      {"u8 +1", convert<SampleFormat::U8>, 1.0f, 255},
      {"u8 -1", convert<SampleFormat::U8>, -1.0f, 0},
      {"u8 nan", convert<SampleFormat::U8>, kNaN, 128},
      {"u8 inf", convert<SampleFormat::U8>, kInf, 128},
      {"i16 +1", convert<SampleFormat::I16>, 1.0f, 32767},
      {"i16 -1", convert<SampleFormat::I16>, -1.0f, -32768},
      {"i16 tiny truncates", convert<SampleFormat::I16>, 0.00001f, 0},
      {"u16 0", convert<SampleFormat::U16>, 0.0f, 32768},
      {"u16 -1", convert<SampleFormat::U16>, -1.0f, 0},
      {"u16 +1", convert<SampleFormat::U16>, 1.0f, 65535},
      {"i32 +1 saturates", convert<SampleFormat::I32>, 1.0f, 2147483647},
      {"i32 -1", convert<SampleFormat::I32>, -1.0f, -2147483648.0L},
      {"i32 -inf", convert<SampleFormat::I32>, -kInf, 0},
      {"u32 0", convert<SampleFormat::U32>, 0.0f, 2147483648.0L},
      {"u32 +1", convert<SampleFormat::U32>, 1.0f, 4294967295.0L},
      {"i64 +1 saturates", convert<SampleFormat::I64>, 1.0f, 9223372036854775807.0L},
      {"i64 -1", convert<SampleFormat::I64>, -1.0f, -9223372036854775808.0L},
      {"u64 0", convert<SampleFormat::U64>, 0.0f, 9223372036854775808.0L},
      {"u64 -1", convert<SampleFormat::U64>, -1.0f, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.fn(c.in), c.out) << c.name;
}

// Unsigned formats rest at half their range, so a buffer filled with zero bytes is silent in I16
// but sits at the negative peak in U8.
TEST(SampleFormat, SilenceValues) {
  EXPECT_EQ(FormatTraits<SampleFormat::U8>::silence, 128);
  EXPECT_EQ(FormatTraits<SampleFormat::U16>::silence, 32768);
  EXPECT_EQ(FormatTraits<SampleFormat::U32>::silence, 2147483648u);
  EXPECT_EQ(FormatTraits<SampleFormat::U64>::silence, std::uint64_t{1} << 63);
  EXPECT_EQ(FormatTraits<SampleFormat::I16>::silence, 0);
}

}  // namespace
}  // namespace audio_device
