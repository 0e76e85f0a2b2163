/*
 * Pins the drum synthesiser's sizes, gains, noise seed and samples, in part by working out the
 * same recipe beside it and comparing frames. The helpers build an event with defaults and render
 * it into a zeroed interleaved stereo buffer in which frame 0 is time 0. The noise is seeded from
 * the event, so a test that repeats a recipe must start from the same seed and draw one value per
 * frame in step with the renderer, even for frames it does not compare.
 */
#include "zephyne/infra/drum_synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "base/fnv1a.h"

namespace zephyne {
namespace {

using onset::Articulation;
using onset::DrumPiece;
using onset::DrumScoreEvent;

DrumScoreEvent hit(DrumPiece piece, Articulation art = Articulation::normal,
                   std::uint8_t velocity = 100, std::uint64_t time_ms = 0,
                   std::uint64_t duration_ms = 120, std::string id = "h") {
  DrumScoreEvent e;
  e.id = std::move(id);
  e.timestampMs = time_ms;
  e.durationMs = duration_ms;
  e.piece = piece;
  e.articulation = art;
  e.velocity = velocity;
  return e;
}

std::vector<float> rendered(const DrumScoreEvent& e, std::uint32_t rate, std::uint64_t frames,
                            std::uint64_t max_ms = 10000) {
  std::vector<float> buffer(2 * frames, 0.0f);
  // EXPECT is used because ASSERT returns without a value and does not compile in a function that
  // returns one.
  EXPECT_TRUE(render_drum_hit(e, max_ms, rate, frames, buffer));
  return buffer;
}

// The generator as written out: xorshift32, one draw per frame mapped to [-1, 1).
struct Noise {
  // The state must not be zero: shifts and exclusive-ors of zero give zero, and the noise would
  // stay at one constant value.
  std::uint32_t x;
  float next() {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return static_cast<float>(x) * 0x1p-32f * 2.0f - 1.0f;
  }
};

TEST(DrumSynth, RingLengthsAndAuditionSizes) {
  struct Case {
    DrumPiece piece;
    Articulation art;
    std::uint32_t rate;
    std::uint32_t expected_rate;
    std::uint64_t frames;
  };
  // Frames are the ring length in milliseconds times the rate: a kick's 480 ms gives 480 x 44.1 =
  // 21168 at 44.1 kHz. At 500 Hz the 120 ms of a pedal hat are just 60 frames, so the minimum of
  // 256 applies.
  const Case cases[] = {
      {DrumPiece::kick, Articulation::normal, 48000, 48000, 480 * 48},
      {DrumPiece::crash, Articulation::normal, 48000, 48000, 1200 * 48},  // 1900 limited to 1200
      {DrumPiece::pedal_hat, Articulation::normal, 48000, 48000, 120 * 48},
      {DrumPiece::crash, Articulation::choke, 48000, 48000, 130 * 48},
      {DrumPiece::kick, Articulation::normal, 0, 44100, 21168},  // rate 0 renders at 44.1 kHz
      {DrumPiece::pedal_hat, Articulation::normal, 8000, 8000, 960},
      {DrumPiece::pedal_hat, Articulation::normal, 500, 500, 256},  // 60 frames padded
  };
  for (const Case& c : cases) {
    const pcm::AudioBuffer a = audition_hit(c.piece, c.art, 118, c.rate);
    EXPECT_TRUE(a.layout.is_stereo());
    EXPECT_FALSE(a.planar);
    EXPECT_EQ(a.sample_rate, c.expected_rate);
    EXPECT_EQ(a.frames(), c.frames) << static_cast<int>(c.piece) << " at " << c.rate;
  }
  const pcm::AudioBuffer padded =
      audition_hit(DrumPiece::pedal_hat, Articulation::normal, 118, 500);
  // Sound fills the first 60 stereo frames, so the padding begins at sample 120.
  for (std::size_t i = 2 * 60; i < padded.samples.size(); ++i)
    ASSERT_EQ(padded.samples[i], 0.0f) << i;

  struct LengthCase {
    DrumScoreEvent e;
    std::uint64_t ms;
  };
  // The longer of the piece's own ring and the event's duration counts, up to a limit: the kick
  // rings 480 ms although its event lasts 120, and the crash stops at 2800. A choke has its own
  // bounds, seen here as 130 for a long event and 90 for a short one.
  const LengthCase lengths[] = {
      {hit(DrumPiece::kick), 480},
      {hit(DrumPiece::snare, Articulation::normal, 100, 0, 400), 400},
      {hit(DrumPiece::crash, Articulation::normal, 100, 0, 9000), 2800},
      {hit(DrumPiece::ride, Articulation::choke, 100, 0, 9000), 130},
      {hit(DrumPiece::pedal_hat, Articulation::choke, 100, 0, 10), 90},
  };
  for (const LengthCase& c : lengths) EXPECT_EQ(hit_length_ms(c.e), c.ms);
}

TEST(DrumSynth, GainPanAndSeed) {
  EXPECT_FLOAT_EQ(hit_gain(hit(DrumPiece::snare, Articulation::normal, 127)), 0.74f);
  // A ghost note at velocity 64 comes to about 0.598 x 0.44 x 0.74 = 0.195.
  EXPECT_NEAR(hit_gain(hit(DrumPiece::snare, Articulation::ghost, 64)),
              std::pow(64.0 / 127.0, 0.75) * 0.44 * 0.74, 1e-6);
  // Velocity 0 sounds like 1, and 255 like 127, so no hit is silent or louder than full velocity.
  EXPECT_FLOAT_EQ(hit_gain(hit(DrumPiece::kick, Articulation::accent, 0)),
                  hit_gain(hit(DrumPiece::kick, Articulation::accent, 1)));
  EXPECT_FLOAT_EQ(hit_gain(hit(DrumPiece::kick, Articulation::normal, 255)), 0.74f);

  const PanGains ride = pan_gains(DrumPiece::ride);
  // The squares of the two gains add up to 1, so a panned piece keeps the same total power as a
  // centred one.
  EXPECT_NEAR(ride.left, std::sqrt(0.33), 1e-6);
  EXPECT_NEAR(ride.right, std::sqrt(0.67), 1e-6);
  EXPECT_NEAR(pan_gains(DrumPiece::kick).left, std::sqrt(0.5), 1e-7);

  // Id bytes, then the time's eight bytes low first, then the key.
  const DrumScoreEvent e =
      hit(DrumPiece::snare, Articulation::rimshot, 100, 0x0102030405060708ull, 90, "ab");
  const char time_bytes[] = {8, 7, 6, 5, 4, 3, 2, 1};
  // The hash of the id is the starting state for the time bytes, so the order of the two matters.
  // The rimshot's key, 37, is mixed in last.
  EXPECT_EQ(noise_seed(e),
            base::fnv1a32(std::string_view(time_bytes, 8), base::fnv1a32("ab")) ^ 37u);
}

TEST(DrumSynth, HiHatPartialsAreLimitedBelowTheRate) {
  // At 8000 Hz both partials (4900 and 7300 Hz) run at 0.44 x 8000 = 3520 Hz.
  const DrumScoreEvent e = hit(DrumPiece::pedal_hat, Articulation::normal, 127, 0, 120, "hat");
  const std::uint64_t frames = 960;
  const std::vector<float> out = rendered(e, 8000, frames);
  Noise noise{noise_seed(e)};
  const float gain = hit_gain(e);
  const float left = std::sqrt(0.5f);
  // 18 ms at 8 kHz is 144 frames, so the fade covers frames 816 to 959. Frame 900 is scaled by 60
  // / 144, and the last one by 1 / 144.
  const std::uint64_t fade = 144;  // 18 ms
  float phase = 0.0f, n_prev = 0.0f;
  for (std::uint64_t k = 0; k < frames; ++k) {
    const float n = noise.next();
    // The phase advances before it is used, so frame 0 already holds the sine of one full step.
    phase += 6.28318530717958647692f * 3520.0f / 8000.0f;
    const float t = static_cast<float>(k) / 8000.0f;
    // With both partials at the same frequency they stay in phase, so a single sine of weight 0.2
    // stands for the pair.
    const float body = (n - 0.92f * n_prev) * 0.78f + std::sin(phase) * 0.2f;
    const float o = std::min(520.0f * t, 1.0f) * std::exp(-48.0f * t) * body;
    const float env = k + fade < frames ? 1.0f : static_cast<float>(frames - k) / fade;
    n_prev = n;
    if (k == 0 || k == 1 || k == 37 || k == 400 || k == 900 || k == frames - 1) {
      EXPECT_NEAR(out[2 * k], o * gain * env * left, 1e-5) << k;
    }
  }
}

TEST(DrumSynth, KickFollowsItsRecipe) {
  const DrumScoreEvent e = hit(DrumPiece::kick, Articulation::accent, 90, 0, 120, "k");
  const std::uint32_t rate = 44100;
  const std::uint64_t frames = 480 * 441 / 10;
  const std::vector<float> out = rendered(e, rate, frames);
  Noise noise{noise_seed(e)};
  float phase = 0.0f;
  // These frames cover the first 45 ms of a 480 ms hit, well ahead of its closing fade, so the
  // formula below has no fade term.
  for (std::uint64_t k = 0; k < 2000; ++k) {
    const float n = noise.next();
    const float t = static_cast<float>(k) / rate;
    // The pitch falls from 110 + 46 = 156 Hz towards 46 Hz, so the phase has to be summed frame by
    // frame; multiplying the current pitch by the time would give a different wave.
    phase += 6.28318530717958647692f * (110.0f * std::exp(-32.0f * t) + 46.0f) / rate;
    const float o = 0.92f * std::tanh(1.15f * std::sin(phase)) * std::exp(-8.8f * t) +
                    n * std::exp(-95.0f * t) * 0.28f;
    if (k % 499 == 0) {
      EXPECT_NEAR(out[2 * k], o * hit_gain(e) * std::sqrt(0.5f), 1e-5) << k;
      EXPECT_EQ(out[2 * k], out[2 * k + 1]) << k;  // centred
    }
  }
}

TEST(DrumSynth, NoiseDependsOnIdAndTimeOnly) {
  const auto take = [](std::string id, std::uint64_t ms) {
    return rendered(hit(DrumPiece::snare, Articulation::normal, 100, ms, 120, std::move(id)), 48000,
                    48000);
  };
  // Two renders of one hit match sample for sample, so no generator state carries over from one
  // call to the next.
  EXPECT_EQ(take("a", 10), take("a", 10));
  EXPECT_NE(take("a", 10), take("b", 10));
}

TEST(DrumSynth, HitsAreCutAtTheBufferEndAndStillFade) {
  const std::uint32_t rate = 1000;  // one frame per ms
  const DrumScoreEvent e = hit(DrumPiece::low_tom, Articulation::normal, 100, 70, 120, "t");
  const std::vector<float> whole = rendered(e, rate, 1000);
  const std::vector<float> cut = rendered(e, rate, 100);  // 30 frames left: fade over 10
  for (std::uint64_t k = 0; k < 30; ++k) {
    // Frame 20 still has 10 / 10 and frame 29 has 1 / 10, so the shortened hit ends softly instead
    // of with a click.
    const float env = k < 20 ? 1.0f : static_cast<float>(30 - k) / 10.0f;
    EXPECT_NEAR(cut[2 * (70 + k)], whole[2 * (70 + k)] * env, 1e-7) << k;
  }
  for (std::uint64_t f = 0; f < 70; ++f) EXPECT_EQ(cut[2 * f], 0.0f);

  // The hit starts at frame 100 of a 100-frame buffer. That counts as success and leaves the
  // buffer untouched.
  EXPECT_EQ(rendered(hit(DrumPiece::kick, Articulation::normal, 100, 100), rate, 100),
            std::vector<float>(200, 0.0f));
  std::vector<float> saturating(20, 0.0f);
  // The start time must not wrap when it is turned into frames, or the hit would land somewhere
  // inside this short buffer.
  EXPECT_TRUE(render_drum_hit(
      hit(DrumPiece::kick, Articulation::normal, 100, std::numeric_limits<std::uint64_t>::max()),
      1000, 48000, 10, saturating));
  EXPECT_EQ(saturating, std::vector<float>(20, 0.0f));
}

TEST(DrumSynth, RefusesAZeroRateAndAMismatchedBuffer) {
  std::vector<float> buffer(20, 0.0f);
  const DrumScoreEvent e = hit(DrumPiece::kick);
  // The buffer fits the 10 frames, so the rate is the one thing to refuse. The calls below ask for
  // 11 and 9 frames, which need 22 and 18 samples: a buffer that is too long is refused like one
  // that is too short.
  EXPECT_EQ(render_drum_hit(e, 100, 0, 10, buffer).error(), DrumSynthError::zero_sample_rate);
  EXPECT_EQ(render_drum_hit(e, 100, 48000, 11, buffer).error(),
            DrumSynthError::buffer_size_mismatch);
  EXPECT_EQ(render_drum_hit(e, 100, 48000, 9, buffer).error(),
            DrumSynthError::buffer_size_mismatch);
  EXPECT_EQ(error_text(DrumSynthError::zero_sample_rate), "sample rate must be greater than zero");
}

TEST(DrumSynth, AuditionPeakIsLimitedTo094) {
  struct Case {
    std::vector<float> in;
    float factor;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A peak of 1.88 gives 0.94 / 1.88 = 0.5. A peak of exactly 0.94 is left alone, quiet input is
  // not raised, and a NaN does not disturb the factor.
  const Case cases[] = {
      {{0.2f, -1.88f, 0.94f, 0.0f}, 0.5f},
      {{0.5f, -0.25f}, 1.0f},
      {{0.94f, -0.94f}, 1.0f},
      {{nan, 0.3f}, 1.0f},
  };
  for (const Case& c : cases) {
    std::vector<float> s = c.in;
    EXPECT_FLOAT_EQ(limit_audition_peak(s), c.factor);
    for (std::size_t i = 0; i < s.size(); ++i)
      if (!std::isnan(c.in[i])) {
        EXPECT_FLOAT_EQ(s[i], c.in[i] * c.factor);
      }
  }
  for (DrumPiece p : {DrumPiece::kick, DrumPiece::snare, DrumPiece::crash, DrumPiece::low_tom}) {
    float peak = 0.0f;
    for (float s : audition_hit(p, Articulation::accent, 127, 48000).samples)
      peak = std::max(peak, std::fabs(s));
    EXPECT_LE(peak, 0.94f) << static_cast<int>(p);
    // The lower bound keeps a silent render from passing the limit check.
    EXPECT_GT(peak, 0.05f) << static_cast<int>(p);
  }
}

}  // namespace
}  // namespace zephyne
