// Harmony voice keys and the request cache in front of the voice-input preparation.
#include "ludmark/service/render/voice_keys.h"

#include <gtest/gtest.h>

#include <memory>

namespace ludmark {
namespace {

// The level lands in the one pitch frame. Two calls with the same level give equal content in
// separate objects, which lets the tests tell lookup by content from lookup by address.
std::shared_ptr<const AnalysisResult> analysis(float level) {
  AnalysisResult a;
  a.pitch.source_rate = 48000;
  a.pitch.analysis_rate = pitch::ANALYSIS_RATE;
  a.pitch.analysis_hop = pitch::ANALYSIS_HOP;
  a.pitch.source_frames = 4800;
  a.pitch.frames.push_back({0, 0, std::nullopt, 0.0f, 0.0f, std::nullopt, level});
  a.notes.rate = 48000;
  a.notes.source_frames = 4800;
  return std::make_shared<const AnalysisResult>(std::move(a));
}

// Everything but the analysis is fixed, so two requests from here differ just where their analyses
// do.
VoiceRequest request_with(std::shared_ptr<const AnalysisResult> a) {
  VoiceRequest r;
  r.fingerprint = {64, std::string(64, 'd')};
  r.clip = ClipId{base::Uuid{3, 4}};
  r.analysis = std::move(a);
  r.voice.id = 2;
  r.voice.mode.rule = pitch::VoiceMode::Fixed{4};
  return r;
}

// A voice that is moved, panned, muted or given another gain must find its prepared input again.
// What changes its pitch or rendering mode must not.
TEST(VoiceKeys, PlacementAndMixNeverChangeTheRequest) {
  const AnalysisDigests d{};
  const auto base = request_with(analysis(-20.0f));
  // The fingerprint, clip and digests stay the same in each call, so a different key can come only
  // from the voice, mode or tuning passed in.
  auto key = [&](const pitch::VoiceSpec& v, pitch::RenderMode m = pitch::RenderMode::Natural,
                 float a4 = 440.0f) {
    return *voice_request_key(base.fingerprint, base.clip, d, v, m, a4);
  };
  const auto original = key(base.voice);
  // The five placement and mix fields change together, so one comparison shows that none of them
  // reaches the key.
  auto moved = base.voice;
  moved.settings.offset_frames = 4800;
  moved.settings.mix.gain = 0.5f;
  moved.settings.mix.pan = -1.0f;
  moved.settings.mix.mute = true;
  moved.settings.mix.solo = true;
  EXPECT_EQ(key(moved), original);
  // Each variant starts again from the base voice and changes one thing, so no difference can hide
  // behind another.
  auto detuned = base.voice;
  detuned.settings.fine_cents = 5.0f;
  EXPECT_NE(key(detuned), original);
  auto other_mode = base.voice;
  other_mode.mode.rule = pitch::VoiceMode::Fixed{3};
  EXPECT_NE(key(other_mode), original);
  EXPECT_NE(key(base.voice, pitch::RenderMode::Classic), original);
  EXPECT_NE(key(base.voice, pitch::RenderMode::Natural, 442.0f), original);

  // Input and map are shared here. b changes the transient source alone and c moves the end by one
  // frame, from 100 to 101.
  const base::Sha256Digest input{};
  const auto map = resample::TimeMap::identity(4800);
  auto a = voice_render_key({input, &map, TransientSource::Corrected, 48000, {0, 100}});
  auto b = voice_render_key({input, &map, TransientSource::Recording, 48000, {0, 100}});
  auto c = voice_render_key({input, &map, TransientSource::Corrected, 48000, {0, 101}});
  ASSERT_TRUE(a && b && c);
  EXPECT_NE(*a, *b);
  EXPECT_NE(*a, *c);
}

struct Preparer {
  int calls = 0;
  // The callback holds this object's address, so the Preparer must outlive it. With cancel_during
  // set, token must not be null.
  PrepareVoiceInput prepare(bool cancel_during = false, pcm::CancelToken* token = nullptr) {
    return [this, cancel_during,
            token](const pcm::CancelToken&) -> std::expected<PreparedVoiceInput, EngineError> {
      ++calls;
      // Cancelling from inside imitates a cancel that arrives while preparation is under way and
      // still succeeds.
      if (cancel_during) token->cancel();
      PreparedVoiceInput p;
      p.input = std::make_shared<const int>(calls);
      // Different marks show later that the input and origin digests were not swapped in the
      // cache.
      p.input_key[0] = 7;
      p.origin_key[0] = 8;
      return p;
    };
  }
};

TEST(VoiceKeys, RequestsArePreparedOnceAndNeverStoredWhenCancelled) {
  auto runtime = *RenderRuntime::create(EngineConfig{});
  Preparer prep;
  const auto request = request_with(analysis(-20.0f));

  pcm::CancelToken cancelled;
  // The token checked by the resolver is the one the callback cancels.
  auto first = resolve_voice_input(*runtime, request, prep.prepare(true, &cancelled), cancelled);
  ASSERT_TRUE(first);
  EXPECT_TRUE(std::holds_alternative<PreparedVoiceInput>(*first));  // returned, not stored
  EXPECT_EQ(runtime->voice_inputs.size(), 0u);

  pcm::CancelToken token;
  // The count reaches 2 because the cancelled attempt left nothing to find.
  auto fresh = resolve_voice_input(*runtime, request, prep.prepare(), token);
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(std::holds_alternative<PreparedVoiceInput>(*fresh));
  EXPECT_EQ(prep.calls, 2);

  // An equal analysis in another object finds the same request.
  const auto twin = request_with(analysis(-20.0f));
  // A hit gives back the digests instead of a prepared input, and the count stays at 2.
  auto stored = resolve_voice_input(*runtime, twin, prep.prepare(), token);
  ASSERT_TRUE(stored);
  ASSERT_TRUE(std::holds_alternative<std::shared_ptr<const VoiceInputDigests>>(*stored));
  EXPECT_EQ(std::get<0>(*stored)->input[0], 7);
  EXPECT_EQ(std::get<0>(*stored)->origin[0], 8);
  EXPECT_EQ(prep.calls, 2);

  // The rendered voice is known once its render key holds a buffer.
  const auto map = resample::TimeMap::identity(4800);
  // The level of -30 makes a request that was never prepared. The next check uses the known
  // request, but no buffer is stored for it yet.
  EXPECT_FALSE(*voice_render_cached(*runtime, request_with(analysis(-30.0f)), map,
                                    TransientSource::Corrected, 48000, 0, 100));
  EXPECT_FALSE(
      *voice_render_cached(*runtime, request, map, TransientSource::Corrected, 48000, 0, 100));
  // The key must repeat the lookup's map, source, rate and range, with the input digest taken from
  // the cache.
  auto render = voice_render_key(
      {std::get<0>(*stored)->input, &map, TransientSource::Corrected, 48000, {0, 100}});
  // The charge of 400 is 100 mono samples of 4 bytes each.
  runtime->rendered.insert(*render,
                           std::make_shared<const pcm::AudioBuffer>(pcm::ChannelLayout::mono(),
                                                                    std::vector<float>(100), 48000),
                           400);
  EXPECT_TRUE(
      *voice_render_cached(*runtime, request, map, TransientSource::Corrected, 48000, 0, 100));
  EXPECT_FALSE(
      *voice_render_cached(*runtime, request, map, TransientSource::Recording, 48000, 0, 100));
}

}  // namespace
}  // namespace ludmark
