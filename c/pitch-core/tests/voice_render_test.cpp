/*
 * Renders harmony voices from one shared synthetic vowel and checks the frame range, the formant
 * step, the guide gating and the spans reported as changed between two plans. The rendering tests
 * ask the shared recording for a plan, render it over a source range and compare the samples with
 * a second render. Where a variant is needed, they copy the plan and edit one field, which leaves
 * the recording and the other plans alone. The gate is also run directly on buffers of ones,
 * without any rendering.
 */
#include "pitch/voices/voice_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "fx/formant/plan.h"
#include "pitch_test/note_tracks.h"
#include "pitch_test/synthesis_fixtures.h"

namespace {

using pitch::FrameSpan;
using pitch::HarmonyRenderError;
using pitch::HarmonyVoicePlan;
using pitch::VoiceMode;
using pitch::VoiceSpec;

constexpr std::uint32_t kRate = 48000;
constexpr std::uint64_t kHop = 768;  // source frames per 16 ms frame at 48 kHz

// The synthetic vowel with a pitch track that holds its 150 Hz, as two notes.
struct Vocal {
  // Members are initialised in the order they are declared, and the later ones read the earlier:
  // audio, curve and notes need track, and prepared needs audio and curve. Keep that order when
  // adding or moving a field.
  pitch::PitchTrack track = pitch_test::TrackBuilder(kRate)
                                .silence(4)
                                .hold(30, 150.0f)
                                .silence(4)
                                .hold(30, 150.0f)
                                .silence(4)
                                .build();
  std::shared_ptr<const pcm::AudioBuffer> audio =
      std::make_shared<const pcm::AudioBuffer>(pitch_test::vowel_mono(track.source_frames));
  std::shared_ptr<const pitch::SourcePitchCurve> curve =
      std::make_shared<const pitch::SourcePitchCurve>(*pitch::SourcePitchCurve::from_track(track));
  pitch::NoteSequence notes{kRate, track.source_frames, {}, 1};
  pitch::PreparedSource prepared =
      *pitch::PreparedSource::prepare(audio, curve, pcm::CancelToken());

  Vocal() {
    // The two notes cover exactly the held runs of the track: frames 4 to 34 are samples 3072 to
    // 26112, and frames 38 to 68 are samples 29184 to 52224. The four silent frames between them
    // stay outside both notes.
    EXPECT_TRUE(notes.insert_note(track, 4 * kHop, 34 * kHop, std::nullopt));
    EXPECT_TRUE(notes.insert_note(track, 38 * kHop, 68 * kHop, std::nullopt));
  }
  std::uint64_t frames() const { return track.source_frames; }

  // Returns the plan by value, so a test can change a copy's curve shift or guides freely. The
  // error text is only evaluated when the check fails, so p.error() is not touched on success.
  HarmonyVoicePlan plan(VoiceMode mode, float formant = 0.0f) const {
    VoiceSpec spec{1, {}, std::move(mode), {}};
    spec.settings.formant_semitones = formant;
    auto p = pitch::plan_harmony_voices(spec, notes, *curve, 440.0, pcm::CancelToken());
    EXPECT_TRUE(p) << pitch::error_text(p.error());
    return std::move(*p);
  }
};

// Built once, on the first call, and then shared by the tests as a const object. A failed check in
// the constructor is therefore reported under whichever test happens to run first.
const Vocal& vocal() {
  static const Vocal v;
  return v;
}

const pitch::RenderProfile kNatural(pitch::RenderMode::Natural);

std::expected<pitch::RenderedSelection, HarmonyRenderError> render(const HarmonyVoicePlan& plan,
                                                                   std::uint64_t start,
                                                                   std::uint64_t end) {
  return pitch::render_voice_stem(vocal().prepared, plan, kNatural, start, end, pcm::CancelToken());
}

TEST(VoiceRender, RendersExactlyTheRequestedFramesUpToTheRecordingsEnd) {
  const std::uint64_t n = vocal().frames();
  // Zero leaves the formants alone, while 3 makes the resynthesis work on a wider window than the
  // selection. Context runs out at the recording's end, yet both must still deliver all 2000
  // frames.
  for (float formant : {0.0f, 3.0f}) {
    const HarmonyVoicePlan plan = vocal().plan({VoiceMode::Fixed{3}}, formant);
    auto last = render(plan, n - 2000, n);
    ASSERT_TRUE(last) << pitch::error_text(last.error());
    EXPECT_EQ(last->audio.frames(), 2000u);
    EXPECT_EQ(last->audio.sample_rate, kRate);
    EXPECT_EQ(last->audio.layout, pcm::ChannelLayout::mono());
    EXPECT_EQ(last->selection_start, n - 2000);
    EXPECT_EQ(last->output_end, n);
    // A selection one frame too long is refused outright, not shortened or padded with silence.
    auto past = render(plan, n - 2000, n + 1);
    ASSERT_FALSE(past);
    EXPECT_EQ(pitch::error_text(past.error()),
              "invalid harmony voice: voice selection is outside the recording");
  }
}

TEST(VoiceRender, AFormantShiftWidensTheResynthesisButNotTheResult) {
  const HarmonyVoicePlan plain = vocal().plan({VoiceMode::Fixed{3}});
  const HarmonyVoicePlan shifted = vocal().plan({VoiceMode::Fixed{3}}, 3.0f);
  const std::uint64_t start = 20000, end = 30000;
  // Without a shift the window is the selection itself. With one, it reaches out on both sides,
  // because the formant step needs audio around the frames it returns.
  EXPECT_EQ(*pitch::voice_render_window(plain, start, end), (FrameSpan{start, end}));
  const FrameSpan window = *pitch::voice_render_window(shifted, start, end);
  EXPECT_LT(window.first, start);
  EXPECT_GT(window.second, end);

  auto a = render(plain, start, end);
  auto b = render(shifted, start, end);
  ASSERT_TRUE(a && b) << pitch::error_text(b.error());
  ASSERT_EQ(b->audio.frames(), end - start);
  EXPECT_NE(a->audio.samples, b->audio.samples);  // the formants moved

  // The engine's pooled form gives the same samples through its own formant step.
  struct EngineError {
    std::string text;
  };
  const auto formant = *fx::FormantPlan::create(kRate);
  int steps = 0;
  // The step receives the audio of the whole widened window, which is why source_start must equal
  // window.first, and returns only the selected frames. The checks inside prove that the plan's
  // 3.0f arrives in the settings unchanged.
  pitch::FormantStep<EngineError> step =
      [&](const pcm::AudioBuffer& source, std::uint64_t source_start, std::uint64_t source_frames,
          std::uint64_t s, std::uint64_t e, const fx::FormantSettings& settings,
          const pcm::CancelToken& cancel) -> std::expected<pcm::AudioBuffer, EngineError> {
    ++steps;
    EXPECT_EQ(source_start, window.first);
    EXPECT_EQ(settings, (fx::FormantSettings{3.0f, 1.0f, 0.0f}));
    auto r = formant.apply(source, source_start, source_frames, s, e,
                           fx::FormantSettingsSource::constant(settings), cancel);
    // The formant error is turned into the caller's own error type here, since the step may only
    // fail with EngineError.
    if (!r) return std::unexpected(EngineError{fx::error_text(r.error())});
    return std::move(*r);
  };
  auto pooled = pitch::render_voice_stem_pooled(vocal().prepared, shifted, kNatural, start, end,
                                                step, pcm::CancelToken());
  ASSERT_TRUE(pooled);
  // Counting the calls shows that the supplied step really ran, and ran once, so the equal samples
  // below are its work.
  EXPECT_EQ(steps, 1);
  EXPECT_EQ(pooled->audio, b->audio);

  // A failure of the step must come back untouched as alternative 1 of the error variant.
  // Alternative 0 is kept for harmony render errors, so a caller can tell the two apart.
  pitch::FormantStep<EngineError> failing =
      [](auto&&...) -> std::expected<pcm::AudioBuffer, EngineError> {
    return std::unexpected(EngineError{"audio rendering worker failed"});
  };
  auto engine_failure = pitch::render_voice_stem_pooled(vocal().prepared, shifted, kNatural, start,
                                                        end, failing, pcm::CancelToken());
  ASSERT_FALSE(engine_failure);
  ASSERT_EQ(engine_failure.error().index(), 1u);
  EXPECT_EQ(std::get<1>(engine_failure.error()).text, "audio rendering worker failed");
  // Returning the source unchanged gives more frames than the 10000 selected, as the window is
  // wider on both sides. The step itself succeeds, so the refusal is a harmony error, alternative
  // 0.
  pitch::FormantStep<EngineError> short_step = [](const pcm::AudioBuffer& source, auto&&...)
      -> std::expected<pcm::AudioBuffer, EngineError> { return source; };  // the whole window
  auto mismatched = pitch::render_voice_stem_pooled(vocal().prepared, shifted, kNatural, start, end,
                                                    short_step, pcm::CancelToken());
  ASSERT_FALSE(mismatched);
  ASSERT_EQ(mismatched.error().index(), 0u);
  EXPECT_EQ(pitch::error_text(std::get<0>(mismatched.error())),
            "invalid harmony voice: formant output is incompatible with the voice plan");
}

TEST(VoiceRender, AMidiVoiceSoundsOnlyInsideItsGuidesWithShortFades) {
  const pitch::NoteSequence& notes = vocal().notes;
  // The first guide begins 3000 frames into its note and the second exactly at its note's start,
  // so the gate is tested both in mid-note and on a note edge.
  const pitch::SampleSpan first{notes.notes[0].range.start + 3000,
                                notes.notes[0].range.start + 9000};
  const pitch::SampleSpan second{notes.notes[1].range.start, notes.notes[1].range.start + 8000};
  const HarmonyVoicePlan guided = vocal().plan({VoiceMode::Midi{{{first, 57}, {second, 59}}}});
  // Same curve but no gate, which makes this render the reference: any difference between the two
  // outputs comes from the gate alone.
  HarmonyVoicePlan ungated = guided;
  ungated.guide_spans.reset();
  const std::uint64_t n = vocal().frames();
  auto voice = render(guided, 0, n);
  auto open = render(ungated, 0, n);
  ASSERT_TRUE(voice && open);
  const auto& v = voice->audio.samples;
  const auto& o = open->audio.samples;
  ASSERT_EQ(v.size(), n);
  // The spans are 6000 and 8000 frames long, so each has room for a full 2.5 ms fade at both ends.
  const std::uint64_t fade = kRate / 400;  // 120 frames
  for (std::uint64_t i = 0; i < n; ++i) {
    // Spans are half-open: the frame at end already counts as outside and must be silent.
    const pitch::SampleSpan* in = first.start <= i && i < first.end     ? &first
                                  : second.start <= i && i < second.end ? &second
                                                                        : nullptr;
    if (in == nullptr) {
      ASSERT_EQ(v[i], 0.0f) << i;
    } else if (i >= in->start + fade && i + fade < in->end) {
      // Away from the edges the gain is exactly one, so the samples must match bit for bit. In the
      // first span these are offsets 120 to 5879.
      ASSERT_EQ(v[i], o[i]) << i;
    } else {
      // Within a fade the gain lies between 0 and 1, so the magnitude can only shrink.
      ASSERT_LE(std::fabs(v[i]), std::fabs(o[i])) << i;
    }
  }
}

TEST(VoiceRender, GateFadesEachGuideSpanAtItsEdges) {
  struct Case {
    const char* name;
    std::vector<FrameSpan> spans;
    std::uint64_t first;  // source position of the buffer's first frame
    std::vector<std::pair<std::uint64_t, double>> gains;  // (buffer frame, gain)
  };
  // The gain is the distance to the nearer end frame divided by the fade length. In {1000, 3000}
  // frame 1060 gives 60 / 120 = 0.5, and so does 2939, being 60 before the last frame, 2999. The
  // 41 frames of {100, 141} fade over 20, so full gain is met at frame 120 alone. Two frames are
  // both end frames, and fading them would leave nothing.
  const Case cases[] = {
      {"three frames fade over one",
       {{10, 13}},
       8,
       {{1, 0.0}, {2, 0.0}, {3, 1.0}, {4, 0.0}, {5, 0.0}}},
      {"two frames do not fade", {{10, 12}}, 10, {{0, 1.0}, {1, 1.0}, {2, 0.0}}},
      {"2.5 ms at 48 kHz",
       {{1000, 3000}},
       0,
       {{999, 0.0},
        {1000, 0.0},
        {1060, 0.5},
        {1120, 1.0},
        {2000, 1.0},
        {2939, 0.5},
        {2999, 0.0},
        {3000, 0.0}}},
      {"a short span fades over half its length",
       {{100, 141}},
       0,
       {{100, 0.0}, {110, 0.5}, {120, 1.0}, {140, 0.0}}},
      {"spans before the buffer are skipped",
       {{0, 50}, {60, 70}, {5000, 6000}},
       4000,
       {{0, 0.0}, {1000, 0.0}, {1500, 1.0}}},
  };
  for (const Case& c : cases) {
    for (bool planar : {false, true}) {
      // The gate works in place, so each run needs a fresh buffer. As its samples are all one,
      // what remains after the call is the gain itself.
      pcm::AudioBuffer ones(pcm::ChannelLayout::stereo(), std::vector<float>(2 * 4000, 1.0f), kRate,
                            planar);
      ASSERT_TRUE(pitch::gate_to_guides(ones, c.first, c.spans, pcm::CancelToken())) << c.name;
      for (auto [frame, gain] : c.gains) {
        // Planar audio holds 4000 left samples and then 4000 right ones; interleaved audio
        // alternates them.
        const float left = planar ? ones.samples[frame] : ones.samples[2 * frame];
        const float right = planar ? ones.samples[4000 + frame] : ones.samples[2 * frame + 1];
        EXPECT_FLOAT_EQ(left, static_cast<float>(gain)) << c.name << " frame " << frame;
        EXPECT_EQ(left, right) << c.name;
      }
    }
  }
  pcm::CancelToken cancelled;
  cancelled.cancel();
  pcm::AudioBuffer buffer(pcm::ChannelLayout::mono(), std::vector<float>(10, 1.0f), kRate);
  auto stopped = pitch::gate_to_guides(buffer, 0, std::vector<FrameSpan>{{0, 5}}, cancelled);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(pitch::error_text(stopped.error()), "harmony cancelled");
}

TEST(VoiceRender, ChangedSpansFollowCurvesFormantShiftsAndGuides) {
  const std::uint64_t n = vocal().frames();
  const FrameSpan whole{0, n};
  const HarmonyVoicePlan third = vocal().plan({VoiceMode::Fixed{3}});
  const HarmonyVoicePlan fifth = vocal().plan({VoiceMode::Fixed{7}});
  const pitch::PreparedSource& source = vocal().prepared;

  auto same = pitch::voice_changed_spans(third, third, source);
  ASSERT_TRUE(same);
  EXPECT_TRUE(same->empty());

  auto retuned = pitch::voice_changed_spans(fifth, third, source);
  ASSERT_TRUE(retuned);
  ASSERT_FALSE(retuned->empty());
  // The argument orders differ: the voice call names fifth first, the source call names third
  // first.
  EXPECT_EQ(*retuned, *source.changed_spans(third.curve, fifth.curve));

  HarmonyVoicePlan formant = third;
  formant.formant_semitones = 2.0f;
  // A different shift alters the sound everywhere, so the whole recording is reported although the
  // curves are equal.
  EXPECT_EQ(*pitch::voice_changed_spans(formant, third, source), std::vector<FrameSpan>{whole});
  HarmonyVoicePlan nan = third;
  nan.formant_semitones = std::nanf("");
  // NaN is not equal even to itself, so a plan compared with itself still counts as changed
  // throughout.
  EXPECT_EQ(*pitch::voice_changed_spans(nan, nan, source), std::vector<FrameSpan>{whole});

  // Under an unchanged shift every span widens to whole formant blocks.
  HarmonyVoicePlan third_shifted = third, fifth_shifted = fifth;
  third_shifted.formant_semitones = fifth_shifted.formant_semitones = 3.0f;
  auto blocks = pitch::voice_changed_spans(fifth_shifted, third_shifted, source);
  ASSERT_TRUE(blocks);
  const auto geometry = *fx::stft_geometry_for_rate(kRate);
  const std::uint64_t block = *fx::FormantPlan::block_frames(geometry);
  // The spans are paired by index below, which is only valid if widening neither merged nor split
  // any.
  ASSERT_EQ(blocks->size(), retuned->size());
  for (std::size_t i = 0; i < blocks->size(); ++i) {
    EXPECT_LE((*blocks)[i].first, (*retuned)[i].first);
    EXPECT_GE((*blocks)[i].second, (*retuned)[i].second);
    EXPECT_EQ((*blocks)[i].first % block, 0u);
  }

  HarmonyVoicePlan guided = third, other_guides = third;
  guided.guide_spans = std::vector<FrameSpan>{{100, 200}};
  other_guides.guide_spans = std::vector<FrameSpan>{{300, 400}, {500, 600}};
  // Gaining or losing guides altogether changes the whole recording, in either direction.
  EXPECT_EQ(*pitch::voice_changed_spans(guided, third, source), std::vector<FrameSpan>{whole});
  EXPECT_EQ(*pitch::voice_changed_spans(third, guided, source), std::vector<FrameSpan>{whole});
  EXPECT_TRUE(pitch::voice_changed_spans(guided, guided, source)->empty());
  // When both plans have guides, the spans of both are reported: the first plan's, then the
  // second's, neither sorted nor merged.
  EXPECT_EQ(*pitch::voice_changed_spans(other_guides, guided, source),
            (std::vector<FrameSpan>{{300, 400}, {500, 600}, {100, 200}}));
}

}  // namespace
