/*
 * Pins the exact user-facing and debug texts of the conversion errors, and the numbering of their
 * kinds. ResampleWindowError is built from a ResampleError by implicit conversion, keeps its text
 * and number, and adds a cancelled state.
 */
#include "resample/resample_error.h"

#include <gtest/gtest.h>

#include "resample/window_render.h"

using resample::ResampleError;
using resample::ResampleWindowError;

TEST(ResampleError, DisplayAndDebugForms) {
  struct Case {
    ResampleError error;
    const char* text;
    const char* debug;
  };
  // 2 to the power of 70 does not fit in 64 bits, so both text forms must print the full 128-bit
  // byte count.
  const unsigned __int128 big = static_cast<unsigned __int128>(1) << 70;
  const Case cases[] = {
      {ResampleError::unsupported_sample_rate(0), "unsupported sample rate: 0",
       "UnsupportedSampleRate(0)"},
      {ResampleError::unsupported_channel_layout("mono or stereo only"),
       "unsupported channel layout: mono or stereo only",
       "UnsupportedChannelLayout(\"mono or stereo only\")"},
      {ResampleError::processing("output frame count overflow"),
       "resample failed: output frame count overflow",
       "Processing(\"output frame count overflow\")"},
      {ResampleError::allocation_failed("resampling window", big),
       "audio allocation failed for resampling window (1180591620717411303424 bytes requested)",
       "AllocationFailed { context: \"resampling window\", requested_bytes: "
       "1180591620717411303424 }"},
      {ResampleError::backend_unavailable("none"), "backend unavailable: none",
       "BackendUnavailable(\"none\")"},
  };
  // The array index doubles as the expected kind value, so the cases must stay in the order of the
  // enumerators.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(static_cast<std::size_t>(cases[i].error.kind), i);
    EXPECT_EQ(resample::error_text(cases[i].error), cases[i].text);
    EXPECT_EQ(resample::debug_string(cases[i].error), cases[i].debug);
  }
}

TEST(ResampleWindowError, WrapsTextAndFollowsTheFiveVariants) {
  const ResampleWindowError wrapped = ResampleError::processing("input window overflow");
  EXPECT_EQ(resample::error_text(wrapped), "resample failed: input window overflow");
  EXPECT_EQ(wrapped.discriminant(), 2u);
  const auto cancelled = ResampleWindowError::cancelled();
  EXPECT_EQ(resample::error_text(cancelled), "sample rate conversion cancelled");
  // The wrapped kinds occupy 0 to 4, so cancelled takes the next number.
  EXPECT_EQ(cancelled.discriminant(), 5u);
}
