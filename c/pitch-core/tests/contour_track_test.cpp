// The contour vocabulary: error texts, threshold checks, stored-track checks,
// voiced spans and the source-time pitch curve.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pitch/contour/analysis_error.h"
#include "pitch/contour/contour_thresholds.h"
#include "pitch/contour/pitch_track.h"
#include "pitch/contour/source_pitch_curve.h"

namespace pitch {
namespace {

// Comparisons with NaN are false, so a check that merely asks whether a value is too low or too
// high would let it through. The NaN cases below catch that.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Keeps the optional instead of unwrapping it: a valid value can be assigned straight to a frame
// or point, and an invalid one gives an empty pitch that a test can look at.
std::optional<PitchHz> hz(float v) {
  return PitchHz::from_hz(v);
}

TEST(PitchAnalysisError, DisplayTextsAndDebugNames) {
  struct Case {
    PitchAnalysisError error;
    // The resample case carries the inner error's own text with no prefix, while the other kinds
    // use texts of their own. Its debug name still says Resample, so the kind is not lost.
    const char* text;
    const char* name;
  } cases[] = {
      {PitchAnalysisError::invalid_input("x"), "invalid pitch analysis input: x", "InvalidInput"},
      {PitchAnalysisError::cancelled(), "pitch analysis cancelled", "Cancelled"},
      {PitchAnalysisError::model_unavailable("/m: gone"), "pitch model unavailable: /m: gone",
       "ModelUnavailable"},
      {PitchAnalysisError::model_identity(),
       "pitch model file has a different SHA-256 or length from SwiftF0 0.3.0", "ModelIdentity"},
      {PitchAnalysisError::inference("bad"), "pitch inference failed: bad", "Inference"},
      {PitchAnalysisError::resample_failed(resample::ResampleError::unsupported_sample_rate(0)),
       "unsupported sample rate: 0", "Resample"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_text(c.error), c.text);
    EXPECT_EQ(debug_name(c.error.kind), c.name);
  }
}

TEST(PitchHz, OnlyFinitePositiveValues) {
  EXPECT_EQ(hz(220.0f)->hz(), 220.0f);
  // The smallest subnormal float passes: the rule is greater than zero, with no lower floor.
  EXPECT_TRUE(hz(std::numeric_limits<float>::denorm_min()));
  // Negative zero compares equal to zero, so it is refused like plain zero.
  for (float bad : {0.0f, -0.0f, -220.0f, kNaN, std::numeric_limits<float>::infinity()}) {
    EXPECT_FALSE(hz(bad)) << bad;
  }
}

TEST(ContourThresholds, RangesAreCheckedIncludingNaN) {
  const ContourThresholds good{46.875f, 2093.75f, 0.5f, -65.0f, true};
  EXPECT_TRUE(good.validate());
  // These two lines sit on the range ends, which are allowed: 16 and 8000 Hz, confidence 0 and 1,
  // level -140 and 0 dBFS.
  EXPECT_TRUE((ContourThresholds{16.0f, 8000.0f, 1.0f, 0.0f, false}.validate()));
  EXPECT_TRUE((ContourThresholds{16.0f, 16.5f, 0.0f, -140.0f, false}.validate()));
  // Each row spoils the pitch range or a single threshold. Equal limits, 100 and 100, are refused,
  // so min_hz must be strictly below max_hz.
  const ContourThresholds bad[] = {
      {15.9f, 2000.0f, 0.5f, -65.0f, true},
      {60.0f, 8000.5f, 0.5f, -65.0f, true},
      {100.0f, 100.0f, 0.5f, -65.0f, true},
      {200.0f, 100.0f, 0.5f, -65.0f, true},
      {60.0f, 2000.0f, kNaN, -65.0f, true},
      {kNaN, 2000.0f, 0.5f, -65.0f, true},
      {60.0f, kNaN, 0.5f, -65.0f, true},
      {60.0f, 2000.0f, 1.01f, -65.0f, true},
      {60.0f, 2000.0f, -0.1f, -65.0f, true},
      {60.0f, 2000.0f, 0.5f, 0.5f, true},
      {60.0f, 2000.0f, 0.5f, -140.5f, true},
      {60.0f, 2000.0f, 0.5f, kNaN, true},
      {-std::numeric_limits<float>::infinity(), 2000.0f, 0.5f, -65.0f, true},
  };
  for (const ContourThresholds& t : bad) {
    auto r = t.validate();
    ASSERT_FALSE(r) << t.min_hz << " " << t.max_hz << " " << t.confidence_threshold << " "
                    << t.min_level_dbfs;
    // One message covers every row, so it does not tell which field was wrong.
    EXPECT_EQ(error_text(r.error()),
              "invalid pitch analysis input: invalid pitch range, confidence or level threshold");
  }
}

// A produced-shape track at 44100 Hz: frame t at 256t, source position rounded.
PitchTrack track_of(std::size_t count) {
  // The source length starts at 0 and is filled in after the loop, once the last frame's position
  // is known.
  PitchTrack t{PitchDetector::Yin, 44100, 16000, 0, 256, {}};
  for (std::uint64_t i = 0; i < count; ++i) {
    PitchFrame f;
    f.analysis_position = 256 * i;
    // Dereferencing is fine for these small positions and nonzero rates; a zero analysis rate or
    // an overflow would give an empty result.
    f.source_position = *source_position_of(256 * i, 44100, 16000);
    f.raw_pitch_hz = 220.0;
    f.raw_confidence = f.confidence = 0.9f;
    f.pitch = hz(220.0f);
    f.level_dbfs = -20.0f;
    t.frames.push_back(f);
  }
  // The shortest length that still contains the last frame. For three frames the positions are 0,
  // 706 and 1411, so the length is 1412. An empty frame list has no back(), so count must be at
  // least 1.
  t.source_frames = t.frames.back().source_position + 1;
  return t;
}

TEST(PitchTrack, SourcePositionsRoundToTheNearestSampleHalvesUp) {
  // (256k x 44100 + 8000) / 16000 for the frames of a 44.1 kHz source.
  for (std::uint64_t k : {0u, 1u, 2u, 3u, 171u}) {
    // Adding half the divisor before the integer division does the rounding. For k = 1 the sum is
    // 11289600 + 8000, and dividing by 16000 gives 706 where the exact position is 705.6.
    EXPECT_EQ(source_position_of(256 * k, 44100, 16000), (256 * k * 44100 + 8000) / 16000);
  }
  EXPECT_EQ(source_position_of(1, 3, 2), 2u);  // 1.5 rounds up
  // The result would be twelve times the largest 64-bit value, so nothing is returned instead of a
  // wrapped position.
  EXPECT_EQ(source_position_of(UINT64_MAX, 192000, 16000), std::nullopt);
  // A zero analysis rate gives an empty result, not a division by zero.
  EXPECT_EQ(source_position_of(5, 44100, 0), std::nullopt);
}

TEST(PitchTrack, ValidateRefusesBrokenGeometryAndFrames) {
  // Shows that the unspoiled track passes, so the refusals below come from the single change made
  // in each case.
  EXPECT_TRUE(track_of(3).validate());
  struct Case {
    const char* name;
    // Changes one thing in a valid track. Frame i must lie at exactly i times the hop, which is
    // why 255 fails, and at the matching rounded source position. The last source position must
    // stay below source_frames, so being equal to it fails too.
    void (*spoil)(PitchTrack&);
    const char* message;
  } cases[] = {
      {"hop 0", [](PitchTrack& t) { t.analysis_hop = 0; }, "invalid pitch track geometry"},
      {"no source frames", [](PitchTrack& t) { t.source_frames = 0; },
       "invalid pitch track geometry"},
      {"analysis rate 0", [](PitchTrack& t) { t.analysis_rate = 0; },
       "invalid pitch track geometry"},
      {"no frames", [](PitchTrack& t) { t.frames.clear(); }, "invalid pitch track geometry"},
      {"second frame at 255", [](PitchTrack& t) { t.frames[1].analysis_position = 255; },
       "invalid pitch frame, level or sample position"},
      {"source position off by one", [](PitchTrack& t) { ++t.frames[1].source_position; },
       "invalid pitch frame, level or sample position"},
      {"last position at the source end",
       [](PitchTrack& t) { t.source_frames = t.frames.back().source_position; },
       "invalid pitch frame, level or sample position"},
      {"confidence above 1", [](PitchTrack& t) { t.frames[2].confidence = 1.5f; },
       "invalid pitch frame, level or sample position"},
      {"raw confidence NaN", [](PitchTrack& t) { t.frames[0].raw_confidence = kNaN; },
       "invalid pitch frame, level or sample position"},
      {"level infinite",
       [](PitchTrack& t) { t.frames[0].level_dbfs = -std::numeric_limits<float>::infinity(); },
       "invalid pitch frame, level or sample position"},
      {"raw pitch 0", [](PitchTrack& t) { t.frames[1].raw_pitch_hz = 0.0; },
       "invalid pitch frame, level or sample position"},
  };
  for (const Case& c : cases) {
    // Built afresh for each case, so that one change cannot leak into the next.
    PitchTrack t = track_of(3);
    c.spoil(t);
    auto r = t.validate();
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), PitchAnalysisError::invalid_input(c.message)) << c.name;
  }
  // The pitch itself and a missing raw pitch are not the check's business.
  PitchTrack t = track_of(3);
  // A frame may be voiced with no raw pitch, and 9000 Hz passes although ContourThresholds allows
  // a max_hz of 8000 at most.
  t.frames[1].raw_pitch_hz.reset();
  t.frames[1].pitch = hz(9000.0f);
  EXPECT_TRUE(t.validate());
}

TEST(PitchTrack, VoicedSpansRunFromFirstVoicedToNextUnvoicedFrame) {
  PitchTrack t = track_of(6);  // source positions 0, 706, 1411, 2117, 2822, 3528
  // Frames 2 and 3 become unvoiced. The first run then ends at frame 2's position, 1411, and the
  // second starts at frame 4's, 2822. With no unvoiced frame after it, that second run extends to
  // source_frames, 3529.
  t.frames[2].pitch.reset();
  t.frames[3].pitch.reset();
  EXPECT_EQ(t.voiced_spans(), (std::vector<SourceSpan>{{0, 1411}, {2822, t.source_frames}}));
  // An unvoiced last frame closes the run at its own position, 3528, instead of at the source end.
  t.frames[5].pitch.reset();
  EXPECT_EQ(t.voiced_spans(), (std::vector<SourceSpan>{{0, 1411}, {2822, 3528}}));
  for (auto& f : t.frames) f.pitch.reset();
  EXPECT_TRUE(t.voiced_spans().empty());
  // A run whose start lies past the source end (a stored, unchecked track) is dropped.
  PitchTrack odd = track_of(2);
  // Leaves one voiced run starting at 706. With the source cut to 100 samples the span would be
  // {706, 100}, its end before its start.
  odd.frames[0].pitch.reset();
  odd.source_frames = 100;
  EXPECT_TRUE(odd.voiced_spans().empty());
}

TEST(SourcePitchCurve, CreateChecksOrderAndExtent) {
  // A curve may have no points, even over a source of zero frames.
  EXPECT_TRUE(SourcePitchCurve::create({}, 48000, 0));
  // Position 10 is the last one inside 11 frames.
  EXPECT_TRUE(SourcePitchCurve::create({{0, hz(200.0f)}, {10, std::nullopt}}, 48000, 11));
  // Equal positions, falling positions, and a point at 11, which is one past the last sample of an
  // 11-frame source.
  const std::vector<PitchPoint> bad[] = {
      {{5, hz(200.0f)}, {5, hz(210.0f)}},
      {{6, hz(200.0f)}, {5, hz(210.0f)}},
      {{0, hz(200.0f)}, {11, hz(210.0f)}},
  };
  for (const auto& points : bad) {
    auto curve = SourcePitchCurve::create(points, 48000, 11);
    ASSERT_FALSE(curve);
    EXPECT_EQ(curve.error(),
              PitchAnalysisError::invalid_input("invalid source-time pitch point order or extent"));
  }
  // One point is made per frame, placed at the frame's source position, not its analysis position.
  // The curve's rate is therefore the source's 44100, not 16000.
  auto from_track = SourcePitchCurve::from_track(track_of(4));
  ASSERT_TRUE(from_track);
  EXPECT_EQ(from_track->points().size(), 4u);
  EXPECT_EQ(from_track->points()[3].position, track_of(4).frames[3].source_position);
  EXPECT_EQ(from_track->rate(), 44100u);
}

TEST(SourcePitchCurve, PitchGlidesOnALogScaleAndHoldsBeforeUnvoicedPoints) {
  // Six points cover the ways a position can fall between neighbours: rising, falling into an
  // unvoiced point, leaving one, and between equal pitches.
  auto curve = SourcePitchCurve::create({{100, hz(200.0f)},
                                         {200, hz(400.0f)},
                                         {300, hz(300.0f)},
                                         {400, std::nullopt},
                                         {500, hz(250.0f)},
                                         {600, hz(250.0f)}},
                                        48000, 1000);
  ASSERT_TRUE(curve);
  struct Case {
    std::uint64_t x;
    std::optional<float> pitch;
  } cases[] = {
      {99, std::nullopt},    // before the first point
      {100, 200.0f},         // on a point
      {150, 282.842712f},    // halfway 200 -> 400: the geometric mean
      {350, 300.0f},         // the next point is unvoiced: hold
      {450, std::nullopt},   // after an unvoiced point
      {550, 250.0f},         // equal neighbours
      {999, 250.0f},         // after the last point
      {1000, std::nullopt},  // at the end
  };
  for (const Case& c : cases) {
    const auto got = curve->pitch_at(c.x);
    // Presence is compared first and fatally, so the dereference below cannot meet an empty
    // result.
    ASSERT_EQ(got.has_value(), c.pitch.has_value()) << c.x;
    if (c.pitch) {
      // The glide goes through logarithms and ends in a float, so it is compared with a tolerance:
      // the square root of 200 x 400 is 282.8427 Hz.
      EXPECT_NEAR(*got, *c.pitch, 1e-3) << c.x;
    }
  }
  // With no points there is nothing to hold, so even position 0 has no pitch.
  EXPECT_FALSE(SourcePitchCurve::create({}, 48000, 10)->pitch_at(0));
}

}  // namespace
}  // namespace pitch
