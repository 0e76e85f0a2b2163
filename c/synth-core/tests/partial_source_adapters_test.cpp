#include "synth/partial_source_adapters.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "testing/allocation_counter.h"
#include "vector_math_roads.h"

namespace synth {
namespace {

struct Partial {
  float ratio = 1.0f;
  float level = 1.0f;
  float phase = 0.0f;
  float amount = 0.0f;
};

// Globals: ratio, transpose, fine, level, PM index, note start phase, restart flag;
// the spectral source adds morph, CV amount, scan start and end.
std::vector<float> controls(const std::vector<Partial>& partials, bool spectral = false,
                            float morph = 0.0f, float scan_start = 0.0f, float scan_end = 1.0f) {
  std::vector<float> c = {1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
  if (spectral) c.insert(c.end(), {morph, 1.0f, scan_start, scan_end});
  for (const Partial& p : partials) {
    c.insert(c.end(), {p.ratio, p.level, p.phase, p.amount, 0.0f, 1.0f, 0.0f, 10.0f, 0.5f, 20.0f,
                       0.0f, 0.0f, 0.0f, 0.0f});
  }
  return c;
}

TEST(PartialSources, BandLimitWeight) {
  struct Case {
    float ratio;
    double weight;
  };
  // f0 1000 Hz at 48 kHz: increments 19/48, 20.4/48, 24/48.
  const Case cases[] = {{19.0f, 1.0}, {20.4f, 0.5}, {24.0f, 0.0}, {21.6f, 0.0}};
  for (const Case& k : cases) {
    EXPECT_NEAR(partial_band_weight(1000.0 * k.ratio / 48000.0), k.weight, 1e-5) << k.ratio;
  }
  EXPECT_EQ(partial_band_weight(-0.3), 1.0);
  EXPECT_EQ(partial_band_weight(NAN), 0.0);

  // The adapter: a silent partial of ratio 24 leaves the output 0; ratio 19 sounds.
  const float in[5] = {1000.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  for (float ratio : {24.0f, 19.0f}) {
    const std::vector<float> c = controls({{ratio, 1.0f, 0.25f, 0.0f}});
    AdditiveAdapter a(1, 48000.0f, c, false, true);
    const float out = a.process_frame(in, c, 48000.0f, false);
    EXPECT_EQ(out, ratio == 24.0f ? 0.0f : 1.0f) << ratio;
  }
}

TEST(PartialSources, AmountZeroIgnoresEnvelopeAndPhasesStep) {
  // Gate low, contour idle at level 0: amount 0 gives gain 1, amount 1 gives silence.
  const float in[5] = {480.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  const std::vector<float> c =
      controls({{1.0f, 1.0f, 0.25f, 0.0f}, {2.0f, 0.5f, 0.0f, 1.0f}, {3.0f, 0.0f, 0.0f, 0.0f}});
  AdditiveAdapter a(3, 48000.0f, c, true, true);
  for (int n = 0; n < 5; ++n) {
    const double expected = std::sin(2.0 * std::numbers::pi * (n * 0.01 + 0.25));
    EXPECT_NEAR(a.process_frame(in, c, 48000.0f, false), expected, 1e-6) << n;
  }
  EXPECT_NEAR(a.bank.partials[1].phase, 0.1, 1e-12);

  // Gate high: the second partial's contour rises and contributes.
  const float gated[5] = {480.0f, 0.0f, 0.0f, 0.0f, 1.0f};
  for (int n = 0; n < 200; ++n) a.process_frame(gated, c, 48000.0f, false);
  EXPECT_GT(a.bank.partials[1].contour.level, 0.5);
  EXPECT_EQ(a.bank.partials[0].contour.level, a.bank.partials[1].contour.level);
}

// A partial whose envelope holds it at gain 0 leaves the sum as if it were not there,
// unless its term is not finite: an infinite level or phase still makes the output NaN.
TEST(PartialSources, SilencedPartialsLeaveTheSumUnlessTheirTermIsNotFinite) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    float level;
    float phase;
    bool nan;
  } cases[] = {{0.5f, 0.1f, false}, {-3.0f, 0.7f, false}, {kInf, 0.1f, true}, {0.5f, kInf, true}};
  // Gate low: every contour idles at level 0, so envelope amount 1 gives gain 0.
  const float in[5] = {310.0f, 0.0f, 0.0f, 0.4f, 0.0f};
  for (const Case& k : cases) {
    const std::vector<float> with =
        controls({{1.0f, 1.0f, 0.25f, 0.0f}, {2.5f, k.level, k.phase, 1.0f}, {4.0f, 0.3f}});
    const std::vector<float> without =
        controls({{1.0f, 1.0f, 0.25f, 0.0f}, {2.5f, 0.0f, 0.0f, 1.0f}, {4.0f, 0.3f}});
    AdditiveAdapter a(3, 48000.0f, with, false, true);
    AdditiveAdapter b(3, 48000.0f, without, false, true);
    for (int n = 0; n < 64; ++n) {
      const float got = a.process_frame(in, with, 48000.0f, false);
      const float want = b.process_frame(in, without, 48000.0f, false);
      if (k.nan) {
        ASSERT_TRUE(std::isnan(got)) << k.level << " " << k.phase << " " << n;
      } else {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(want)) << n;
      }
    }
  }
}

TEST(PartialSources, NoteStartPhasesAndCheckpoint) {
  std::vector<float> c = controls({{1.0f}, {3.0f}});
  c[5] = 0.4f;  // note start phase
  AdditiveAdapter a(2, 48000.0f, c, false, false);
  EXPECT_NEAR(a.bank.partials[1].phase, 0.2, 1e-6);  // 1.2 modulo 1
  const float in[5] = {1000.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  a.process_frame(in, c, 48000.0f, false);
  a.restart_on_note(c);
  EXPECT_NEAR(a.bank.partials[1].phase, 0.2, 1e-6);
  EXPECT_EQ(a.bank.partials[0].contour.stage, ContourStage::Delay);  // no gate cable
  EXPECT_TRUE(a.bank.partials[0].previous_gate);
  c[5] = NAN;
  a.restart_on_note(c);
  EXPECT_EQ(a.bank.partials[1].phase, 0.0);

  AdditiveAdapter b(2, 48000.0f, c, false, false);
  for (int n = 0; n < 7; ++n) a.process_frame(in, c, 48000.0f, false);
  b.copy_from_checkpoint(a);
  EXPECT_EQ(a.process_frame(in, c, 48000.0f, false), b.process_frame(in, c, 48000.0f, false));
  AdditiveAdapter one(1, 48000.0f, c, false, false);
  EXPECT_DEATH(one.copy_from_checkpoint(a), "checkpoint construction shape");
  AdditiveAdapter cached(2, 48000.0f, c, true, false);
  EXPECT_DEATH(cached.copy_from_checkpoint(a),
               "internal error: entered unreachable code: checkpoint construction shape");
  EXPECT_DEATH(AdditiveAdapter(3, 48000.0f, c, false, false),
               "compiled partial controls match storage layout");
}

// Four frames; frame f's partial has ratio 1, level f + 1, phase offset 0.125 f and the
// phasor (f + 1, 0).
std::shared_ptr<const PreparedSpectralBank> four_frames() {
  auto b = std::make_shared<PreparedSpectralBank>();
  for (int f = 0; f < 4; ++f) {
    PreparedPartial p;
    p.phasor_re = f + 1;
    p.ratio = 1.0f;
    p.level = static_cast<float>(f + 1);
    p.phase = 0.125f * f;
    b->frames.push_back({p});
  }
  return b;
}

TEST(PartialSources, SpectralMorphPositions) {
  struct Case {
    float morph, scan_start, scan_end;
    double position, level;
  };
  // Position 1 reads frame 3 exactly; morph 0.5 over scan 0.2..0.6 reads 0.4, between
  // frames 1 and 2 (x = 1.2).
  const Case cases[] = {{1.0f, 0.0f, 1.0f, 1.0, 4.0},
                        {0.5f, 0.2f, 0.6f, 0.4f, 2.2},
                        {0.0f, NAN, 1.0f, 0.0, 1.0},
                        {0.0f, 0.0f, 1.0f, 0.0, 1.0}};
  for (const Case& k : cases) {
    const std::vector<float> c =
        controls({{1.0f, 1.0f, 0.25f, 0.0f}}, true, k.morph, k.scan_start, k.scan_end);
    for (SpectralRenderForm form : {SpectralRenderForm::LevelPhase, SpectralRenderForm::Complex}) {
      SpectralAdapter s(1, 48000.0f, c, false, true, four_frames(), form);
      const float in[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};  // f0 0: phase stays 0
      const float out = s.process_frame(in, c, 48000.0f, false);
      EXPECT_NEAR(s.position, k.position, 1e-7) << k.morph;
      const double x = 3.0 * s.position;
      const double frame_phase = form == SpectralRenderForm::LevelPhase ? 0.125 * x : 0.0;
      // Level-and-phase: level x sin(2 pi (0.25 + phase)); complex: re x cos(2 pi 0.25)
      // + im x sin: with im 0 and theta = pi / 2, cos is ~0, so test through the level.
      if (form == SpectralRenderForm::LevelPhase) {
        EXPECT_NEAR(out, k.level * std::sin(2.0 * std::numbers::pi * (0.25 + frame_phase)), 1e-5)
            << k.morph;
      } else {
        EXPECT_NEAR(out, k.level * std::cos(2.0 * std::numbers::pi * 0.25), 1e-5) << k.morph;
      }
    }
  }
  // Exactly frame 3 at position 1: the blended level is 4 bit for bit.
  const std::vector<float> c = controls({{1.0f, 1.0f, 0.0f, 0.0f}}, true, 1.0f);
  SpectralAdapter s(1, 48000.0f, c, false, true, four_frames(), SpectralRenderForm::Complex);
  const float in[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  EXPECT_EQ(s.process_frame(in, c, 48000.0f, false), 4.0f);  // re x cos(0)
}

TEST(PartialSources, SpectralNoteStartWaitsForMorph) {
  std::vector<float> c = controls({{2.0f, 1.0f, 0.0f, 0.0f}}, true, 1.0f);
  c[5] = 0.3f;
  auto b = std::make_shared<PreparedSpectralBank>();
  for (float ratio : {1.0f, 1.5f}) {
    PreparedPartial p;
    p.phasor_re = 1.0;
    p.ratio = ratio;
    p.level = 1.0f;
    b->frames.push_back({p});
  }
  SpectralAdapter s(1, 48000.0f, c, false, true, b, SpectralRenderForm::LevelPhase);
  EXPECT_TRUE(s.pending);
  const float in[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  s.process_frame(in, c, 48000.0f, false);
  EXPECT_FALSE(s.pending);
  EXPECT_NEAR(s.bank.partials[0].phase, 0.9, 1e-6);  // 2 x 1.5 x 0.3 modulo 1
  EXPECT_DEATH(SpectralAdapter(2, 48000.0f, controls({{1.0f}, {1.0f}}, true), false, true, b,
                               SpectralRenderForm::LevelPhase),
               "compiled spectral bank matches partial controls");
}

TEST(PartialSources, FramesAllocateNothing) {
  std::vector<Partial> partials(64, Partial{1.0f, 0.5f, 0.0f, 0.5f});
  for (int i = 0; i < 64; ++i) partials[i].ratio = static_cast<float>(i + 1);
  const std::vector<float> c = controls(partials);
  AdditiveAdapter a(64, 48000.0f, c, true, true);
  const float in[5] = {110.0f, 0.0f, 0.0f, 0.0f, 1.0f};
  testing_support::AllocationCounter counter;
  for (int n = 0; n < 64; ++n) a.process_frame(in, c, 48000.0f, n % 8 == 0);
  a.restart_on_note(c);
  EXPECT_EQ(counter.allocations(), 0u);
}

}  // namespace
}  // namespace synth

namespace synth {
namespace {

std::vector<float> unison_controls(float span, std::size_t oscillators) {
  std::vector<float> c = {1.0f, 0.0f, 0.0f, 1.0f, 0.5f, 0.3f, 1.0f, 15.0f, 0.6f, span, 1.0f};
  for (std::size_t i = 0; i < oscillators; ++i) {
    c.insert(c.end(), {1.0f, 0.0f, 1.0f, 0.0f, 0.1f * static_cast<float>(i), 0.0f});
  }
  return c;
}

TEST(UnisonAdapter, RestartSpanZeroAndOutputs) {
  UnisonAdapter u(48000.0f, Waveform::Saw, 4);
  const std::vector<float> c = unison_controls(0.0f, 4);
  u.restart_phases(c);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(u.voice.oscillators()[i].oscillator.phase, 0.3 + 0.1 * i, 1e-6) << i;
  }
  // Too few oscillator blocks: the rest keep their defaults (offset 0).
  const auto per = UnisonControlsReader::read_oscillators(unison_controls(0.0f, 2));
  EXPECT_EQ(per[3].ratio, 1.0f);
  EXPECT_EQ(per[3].restart_phase, 0.0f);
  EXPECT_FLOAT_EQ(per[1].restart_phase, 0.1f);

  const float in[6] = {220.0f, 12.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  float out[6];
  testing_support::AllocationCounter counter;
  for (int n = 0; n < 16; ++n) u.process_frame(in, c, out);
  EXPECT_EQ(counter.allocations(), 0u);
  float sum = 0.0f;
  for (int i = 0; i < 4; ++i) sum += std::fabs(out[2 + i]);
  EXPECT_GT(sum, 0.0f);
  EXPECT_EQ(u.tuning.multiplier, 2.0f);  // transpose input 12 semitones
  float wrong[5];
  EXPECT_DEATH(u.process_frame(in, c, wrong), "");
}

// A frame whose inputs and controls are the last frame's, bit for bit, keeps the voice's
// tuning; anything else tunes again. Each row changes one part of that after a held run,
// and the frames must be those of an adapter told every frame that its controls changed,
// which never keeps the tuning. Pulses, as only they read the pulse width (a sine does
// not); five oscillators fill part of one wide vector, or one baseline vector and one
// oscillator stepped alone; a sine takes no vector.
class UnisonAdapterRoads : public testing_roads::VectorMathRoads {};
INSTANTIATE_TEST_SUITE_P(Roads, UnisonAdapterRoads, testing::Values(true, false),
                         testing_roads::road_name);

TEST_P(UnisonAdapterRoads, HeldFramesFollowEveryChangeAsFreshFramesDo) {
  enum class Change { Input, ReportedControl, ForgottenControl };
  struct Row {
    const char* what;
    Change change;
    std::size_t at;  // the input, or the control
    float value;
  };
  const Row rows[] = {
      {"frequency", Change::Input, 0, 1733.0f},
      {"transpose", Change::Input, 1, 7.0f},
      {"linear FM", Change::Input, 2, 45.0f},
      {"pulse width", Change::Input, 3, 0.2f},
      {"detune offset", Change::Input, 4, 30.0f},
      {"spread offset", Change::Input, 5, -0.3f},
      {"a detune written and reported", Change::ReportedControl, 7, 40.0f},
      {"a transpose written and reported", Change::ReportedControl, 1, 5.0f},
      {"a level written where no frame reports it", Change::ForgottenControl, 3, 0.25f},
  };
  constexpr int kFrames = 256;
  constexpr int kChange = 64;
  for (const Waveform waveform : {Waveform::Pulse, Waveform::Sine}) {
    for (const Row& row : rows) {
      if (waveform == Waveform::Sine && row.change == Change::Input && row.at == 3) continue;
      SCOPED_TRACE(testing::Message() << row.what << (waveform == Waveform::Sine ? ", sine" : ""));
      const auto run = [&](bool fresh, bool change) {
        UnisonAdapter u(48000.0f, waveform, 5);
        std::vector<float> c = unison_controls(0.2f, 5);
        float in[6] = {1500.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        std::vector<float> frames;
        float out[7];
        for (int n = 0; n < kFrames; ++n) {
          bool reported = fresh;
          if (change && n == kChange) {
            switch (row.change) {
              case Change::Input:
                in[row.at] = row.value;
                break;
              case Change::ReportedControl:
                c[row.at] = row.value;
                reported = true;
                break;
              case Change::ForgottenControl:
                c[row.at] = row.value;
                u.forget_controls();
                break;
            }
          }
          u.process_frame(in, c, out, reported);
          frames.insert(frames.end(), std::begin(out), std::end(out));
        }
        return frames;
      };
      const std::vector<float> got = run(false, true);
      const std::vector<float> want = run(true, true);
      // The change must matter to the frames after it.
      EXPECT_NE(run(true, false), want);
      ASSERT_EQ(got.size(), want.size());
      for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(want[i]))
            << "frame " << i / 7 << ", output " << i % 7;
      }
    }
  }
}

}  // namespace
}  // namespace synth
