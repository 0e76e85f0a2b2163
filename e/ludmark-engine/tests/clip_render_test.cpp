// A clip's source frames, its direct edits, its formant reach and its rendered
// ranges, with a hand-made pitch revision.
#include "ludmark/service/render/clip_render.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

namespace ludmark {
namespace {

// The two sines peak below 0.5 together and depend on the frame index alone, so two recordings of
// one length are identical and no sample clips.
SharedBuffer recording(std::uint64_t frames) {
  std::vector<float> s(frames);
  for (std::uint64_t i = 0; i < frames; ++i)
    s[i] = static_cast<float>(0.3 * std::sin(0.021 * i) + 0.2 * std::sin(0.063 * i));
  return std::make_shared<const pcm::AudioBuffer>(pcm::ChannelLayout::mono(), std::move(s), 48000);
}

// The clip shares ownership of the buffer but only points at the map, so the map must stay alive
// as long as the clip is used. No revision, formant plan or listener is set; tests add those one
// at a time.
ClipRenderContext clip_of(SharedBuffer buffer, const resample::TimeMap& map) {
  ClipRenderContext clip;
  clip.buffer = std::move(buffer);
  clip.source_rate = 48000;
  clip.map = &map;
  return clip;
}

// Stands for a resynthesis: the stored frames, so that both roads can be compared.
// The calls are counted from the pool's threads.
RevisionRender stored_frames(SharedBuffer buffer, std::atomic<int>* calls) {
  // The buffer is captured by value and so lives as long as the function, while the counter is a
  // plain pointer that the caller must keep alive. The slice result is dereferenced directly, so a
  // and b must lie within the buffer.
  return [buffer, calls](
             const pitch::RenderRequest*, std::uint64_t a, std::uint64_t b,
             const pcm::CancelToken&) -> std::expected<pcm::AudioBuffer, pitch::SynthesisError> {
    ++*calls;
    return *buffer->slice_frames(a, b);
  };
}

TEST(ClipRender, SourceFramesAreBorrowedWholeCopiedOrResynthesised) {
  const auto map = resample::TimeMap::identity(1000);
  auto clip = clip_of(recording(1000), map);
  pcm::CancelToken token;
  // With no revision and the full range, the very same buffer comes back; comparing pointers, not
  // samples, shows that nothing was copied.
  EXPECT_EQ(clip_source_range(clip, nullptr, 0, 1000, token)->get(), clip.buffer.get());
  auto part = clip_source_range(clip, nullptr, 100, 300, token);
  ASSERT_TRUE(part);
  EXPECT_EQ(**part, *clip.buffer->slice_frames(100, 300));
  // Frames 900..1200 run past the 1000 stored ones. The request is refused with an Audio error,
  // not shortened to 900..1000.
  auto past = clip_source_range(clip, nullptr, 900, 1200, token);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().kind(), EngineError::Kind::Audio);

  std::atomic<int> calls{0};
  clip.revision = stored_frames(clip.buffer, &calls);
  // Once a revision is set, even the full range goes through it, so the borrowed buffer is no
  // longer returned and the counter reads exactly one call.
  auto whole = clip_source_range(clip, nullptr, 0, 1000, token);
  ASSERT_TRUE(whole);
  EXPECT_NE(whole->get(), clip.buffer.get());  // the revision's own render
  EXPECT_EQ(calls, 1);
  clip.revision =
      [](const pitch::RenderRequest*, std::uint64_t, std::uint64_t,
         const pcm::CancelToken&) -> std::expected<pcm::AudioBuffer, pitch::SynthesisError> {
    return std::unexpected(pitch::SynthesisError{});
  };
  // An error returned by the revision reaches the caller as an EngineError of kind Synthesis.
  auto failed = clip_source_range(clip, nullptr, 0, 10, token);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), EngineError::Kind::Synthesis);
}

TEST(ClipRender, DirectEditsNeedAnUnstretchedProjectRenderedClipByClip) {
  const auto identity = resample::TimeMap::identity(1000);
  const auto stretched = *resample::TimeMap::from_points({{0, 0}, {1000, 1500}});
  std::atomic<int> calls{0};
  struct Case {
    bool render_flag, stretch, formant, revision, edit_flag, direct;
  };
  // The expected last column is true when at least one of formant, revision and edit_flag is set
  // and both render_flag and stretch are false. The last two rows set all three edits, so that
  // only the render flag or the stretch can be what turns the answer off.
  const Case cases[] = {
      {false, false, false, false, false, false}, {false, false, true, false, false, true},
      {false, false, false, true, false, true},   {false, false, false, false, true, true},
      {true, false, true, true, true, false},     {false, true, true, true, true, false},
  };
  auto plan = std::make_shared<const fx::FormantPlan>(*fx::FormantPlan::create(48000));
  for (const Case& c : cases) {
    auto clip = clip_of(recording(1000), c.stretch ? stretched : identity);
    clip.render_flag = c.render_flag;
    clip.edit_flag = c.edit_flag;
    if (c.formant) clip.formant = plan;
    if (c.revision) clip.revision = stored_frames(clip.buffer, &calls);
    EXPECT_EQ(clip_has_direct_edits(clip), c.direct);
  }
}

TEST(ClipRender, FormantReachAndBothFormantRoadsAgree) {
  const std::uint64_t frames = 150000;
  const auto map = resample::TimeMap::identity(frames);
  auto clip = clip_of(recording(frames), map);
  pcm::CancelToken token;
  // Without a formant plan a frame depends on itself alone, so the affected range is the requested
  // one.
  EXPECT_EQ(clip_affected_range(clip, 5000, 6000).value(), (FrameSpan{5000, 6000}));

  clip.formant = std::make_shared<const fx::FormantPlan>(*fx::FormantPlan::create(48000));
  clip.formant_settings = fx::FormantSettingsSource::constant({4.0f, 0.0f, 0.0f});
  // The formant stage makes output frames depend on their neighbours, so a change to 5000..6000
  // spreads to both sides.
  auto reach = clip_affected_range(clip, 5000, 6000);
  ASSERT_TRUE(reach);
  EXPECT_LT(reach->start, 5000u);
  EXPECT_GT(reach->end, 6000u);
  EXPECT_EQ(clip_affected_range(clip, 0, frames).value().end, frames);  // clipped to the buffer
  // Clipping applies to the reach only. A requested range that itself ends one frame past the
  // buffer is an error.
  EXPECT_EQ(clip_affected_range(clip, 0, frames + 1).error().kind(), EngineError::Kind::Formant);

  // The reference result: the plan applied directly to the complete buffer for 2000..148000. Both
  // roads below are compared with it sample for sample, so chunk borders may not leave any
  // difference.
  const auto whole =
      clip.formant->apply(*clip.buffer, 0, frames, 2000, 148000, clip.formant_settings, token);
  ASSERT_TRUE(whole);
  RenderWorkers workers(4, 1u << 30);
  std::vector<FrameSpan> heard;
  // The listener writes to heard without a lock, and it checks that the buffer it gets is exactly
  // as long as the range it is told.
  clip.listener = [&](const pcm::AudioBuffer& b, FrameSpan range, std::uint32_t rate) {
    EXPECT_EQ(b.frames(), range.end - range.start);
    EXPECT_EQ(rate, 48000u);
    heard.push_back(range);
  };
  auto over_source = render_clip_range(clip, nullptr, 2000, 148000, workers, token);
  ASSERT_TRUE(over_source) << over_source.error();
  EXPECT_TRUE(**over_source == *whole);

  std::atomic<int> calls{0};
  // Setting a revision switches the same clip to the other road. As the revision returns the
  // stored frames unchanged, the result must still equal the reference.
  clip.revision = stored_frames(clip.buffer, &calls);
  const auto curve = *pitch::SourcePitchCurve::create({}, 48000, frames);
  const pitch::RenderRequest request{std::nullopt, *clip.buffer, curve, curve, 48000};
  auto blockwise = render_clip_range(clip, &request, 2000, 148000, workers, token);
  ASSERT_TRUE(blockwise) << blockwise.error();
  EXPECT_TRUE(**blockwise == *whole);
  EXPECT_GT(calls, 1);  // one resynthesis per chunk
  // One entry for each render call: the listener hears the full requested range once, even though
  // the second call resynthesised it in several chunks.
  EXPECT_EQ(heard, (std::vector<FrameSpan>{{2000, 148000}, {2000, 148000}}));
}

}  // namespace
}  // namespace ludmark
