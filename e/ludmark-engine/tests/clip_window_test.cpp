// Clip window planning and rendering, the delivery positions and input assembly.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ludmark/service/render/window.h"

namespace ludmark {
namespace {

// The signal depends on the absolute frame number, so tone(n, rate, k) equals frames k to k + n of
// a longer tone bit for bit, which the slicing tests rely on. The sines run per frame, so the rate
// is just a label. For 300 of every 9000 frames the second sine is 2.5 times as loud; even then
// the sum stays below 0.8.
pcm::AudioBuffer tone(std::uint64_t frames, std::uint32_t rate, std::uint64_t first = 0) {
  std::vector<float> s(frames);
  for (std::uint64_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(first + i);
    s[i] = static_cast<float>(0.3 * std::sin(0.031 * t) +
                              0.2 * std::sin(0.0071 * t) * ((first + i) % 9000 < 300 ? 2.5 : 1.0));
  }
  return pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::move(s), rate);
}

// The map has two points and so one constant ratio. The target length is cut down to whole frames:
// 200000 at 1.3 gives 260000, and 7999 at 1.5 gives 11998.
resample::TimeMap stretch_map(std::uint64_t frames, double ratio) {
  auto map = resample::TimeMap::from_points(
      {{0, 0}, {frames, static_cast<std::uint64_t>(frames * ratio)}});
  EXPECT_TRUE(map);
  return *map;
}

// A provider that must not be asked.
struct NoProvider {
  ProviderResult operator()(const resample::WsolaProfile&, const resample::TimeMap&, std::uint64_t,
                            std::uint64_t) const {
    ADD_FAILURE() << "provider asked";
    // ADD_FAILURE records the failure but does not return, so an empty answer is still needed
    // here.
    return std::optional<PlannedStretch>();
  }
};

// With nothing to stretch or convert, the plan has no profile and its stretch window is the
// request itself, 900 - 100 = 800 frames.
TEST(ClipWindow, EqualRatesAndAnIdentityMapHandTheInputBack) {
  const auto map = resample::TimeMap::identity(48000);
  auto plan = plan_clip_window(48000, map, {48000, 100, 900}, false, NoProvider{});
  ASSERT_TRUE(plan);
  EXPECT_FALSE(plan->profile);
  EXPECT_FALSE(plan->conversion_active);
  EXPECT_EQ(plan->stretch_window, (FrameSpan{100, 900}));
  EXPECT_EQ(plan->requested_length, 800u);
  auto input = std::make_shared<const pcm::AudioBuffer>(tone(800, 48000));
  RenderWorkers workers(1, 1u << 30);
  pcm::CancelToken token;
  auto out = render_clip_window(*plan, input, workers, token);
  ASSERT_TRUE(out);
  // The pointers are compared, not the samples, so a copy with equal content would fail.
  EXPECT_EQ(out->get(), input.get());
}

// The request is the second from 1 s to 2 s at 44.1 kHz, which is frames 48000 to 96000 of the
// stretched audio. The converter's filter reaches past both ends, so the planned window must start
// earlier and end later than that.
TEST(ClipWindow, AnotherWindowRateConvertsOverAWiderStretchWindow) {
  const auto map = resample::TimeMap::identity(144000);
  const WindowRequest request{44100, 44100, 2 * 44100};
  auto plan = plan_clip_window(48000, map, request, false, NoProvider{});
  ASSERT_TRUE(plan);
  EXPECT_TRUE(plan->conversion_active);
  EXPECT_LT(plan->stretch_window.start, 48000u);
  EXPECT_GT(plan->stretch_window.end, 96000u);
  EXPECT_GT(plan->stretch_window.end - plan->stretch_window.start, request.end - request.start);

  // The converted window is the request's length at the window's rate.
  auto whole = tone(144000, 48000);
  // The input buffer begins at the window's start, not at frame 0 of the source, so the audio has
  // to be cut to exactly the planned span.
  auto input = std::make_shared<const pcm::AudioBuffer>(
      *whole.slice_frames(plan->stretch_window.start, plan->stretch_window.end));
  RenderWorkers workers(1, 1u << 30);
  pcm::CancelToken token;
  auto out = render_clip_window(*plan, input, workers, token);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ((*out)->frames(), 44100u);
  EXPECT_EQ((*out)->sample_rate, 44100u);
}

// Reconversion is checked from three sides: the result equals a full conversion of the edited
// audio, few stretched frames are read for it, and frames out of an edit's reach are carried over
// from the previous result.
TEST(ClipWindow, AConvertedWindowIsConvertedAgainOnlyWhereItHearsAChange) {
  const auto map = resample::TimeMap::identity(144000);
  const WindowRequest request{44100, 44100, 2 * 44100};
  auto plan = plan_clip_window(48000, map, request, false, NoProvider{});
  ASSERT_TRUE(plan);
  ASSERT_TRUE(plan->conversion_active);
  const FrameSpan staged = plan->stretch_window;
  auto whole = tone(144000, 48000);
  auto input =
      std::make_shared<const pcm::AudioBuffer>(*whole.slice_frames(staged.start, staged.end));
  RenderWorkers workers(1, 1u << 30);
  pcm::CancelToken token;
  auto before = render_clip_window(*plan, input, workers, token);
  ASSERT_TRUE(before) << before.error();

  // Two edits of the stretched window; one lies past the window's end.
  pcm::AudioBuffer edited_audio = *input;
  // These indexes count from the start of the staged buffer, while the changed spans passed on
  // count from the start of the stretched audio. That is why the staged start is added to them
  // below.
  for (std::uint64_t i = 20000; i < 20100; ++i) edited_audio.samples[i] *= 0.5f;
  for (std::uint64_t i = 30000; i < 30010; ++i) edited_audio.samples[i] = 0.0f;
  auto edited = std::make_shared<const pcm::AudioBuffer>(std::move(edited_audio));
  const std::uint64_t at = staged.start;
  // The spans are given out of order, and the last begins where the staged window ends, so neither
  // sorted nor clipped spans may be assumed of the caller.
  const std::vector<FrameSpan> changed{
      {at + 30000, at + 30010}, {at + 20000, at + 20100}, {staged.end, staged.end + 5}};
  auto clean = render_clip_window(*plan, edited, workers, token);
  ASSERT_TRUE(clean) << clean.error();
  // The stretched frames, counted as they are asked for.
  std::uint64_t read = 0;
  // The reader gets absolute stretched positions and shifts them into the buffer. It expects never
  // to be asked outside the staged window, even though one of the changed spans lies there.
  const StretchedReader reader =
      [&](std::uint64_t a, std::uint64_t b) -> std::expected<pcm::AudioBuffer, EngineError> {
    EXPECT_LE(staged.start, a);
    EXPECT_LE(b, staged.end);
    read += b - a;
    return *edited->slice_frames(a - staged.start, b - staged.start);
  };

  auto again = reconvert_clip_window(*plan, **before, request.start, changed, reader, token);
  ASSERT_TRUE(again) << again.error();
  EXPECT_TRUE(**again == **clean);  // bit for bit what converting it all gives
  EXPECT_LT(read, 2000u);           // the edits and the filter's reach around them

  // Frames that hear no change keep what the previous result held, however odd.
  pcm::AudioBuffer marked = **before;
  // The tone stays below 0.8, so a sample of 7 cannot come out of the conversion and marks a frame
  // that was carried over.
  std::ranges::fill(marked.samples, 7.0f);
  auto patched = reconvert_clip_window(*plan, marked, request.start, changed, reader, token);
  ASSERT_TRUE(patched) << patched.error();
  std::uint64_t converted = 0;
  for (std::uint64_t i = 0; i < (*patched)->frames(); ++i) {
    // A converted frame must equal the full conversion, so the marked samples near the edit must
    // not leak into it.
    if ((*patched)->samples[i] == 7.0f) continue;
    ++converted;
    EXPECT_EQ((*patched)->samples[i], (*clean)->samples[i]) << i;
  }
  // The 110 edited frames at 48 kHz last about 101 frames at 44.1 kHz. More than 110 converted
  // frames thus means that the neighbours within the filter's reach were renewed too, and the
  // upper limit shows that the rest was left alone.
  EXPECT_GT(converted, 110u);
  EXPECT_LT(converted, 1200u);

  // Nothing changed: the previous result, nothing read. A reader's failure
  // ends it; a window that converts nothing is refused.
  read = 0;
  auto unchanged = reconvert_clip_window(*plan, marked, request.start, {}, reader, token);
  ASSERT_TRUE(unchanged);
  EXPECT_TRUE(**unchanged == marked);
  EXPECT_EQ(read, 0u);
  const StretchedReader failing =
      [](std::uint64_t, std::uint64_t) -> std::expected<pcm::AudioBuffer, EngineError> {
    return std::unexpected(EngineError::cancelled());
  };
  auto failed = reconvert_clip_window(*plan, marked, request.start, changed, failing, token);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), EngineError::Kind::Cancelled);
  // Source and window share one rate here and the map is the identity, so this plan has no
  // conversion to repeat.
  auto same_rate = plan_clip_window(48000, map, {48000, 0, 1000}, false, NoProvider{});
  ASSERT_TRUE(same_rate);
  auto refused = reconvert_clip_window(*same_rate, marked, 0, changed, reader, token);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), EngineError::Kind::InvalidInput);
}

// The two rates lie one step outside 8000 to 192000. The map stretches by 1.5 so that a profile is
// really needed, and the failure has to come before the provider is asked.
TEST(ClipWindow, ProfileRatesOutsideTheWsolaRangeFail) {
  for (std::uint32_t rate : {7999u, 192001u}) {
    const auto map = stretch_map(rate, 1.5);
    auto plan = plan_clip_window(rate, map, {rate, 0, 100}, false, NoProvider{});
    ASSERT_FALSE(plan) << rate;
    EXPECT_EQ(plan.error().kind(), EngineError::Kind::Stretch);
  }
}

TEST(ClipWindow, PlannedAndUnplannedStretchesAreBitIdenticalSerialOrChunked) {
  const std::uint64_t frames = 200000;
  const auto source = std::make_shared<const pcm::AudioBuffer>(tone(frames, 48000));
  const auto map = stretch_map(frames, 1.3);
  const WindowRequest request{48000, 0, 260000};
  pcm::CancelToken token;

  // The flag set to true asks for the profile without a plan. The provider is then left alone, and
  // the source range is the whole source instead of a part of it.
  auto profile_only = plan_clip_window(48000, map, request, true, NoProvider{});
  ASSERT_TRUE(profile_only);
  ASSERT_TRUE(profile_only->profile);
  EXPECT_FALSE(profile_only->planned);
  EXPECT_EQ(profile_only->source_range(), (FrameSpan{0, frames}));
  // The unplanned render on a single worker is the reference that the planned renders below must
  // match bit for bit.
  RenderWorkers serial(1, 1u << 30);
  auto reference = render_clip_window(*profile_only, source, serial, token);
  ASSERT_TRUE(reference) << reference.error();
  EXPECT_EQ((*reference)->frames(), 260000u);

  // The attacks are found over the whole source, although the planned render is later fed no more
  // than its own source range.
  auto prepared = prepare_stretch_source(*profile_only->profile, *source, token);
  ASSERT_TRUE(prepared);
  PreparedSourceProvider provider{std::make_shared<const resample::AttackList>(*prepared), &token};
  auto planned = plan_clip_window(48000, map, request, false, provider);
  ASSERT_TRUE(planned) << planned.error();
  ASSERT_TRUE(planned->planned);
  const FrameSpan range = planned->source_range();
  // The buffer must start at the planned range's first frame, as the renderer counts its input
  // from there.
  auto input =
      std::make_shared<const pcm::AudioBuffer>(*source->slice_frames(range.start, range.end));
  // The thread count may change how the work is divided but not one sample of the result.
  for (std::uint64_t threads : {1u, 4u}) {
    RenderWorkers workers(threads, 1u << 30);
    auto out = render_clip_window(*planned, input, workers, token);
    ASSERT_TRUE(out) << out.error();
    EXPECT_TRUE(**out == **reference) << threads;
  }

  // A prepared source at another rate is refused.
  resample::AttackList other = *prepared;
  // Just the rate label changes while the attacks stay the same, so the refusal comes from
  // comparing rates.
  other.sample_rate = 44100;
  PreparedSourceProvider wrong{std::make_shared<const resample::AttackList>(other), &token};
  auto refused = plan_clip_window(48000, map, request, false, wrong);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), EngineError::Kind::Stretch);

  pcm::CancelToken cancelled;
  cancelled.cancel();
  auto stopped = prepare_stretch_source(*profile_only->profile, *source, cancelled);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().kind, resample::StretchErrorKind::Cancelled);
}

// This returns the bare message where the error holds one, without the prefix that text() adds.
// For any other error it falls back to text(), so a failed comparison prints what really went
// wrong.
std::string invalid_text(const EngineError& e) {
  const std::string* text = e.get<std::string>();
  return text ? *text : e.text();
}

// Positions are converted by to / from and rounded to the nearest frame: 1 * 2 / 3 is 0.67 and
// becomes 1. A result that does not fit 64 bits is an error and must not wrap.
TEST(DeliveryPositions, ConvertAndCheckWithoutWrapping) {
  struct Case {
    std::uint64_t position;
    std::uint32_t from, to;
    std::optional<std::uint64_t> converted;
  };
  // At 1 to 4 the position 2^63 becomes 2^65, which cannot be held. The largest 64-bit position at
  // equal rates must come back unchanged, even though multiplying it by 48000 would not fit on the
  // way.
  const Case cases[] = {
      {1, 3, 2, 1},  // two thirds round up
      {0, 44100, 48000, 0},
      {0, 1, 4, 0},
      {44100, 44100, 48000, 48000},
      {1ull << 63, 1, 4, std::nullopt},
      {std::numeric_limits<std::uint64_t>::max(), 48000, 48000,
       std::numeric_limits<std::uint64_t>::max()},
  };
  for (const Case& c : cases) {
    auto out = convert_position(c.position, c.from, c.to);
    if (c.converted) {
      ASSERT_TRUE(out) << c.position;
      EXPECT_EQ(*out, *c.converted);
    } else {
      ASSERT_FALSE(out);
      EXPECT_EQ(invalid_text(out.error()), "converted position exceeds the delivery clock");
    }
  }
  // The mix position is signed, so 2^63 - 1 is the last value accepted and 2^63 the first one
  // refused.
  EXPECT_EQ(check_mix_position((1ull << 63) - 1).value(), std::numeric_limits<std::int64_t>::max());
  auto over = check_mix_position(1ull << 63);
  ASSERT_FALSE(over);
  EXPECT_EQ(invalid_text(over.error()), "mix position exceeds its signed frame range");

  // Both ends are taken relative to the origin: 15 - 10 = 5 and 30 - 10 = 20.
  EXPECT_EQ(window_offsets(15, 30, 10).value(), (std::pair<std::uint64_t, std::uint64_t>{5, 20}));
  // The first selection starts at 5, before the origin of 10. The second starts after the origin
  // but ends before its own start. Both get the same message.
  for (auto [start, end, origin] :
       {std::tuple{5ull, 20ull, 10ull}, std::tuple{12ull, 11ull, 10ull}}) {
    auto bad = window_offsets(start, end, origin);
    ASSERT_FALSE(bad);
    EXPECT_EQ(invalid_text(bad.error()), "PCM selection precedes its source");
  }
}

// Reads fresh frames of the tone and counts what it was asked for.
struct CountingReader {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> reads;
  // The returned function holds a pointer to this object, which must therefore outlive it and must
  // not be moved while it is in use.
  WindowReader reader() {
    return
        [this](std::uint64_t a, std::uint64_t b) -> std::expected<pcm::AudioBuffer, EngineError> {
          reads.emplace_back(a, b);
          // The frames carry the values of their absolute positions, so a wrongly placed read
          // shows up as wrong samples.
          return tone(b - a, 48000, a);
        };
  }
};

// The piece covers frames 1000 to 3000. Requests are tried that match it, lie inside it, reach
// past both ends, reach past the front alone, or have no piece to use.
TEST(WindowInput, APieceServesItsFramesAndOnlyTheRestIsReadFresh) {
  const SourcePiece piece{1000, 3000,
                          std::make_shared<const pcm::AudioBuffer>(tone(2000, 48000, 1000))};
  {
    CountingReader rec;
    auto same = assemble_window_input(1000, 3000, piece, rec.reader());
    ASSERT_TRUE(same);
    EXPECT_EQ(same->get(), piece.buffer.get());  // handed on, not copied
    EXPECT_TRUE(rec.reads.empty());
  }
  {
    CountingReader rec;
    auto inner = assemble_window_input(1500, 2500, piece, rec.reader());
    ASSERT_TRUE(inner);
    EXPECT_EQ(**inner, tone(1000, 48000, 1500));
    EXPECT_TRUE(rec.reads.empty());
  }
  {
    CountingReader rec;
    // The result is joined from 600 fresh frames, the piece's 2000 and 700 more fresh ones, 3300
    // in all, and must equal one unbroken tone.
    auto wide = assemble_window_input(400, 3700, piece, rec.reader());
    ASSERT_TRUE(wide);
    EXPECT_EQ(rec.reads,
              (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{400, 1000}, {3000, 3700}}));
    EXPECT_EQ(**wide, tone(3300, 48000, 400));
  }
  {
    CountingReader rec;
    // The request ends inside the piece, so there is no tail to read: 500 fresh frames are
    // followed by the first 1000 of the piece.
    auto head_only = assemble_window_input(500, 2000, piece, rec.reader());
    ASSERT_TRUE(head_only);
    EXPECT_EQ(rec.reads, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{500, 1000}}));
    EXPECT_EQ(**head_only, tone(1500, 48000, 500));
  }
  {
    CountingReader rec;
    auto none = assemble_window_input(500, 2000, std::nullopt, rec.reader());
    ASSERT_TRUE(none);
    EXPECT_EQ(rec.reads.size(), 1u);
  }
  // A reader error ends the assembly.
  auto failing = [](std::uint64_t, std::uint64_t) -> std::expected<pcm::AudioBuffer, EngineError> {
    return std::unexpected(EngineError::import_limit(10, 5));
  };
  // The request extends past the piece on both sides, so the reader has to be asked and its error
  // must come back with its kind intact.
  auto out = assemble_window_input(0, 4000, piece, failing);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().kind(), EngineError::Kind::ImportLimit);
}

}  // namespace
}  // namespace ludmark

#include "ludmark/api/render_runtime.h"
#include "ludmark/service/render/attacks.h"

namespace ludmark {
namespace {

// The provider has two sources of attacks. Without a pair it goes to the runtime's cache, filled
// from the asset; with a pair it can do without runtime, fingerprint and asset.
TEST(ClipWindow, TheAttackProviderUsesTheContextsPairElseTheAttackCache) {
  const std::uint64_t frames = 96000;
  const auto asset = tone(frames, 48000);
  const auto map = stretch_map(frames, 1.2);
  const WindowRequest request{48000, 1000, 50000};
  auto runtime = *RenderRuntime::create(EngineConfig{});
  const AssetFingerprint print{8, std::string(64, 'f')};
  pcm::CancelToken token;

  AttackCacheProvider cached{nullptr, false, runtime.get(), &print, &asset, &token};
  auto a = plan_clip_window(48000, map, request, false, cached);
  ASSERT_TRUE(a) << a.error();
  // Planning left one entry in the cache, so the attacks did come through it.
  EXPECT_EQ(runtime->attacks.size(), 1u);
  auto profile = resample::WsolaProfile::create(48000);
  PreparedSourceProvider direct{
      std::make_shared<const resample::AttackList>(*prepare_stretch_source(*profile, asset, token)),
      &token};
  auto b = plan_clip_window(48000, map, request, false, direct);
  ASSERT_TRUE(b);
  // The plan made from cached attacks equals the plan from attacks prepared directly, so the cache
  // does not change the outcome.
  EXPECT_EQ(a->planned->plan, b->planned->plan);

  // A held pair is used as it is: the retargeted source only when asked for.
  resample::AttackList other_rate = *direct.prepared;
  // The second half of the pair is given a rate the plan must refuse, which turns the refusal into
  // a sign that this half was used.
  other_rate.sample_rate = 44100;
  const PreparedPair pair{direct.prepared,
                          std::make_shared<const resample::AttackList>(other_rate)};
  // The null pointers leave the provider nothing but the pair, and the first half of it must be
  // enough for a plan.
  AttackCacheProvider plain{&pair, false, nullptr, nullptr, nullptr, &token};
  EXPECT_TRUE(plan_clip_window(48000, map, request, false, plain));
  AttackCacheProvider retargeted{&pair, true, nullptr, nullptr, nullptr, &token};
  auto refused = plan_clip_window(48000, map, request, false, retargeted);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), EngineError::Kind::Stretch);
}

// Sung syllables: 4000 frames of tone every 12000, silence between.
pcm::AudioBuffer syllables(std::uint64_t frames, std::uint32_t rate) {
  std::vector<float> s(frames, 0.0f);
  // The sound starts again at 0, 12000, 24000 and so on, which gives the detector onsets to find.
  for (std::uint64_t i = 0; i < frames; ++i)
    if (i % 12000 < 4000) s[i] = static_cast<float>(0.5 * std::sin(0.05 * static_cast<double>(i)));
  return pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::move(s), rate);
}

// The retargeted provider moves the cached attacks along the map before planning. The test repeats
// this by hand and expects the same plan.
TEST(ClipWindow, WithoutAPairTheCachedSourceIsRetargetedOntoAMapThatMovesFrames) {
  const std::uint64_t frames = 96000;
  const auto asset = syllables(frames, 48000);
  // Faster, then slower, over the source's own length (a voice's onset shifts).
  const auto map = *resample::TimeMap::from_points({{0, 0}, {48000, 40000}, {96000, 96000}});
  // The window runs across the bend at output frame 40000, so both speeds take part in the plan.
  const WindowRequest request{48000, 10000, 70000};
  auto runtime = *RenderRuntime::create(EngineConfig{});
  const AssetFingerprint print{8, std::string(64, 'e')};
  pcm::CancelToken token;

  // Both providers share one runtime and one fingerprint, so the second can find the list the
  // first left in the cache.
  AttackCacheProvider plain{nullptr, false, runtime.get(), &print, &asset, &token};
  AttackCacheProvider retargeted{nullptr, true, runtime.get(), &print, &asset, &token};
  auto a = plan_clip_window(48000, map, request, false, plain);
  auto b = plan_clip_window(48000, map, request, false, retargeted);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->planned->plan, b->planned->plan);
  // The cache keeps the detector's list; the plan is the one over its retarget.
  ASSERT_EQ(runtime->attacks.size(), 1u);
  auto cached = cached_voice_attacks(*runtime, print, asset, token);
  ASSERT_TRUE(cached);
  // With an empty list the comparisons below would say nothing about moved attacks.
  ASSERT_FALSE((*cached)->attacks.empty());
  auto carried = resample::render_attacks(**cached, map);
  ASSERT_TRUE(carried);
  EXPECT_NE(carried->attacks, (*cached)->attacks);
  PreparedSourceProvider direct{std::make_shared<const resample::AttackList>(*carried), &token};
  auto c = plan_clip_window(48000, map, request, false, direct);
  ASSERT_TRUE(c);
  EXPECT_EQ(b->planned->plan, c->planned->plan);

  // A map that changes the length cannot be planned over its own retarget.
  const auto longer = stretch_map(frames, 1.2);
  EXPECT_TRUE(plan_clip_window(48000, longer, request, false, plain));
  auto refused = plan_clip_window(48000, longer, request, false, retargeted);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), EngineError::Kind::Stretch);
}

}  // namespace
}  // namespace ludmark
