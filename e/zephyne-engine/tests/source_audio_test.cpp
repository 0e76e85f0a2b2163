/*
 * Checks which WAV stems load_source_audio decodes and which it refuses, and that
 * convert_audio_file hands such a refusal on. The files are written to a temporary directory from
 * a channel count, a sample rate and a frame count. The first test compares the error text or the
 * properties of the decoded audio, and the second runs the whole job on a refused file.
 */
#include "zephyne/infra/source_audio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "testing/sparse_wav.h"
#include "testing/temp_dir.h"
#include "zephyne/service/capture_conversion.h"

namespace zephyne {
namespace {

struct StemFile {
  const char* what;
  std::uint16_t channels;
  std::uint32_t rate;
  std::uint64_t frames;
  const char* refusal;  // nullptr: decoded
};

// Hostile stems are refused by what their headers state, before a sample is
// decoded (the files are sparse: their data is a hole); at the limits a stem
// decodes.
TEST(SourceAudio, StemsAreDecodedOnlyWithinTheStemLimits) {
  constexpr std::uint64_t kHalfHourAt44k = 30 * 60 * 44100;
  // A refused case should break only the limit it names, or one checked earlier than the others it
  // breaks. The stem one second too long holds 79,424,100 frames of 4 bytes, about 318 MB, which
  // is below the byte limit. The 4 GiB case is (2^30 + 1) × 4 bytes plus a 44-byte header,
  // 4,294,967,344.
  const StemFile cases[] = {
      {"200 KB at 8 Hz", 1, 8, 100'000,
       "invalid input: decoded sample rate 8 Hz is outside 8000..=384000 Hz"},
      {"7999 Hz", 1, 7999, 7999,
       "invalid input: decoded sample rate 7999 Hz is outside 8000..=384000 Hz"},
      {"384001 Hz", 1, 384'001, 1000,
       "invalid input: decoded sample rate 384001 Hz is outside 8000..=384000 Hz"},
      {"a second over half an hour", 2, 44100, kHalfHourAt44k + 44100,
       "audio decoded duration frame count exceeds its limit (79424100 > 79380000)"},
      {"a header claiming 4 GiB", 2, 44100, (std::uint64_t{1} << 30) + 1,
       "audio encoded byte count exceeds its limit (4294967344 > 805306368)"},
      {"nine channels", 9, 44100, 1000, "audio decoded channel count exceeds its limit (9 > 8)"},
      {"8000 Hz", 1, 8000, 8000, nullptr},
      {"384000 Hz", 2, 384'000, 1000, nullptr},
      {"eight channels", 8, 44100, 1000, nullptr},
      {"half an hour", 1, 8000, 30 * 60 * 8000, nullptr},
  };
  testing_support::TempDir dir;
  for (const StemFile& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one path, so each write replaces the stem of the case before.
    const auto path = dir / "stem.wav";
    testing_support::write_sparse_wav(path, c.channels, c.rate, c.frames);
    const auto loaded = load_source_audio(path);
    if (c.refusal == nullptr) {
      ASSERT_TRUE(loaded.has_value()) << loaded.error();
      EXPECT_EQ(loaded->sample_rate, c.rate);
      EXPECT_EQ(loaded->channels(), c.channels);
      EXPECT_EQ(loaded->frames(), c.frames);
      continue;
    }
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error(), std::string("Audio decode failed: ") + c.refusal);
  }
}

// The stem job ends with the decoder's refusal: nothing reaches the analysis.
TEST(SourceAudio, AStemJobEndsWithTheRefusal) {
  testing_support::TempDir dir;
  const auto path = dir / "slow.wav";
  testing_support::write_sparse_wav(path, 1, 8, 100'000);
  std::atomic<std::uint64_t> changes{0};
  vst3::JobProgress progress(changes);
  // The cancel token is new and never cancelled, so the error can only come from the job itself.
  const auto score = convert_audio_file(path, {}, 120.0, pcm::CancelToken(), progress);
  ASSERT_FALSE(score.has_value());
  EXPECT_EQ(score.error(),
            "Audio decode failed: invalid input: decoded sample rate 8 Hz is outside "
            "8000..=384000 Hz");
}

}  // namespace
}  // namespace zephyne
