// Classic and natural render on the synthetic vowel: copies where nothing changes,
// the target pitch where it does (measured with our YIN), limits, untracked
// frames, context checks and errors.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "pitch/contour/yin_detector.h"
#include "pitch/synthesis/render.h"
#include "pitch_test/synthesis_fixtures.h"

namespace pitch {
namespace {

using namespace pitch_test;

constexpr RenderMode kModes[] = {RenderMode::Natural, RenderMode::Classic};

// Copies both arguments into shared pointers, so the prepared source does not depend on the
// caller's objects staying alive. It covers the whole signal, so no selection lacks context.
PreparedSource prepare_whole(const pcm::AudioBuffer& audio, const SourcePitchCurve& curve) {
  auto prepared =
      PreparedSource::prepare(std::make_shared<const pcm::AudioBuffer>(audio),
                              std::make_shared<const SourcePitchCurve>(curve), pcm::CancelToken());
  EXPECT_TRUE(prepared) << prepared.error();
  return std::move(*prepared);
}

// One channel of a buffer as a mono buffer.
pcm::AudioBuffer channel_of(const pcm::AudioBuffer& audio, std::size_t c) {
  // Planar buffers hold one channel after the other, interleaved ones hold frame after frame. With
  // 2 channels of 4 frames, frame 2 of channel 1 is at 1 * 4 + 2 = 6 when planar and at 2 * 2 + 1
  // = 5 when interleaved.
  const std::size_t n = static_cast<std::size_t>(audio.channels());
  const std::size_t frames = audio.samples.size() / n;
  std::vector<float> x(frames);
  for (std::size_t f = 0; f < frames; ++f) {
    x[f] = audio.planar ? audio.samples[c * frames + f] : audio.samples[f * n + c];
  }
  return pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::move(x), audio.sample_rate);
}

// The largest distance in cents of our YIN's voiced frames between `from` and
// `to` seconds from `hz`; fails when fewer than half of those frames are voiced.
double worst_cents(const pcm::AudioBuffer& mono, double from, double to, double hz) {
  const ContourThresholds thresholds{60.0f, 1000.0f, 0.5f, -50.0f, false};
  auto track = YinDetector().detect(mono, thresholds, pcm::CancelToken(), {});
  EXPECT_TRUE(track) << track.error();
  double worst = 0.0;
  int voiced = 0, frames = 0;
  for (const PitchFrame& f : track->frames) {
    // Positions are in samples of the buffer, so dividing by its rate gives seconds to compare
    // with the window.
    const double t = static_cast<double>(f.source_position) / mono.sample_rate;
    if (t < from || t > to) continue;
    ++frames;
    if (!f.pitch) continue;
    ++voiced;
    // The distance is taken without its sign, so sharp and flat count alike. Against 150 Hz, a
    // frame at 151 Hz is about 11.5 cents away and already misses the 10 cents the tests allow.
    worst = std::max(worst, std::fabs(1200.0 * std::log2(f.pitch->hz() / hz)));
  }
  // Unvoiced frames leave worst alone, so a render that lost its pitch entirely would return 0
  // cents and look perfect without this check.
  EXPECT_GE(2 * voiced, frames);
  return worst;
}

// With equal curves nothing may be processed, whether the source was prepared beforehand or is
// passed with the request. An output rate of 0 keeps the source rate, and naming that rate, 48000,
// must not start a conversion either.
TEST(Render, TargetEqualToTheSourceReturnsTheSelectionUntouched) {
  const SourcePitchCurve curve = flat_curve(kVoiced);
  for (const pcm::AudioBuffer& audio : {vowel_mono(), vowel_stereo(false), vowel_stereo(true)}) {
    const PreparedSource prepared = prepare_whole(audio, curve);
    for (RenderMode mode : kModes) {
      const FrameSpan selection{1000, 30000};
      auto from_prepared = render_prepared(mode, prepared, curve, selection, 0, pcm::CancelToken());
      auto from_source =
          render_source(mode, {selection, audio, curve, curve, 48000}, pcm::CancelToken());
      for (const auto* r : {&from_prepared, &from_source}) {
        ASSERT_TRUE(*r) << r->error();
        // Compared with exact equality, since even a harmless-looking rounding step would mean the
        // samples had gone through processing.
        EXPECT_TRUE((*r)->audio == *audio.slice_frames(1000, 30000));
        // The stats read changed, unchanged, limited, untracked: 30000 - 1000 = 29000 frames, all
        // unchanged.
        EXPECT_EQ((*r)->stats, (RenderStats{0, 29000, 0, 0}));
        EXPECT_EQ((*r)->selection_start, 1000u);
        EXPECT_EQ((*r)->output_end, 30000u);
      }
    }
  }
}

// An empty selection is valid even inside a raised stretch. It gives no samples and zero stats but
// keeps the layout and the planar flag of the source.
TEST(Render, EmptyOutputSpansTakeTheCopyingRoad) {
  const pcm::AudioBuffer audio = vowel_stereo(true);
  const SourcePitchCurve curve = flat_curve(kVoiced);
  const SourcePitchCurve up = shifted(curve, {0, kVowelFrames}, 3.0);
  auto r = render_source(RenderMode::Natural, {FrameSpan{20000, 20000}, audio, curve, up, 0},
                         pcm::CancelToken());
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->audio.samples.empty());
  EXPECT_TRUE(r->audio.layout.is_stereo() && r->audio.planar);
  EXPECT_EQ(r->stats, RenderStats{});
  // Reversed, but both ends on one output frame.
  auto reversed = render_source(RenderMode::Natural, {FrameSpan{4, 3}, audio, curve, up, 16000},
                                pcm::CancelToken());
  // At 16000 Hz, source frames 3 and 4 fall at 1.0 and 1.33, both output frame 1, so the output
  // span is empty although the selection runs backwards. It must be refused and not returned as an
  // empty render.
  ASSERT_FALSE(reversed);
  EXPECT_EQ(error_text(reversed.error()), "invalid synthesis input: invalid source selection");
}

// Conversion also applies when no pitch changes. The output positions scale with the rate: 4800 *
// 44100 / 48000 = 4410 and 43200 gives 39690, which leaves 35280 samples.
TEST(Render, UnchangedSelectionsAreConvertedToTheOutputRate) {
  const auto sine = testing_support::sine(440.0, 48000, 48000, 0.5);
  const pcm::AudioBuffer audio(pcm::ChannelLayout::mono(), sine, 48000);
  const SourcePitchCurve curve = flat_curve({0, 0});
  auto r = render_source(RenderMode::Classic, {FrameSpan{4800, 43200}, audio, curve, curve, 44100},
                         pcm::CancelToken());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->output_start, 4410u);
  EXPECT_EQ(r->output_end, 39690u);
  ASSERT_EQ(r->audio.samples.size(), 35280u);
  EXPECT_EQ(r->audio.sample_rate, 44100u);
  for (std::size_t n = 0; n < r->audio.samples.size(); n += 37) {
    // The first output sample is output frame 4410 of the whole signal, so that offset is added to
    // keep the phase of the original sine. A render that restarted time at the selection, or
    // slipped by a fraction of a sample, would miss the tolerance.
    const double t = static_cast<double>(n + 4410) / 44100.0;
    EXPECT_NEAR(r->audio.samples[n], 0.5 * std::sin(2 * std::numbers::pi * 440.0 * t), 2e-3) << n;
  }
}

// The main check of a real pitch change, for mono and planar stereo in both modes: layout and
// length stay, samples outside the change are exact copies, and the pitch inside reaches the
// target.
TEST(Render, ThreeSemitonesUpFollowTheTargetInBothModes) {
  const SourcePitchCurve curve = flat_curve(kVoiced);
  const FrameSpan note{12000, 36000};
  const SourcePitchCurve up = shifted(curve, note, 3.0);
  const auto change = pitch_change_spans(curve, up);
  ASSERT_EQ(change.size(), 1u);
  // Three semitones above 150 Hz is 150 * 2^(3/12), about 178.4 Hz, where 10 cents is roughly 1
  // Hz.
  const double target_hz = kVowelHz * std::exp2(3.0 / 12.0);
  for (const pcm::AudioBuffer& audio : {vowel_mono(), vowel_stereo(true)}) {
    const PreparedSource prepared = prepare_whole(audio, curve);
    for (RenderMode mode : kModes) {
      SCOPED_TRACE(std::string(render_mode_name(mode)) + " " + std::to_string(audio.channels()));
      auto r = render_prepared(mode, prepared, up, std::nullopt, 0, pcm::CancelToken());
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(r->audio.layout, audio.layout);
      EXPECT_EQ(r->audio.planar, audio.planar);
      ASSERT_EQ(r->audio.frames(), kVowelFrames);
      // Every frame of the change but its two ends, where the fade is still 0.
      EXPECT_EQ(r->stats.changed_frames, change[0].second - change[0].first - 2);
      // The two frames at the ends of the fade are counted as unchanged, so the two counts still
      // add up to the whole signal.
      EXPECT_EQ(r->stats.changed_frames + r->stats.unchanged_frames, kVowelFrames);
      EXPECT_EQ(r->stats.limited_frames, 0u);
      EXPECT_EQ(r->stats.untracked_frames, 0u);
      for (std::size_t c = 0; c < audio.channels(); ++c) {
        const pcm::AudioBuffer before = channel_of(audio, c), after = channel_of(r->audio, c);
        // Outside the change the source is copied bit for bit.
        for (std::uint64_t f = 0; f < kVowelFrames; ++f) {
          // The end of the span is exclusive, so the frame at change[0].second must already be a
          // plain copy.
          if (f < change[0].first || f >= change[0].second) {
            ASSERT_EQ(after.samples[f], before.samples[f]) << c << " " << f;
          }
        }
        // The note covers 0.25 to 0.75 s, and this window stays clear of its fades. The next one
        // lies before the note, where the vowel must keep its own pitch.
        EXPECT_LT(worst_cents(after, 0.3, 0.7, target_hz), 10.0) << c;
        EXPECT_LT(worst_cents(after, 0.08, 0.2, kVowelHz), 10.0) << c;
      }
      // Rendering through render_source and a temporary source gives the same.
      auto direct = render_source(mode, {std::nullopt, audio, curve, up, 0}, pcm::CancelToken());
      // render_source prepares its own source for the one call, so equal audio and stats show that
      // preparing once and rendering many times changes nothing.
      ASSERT_TRUE(direct);
      EXPECT_TRUE(direct->audio == r->audio);
      EXPECT_EQ(direct->stats, r->stats);
    }
  }
}

// An octave asks for a ratio of 2, above natural mode's limit. Limited frames are still changed
// frames, so their count cannot exceed the changed ones.
TEST(Render, AnOctaveUpIsLimitedInNaturalModeOnly) {
  const pcm::AudioBuffer audio = vowel_mono();
  const SourcePitchCurve curve = flat_curve(kVoiced);
  const SourcePitchCurve octave = shifted(curve, {12000, 36000}, 12.0);
  const PreparedSource prepared = prepare_whole(audio, curve);
  auto natural =
      render_prepared(RenderMode::Natural, prepared, octave, std::nullopt, 0, pcm::CancelToken());
  auto classic =
      render_prepared(RenderMode::Classic, prepared, octave, std::nullopt, 0, pcm::CancelToken());
  ASSERT_TRUE(natural && classic);
  EXPECT_GT(natural->stats.limited_frames, 0u);
  EXPECT_LE(natural->stats.limited_frames, natural->stats.changed_frames);
  EXPECT_EQ(classic->stats.limited_frames, 0u);
  EXPECT_GT(classic->stats.changed_frames, 0u);
  // Natural stops at 1.85 times the source pitch; classic reaches the octave.
  EXPECT_LT(worst_cents(channel_of(natural->audio, 0), 0.35, 0.65, 150.0 * 1.85), 10.0);
  // Natural mode ends near 277.5 Hz, about 135 cents below the 300 Hz reached here, so a tolerance
  // of 10 cents tells the two results apart.
  EXPECT_LT(worst_cents(channel_of(classic->audio, 0), 0.35, 0.65, 300.0), 10.0);
}

TEST(Render, ChangedFramesWithoutARunCountAsUntracked) {
  // The curve stays voiced through a silent stretch, where no epoch is found.
  std::vector<float> x = testing_support::vowel(kVowelRate, kVowelFrames, kVowelHz);
  // The raised span, 20480 to 30720, lies wholly inside this silence, so there is nothing to shift
  // although the curve asks for it.
  std::fill(x.begin() + 15000, x.begin() + 35000, 0.0f);
  const pcm::AudioBuffer audio(pcm::ChannelLayout::mono(), x, kVowelRate);
  const SourcePitchCurve curve = flat_curve(kVoiced);
  const SourcePitchCurve up = shifted(curve, {20480, 30720}, 3.0);
  const PreparedSource prepared = prepare_whole(audio, curve);
  // One run on each side of the silence and none across it.
  ASSERT_EQ(prepared.runs().size(), 2u);
  for (RenderMode mode : kModes) {
    auto r = render_prepared(mode, prepared, up, FrameSpan{10000, 40000}, 0, pcm::CancelToken());
    ASSERT_TRUE(r) << r.error();
    // The change starts at 20224, 256 frames ahead of the shifted span, which makes 10496
    // untracked frames. They are copied from the source and so also belong to the 30000 unchanged
    // ones: the two counts overlap.
    EXPECT_EQ(r->stats, (RenderStats{0, 30000, 0, 30720 - 20224}));
    EXPECT_TRUE(r->audio == *audio.slice_frames(10000, 40000));
  }
}

// A source prepared for a region can serve only selections whose needed samples lie within it.
// Each request is also rendered from the fully prepared source, where it must succeed, so a
// refusal is due to the region and not to the request.
TEST(Render, ContextMustLieInsideThePreparedRegion) {
  const auto audio = std::make_shared<const pcm::AudioBuffer>(vowel_mono());
  const auto curve = std::make_shared<const SourcePitchCurve>(flat_curve(kVoiced));
  const SourcePitchCurve up = shifted(*curve, {0, kVowelFrames}, 2.0);
  auto part = PreparedSource::prepare(audio, curve, {10000, 20000}, pcm::CancelToken());
  auto whole = PreparedSource::prepare(audio, curve, pcm::CancelToken());
  ASSERT_TRUE(part && whole);
  const std::string outside =
      "invalid synthesis input: render selection needs waveform context outside the prepared "
      "region";
  // At the source rate the whole region may be selected, and one frame past its end is refused.
  // Conversion to 44100 Hz also reads samples around the selection, so the full region fails
  // there, while a margin of 100 frames on each side is enough.
  struct Case {
    FrameSpan selection;
    std::uint32_t rate;
    bool inside;
  } cases[] = {
      {{10000, 20000}, 0, true},  {{12000, 15000}, 0, true},      {{5000, 15000}, 0, false},
      {{15000, 20001}, 0, false}, {{10000, 20000}, 44100, false}, {{10100, 19900}, 44100, true},
  };
  for (const Case& c : cases) {
    for (RenderMode mode : kModes) {
      auto r = render_prepared(mode, *part, up, c.selection, c.rate, pcm::CancelToken());
      ASSERT_EQ(r.has_value(), c.inside) << c.selection.first << " " << c.rate;
      if (!r) {
        EXPECT_EQ(error_text(r.error()), outside);
      }
      EXPECT_TRUE(render_prepared(mode, *whole, up, c.selection, c.rate, pcm::CancelToken()));
    }
  }
}

TEST(Render, RefusesBadRequests) {
  const pcm::AudioBuffer audio = vowel_mono();
  const SourcePitchCurve curve = flat_curve(kVoiced);
  const SourcePitchCurve up = shifted(curve, {10000, 20000}, 2.0);
  // One frame shorter than the audio, the smallest mismatch in length.
  const SourcePitchCurve shorter = flat_curve(kVoiced, 150.0f, kVowelFrames - 1);
  const SourcePitchCurve other_rate = flat_curve(kVoiced, 150.0f, kVowelFrames, 44100);
  // 7999 Hz is one below the lowest accepted rate. The curve has the same rate and length, so the
  // time base matches and only the rate can be refused.
  const pcm::AudioBuffer slow(pcm::ChannelLayout::mono(), std::vector<float>(1000), 7999);
  const SourcePitchCurve slow_curve = flat_curve({0, 0}, 150.0f, 1000, 7999);
  const std::string mismatch =
      "invalid synthesis input: pitch curve does not match the PCM time base";
  // Each request has a single defect and the full text is compared. The reversed selection 500 to
  // 400 is refused over its size, unlike 4 to 3 at 16000 Hz above, whose empty output span leads
  // to a different message.
  struct Case {
    const char* name;
    RenderRequest request;
    std::string text;
  } cases[] = {
      {"target of another length", {std::nullopt, audio, curve, shorter, 0}, mismatch},
      {"target of another rate", {std::nullopt, audio, curve, other_rate, 0}, mismatch},
      {"source curve of another length", {std::nullopt, audio, shorter, up, 0}, mismatch},
      {"rate",
       {std::nullopt, slow, slow_curve, slow_curve, 0},
       "invalid synthesis input: sample rate must be 8000 to 192000 Hz"},
      {"output rate",
       {std::nullopt, audio, curve, up, 200000},
       "invalid synthesis input: output sample rate must be 8000 to 192000 Hz"},
      {"selection past the end",
       {FrameSpan{0, kVowelFrames + 1}, audio, curve, up, 0},
       "invalid synthesis input: render selection is outside the source"},
      {"reversed selection",
       {FrameSpan{500, 400}, audio, curve, up, 0},
       "synthesis result is too large to allocate"},
  };
  for (const Case& c : cases) {
    auto r = render_source(RenderMode::Natural, c.request, pcm::CancelToken());
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(error_text(r.error()), c.text) << c.name;
  }
  const PreparedSource prepared = prepare_whole(audio, curve);
  // The prepared road has its own target curve to check, because preparation saw only the source
  // curve.
  EXPECT_EQ(error_text(render_prepared(RenderMode::Classic, prepared, shorter, std::nullopt, 0,
                                       pcm::CancelToken())
                           .error()),
            mismatch);
  // Both entry points must notice a token cancelled before the call, in either mode, and return
  // the error instead of audio.
  pcm::CancelToken cancelled;
  cancelled.cancel();
  for (RenderMode mode : kModes) {
    EXPECT_EQ(error_text(render_prepared(mode, prepared, up, std::nullopt, 0, cancelled).error()),
              "synthesis cancelled");
    EXPECT_EQ(
        error_text(render_source(mode, {std::nullopt, audio, curve, up, 0}, cancelled).error()),
        "synthesis cancelled");
  }
}

// Parsing is case-sensitive and gives nullopt for an unknown name. The names and profile ids are
// compared as literal text, so renaming one has to be a deliberate change here too.
TEST(RenderMode, NamesAndProfiles) {
  EXPECT_EQ(render_mode_name(RenderMode::Natural), "natural");
  EXPECT_EQ(render_mode_name(RenderMode::Classic), "classic");
  EXPECT_EQ(parse_render_mode("classic"), RenderMode::Classic);
  EXPECT_EQ(parse_render_mode("natural"), RenderMode::Natural);
  EXPECT_EQ(parse_render_mode("Natural"), std::nullopt);
  EXPECT_EQ(RenderProfile(RenderMode::Natural).id(), "td-psola-v1");
  EXPECT_EQ(RenderProfile(RenderMode::Classic).id(), "period-splice-v1");
}

}  // namespace
}  // namespace pitch
