// Lead windows planned against the cached lead stretch state, with hand-made
// requests and a reader that counts what it renders.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ludmark/service/render/profile.h"
#include "resample/stretch_source.h"

namespace ludmark {
namespace {

using Ranges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// Plans stretch windows for a lead clip and checks which source ranges are read again once a
// profile is stored. The first plan reads the whole clip and keeps its state in the runtime; later
// plans ask the comparison callbacks what changed, turn the answer into whole pages and read
// those. The rig replaces the reader and the comparisons with stubs, so a test sets the changed
// ranges itself and then inspects the logged reads. The reader's samples depend on the absolute
// frame alone, so a partial read equals the same stretch of a full one.
pcm::AudioBuffer lead_pcm(std::uint64_t first, std::uint64_t frames, std::uint32_t rate) {
  std::vector<float> s(frames);
  for (std::uint64_t i = 0; i < frames; ++i) {
    const std::uint64_t f = first + i;
    const double note = (f % 7000) < 400 ? 0.9 : 0.25;  // an attack every 7000 frames
    s[i] = static_cast<float>(note * std::sin(0.037 * static_cast<double>(f)));
  }
  return pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::move(s), rate);
}

resample::PeakProfile pages_at_256(std::uint64_t frames) {
  // 1000 Hz: 1 ms blocks of one frame, pages of 256 frames.
  static pcm::AudioBuffer buffer;
  // The buffer is static, so its samples outlive this call. The next call replaces them, so
  // nothing that still reads the earlier samples may be kept across calls.
  buffer = pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::vector<float>(frames, 0.1f), 1000);
  auto view = resample::StretchSourceView::create(buffer, 1000);
  EXPECT_TRUE(view);
  auto pages = resample::PeakProfile::build(*view);
  EXPECT_TRUE(pages);
  EXPECT_EQ(pages->page_frames(), 256u);
  return *pages;
}

TEST(ProfilePageUnion, RangesBecomeMergedWholePages) {
  const auto pages = pages_at_256(1024);
  struct Case {
    std::vector<FrameSpan> ranges;
    std::vector<FrameSpan> expected;
  };
  // Starts round down and ends round up to a multiple of 256: [700, 800) becomes [512, 1024), as
  // 800 lies in the page that starts at 768. An empty range adds no page, even in the middle of
  // one.
  const Case cases[] = {
      {{{100, 200}, {150, 300}}, {{0, 512}}},
      {{{0, 256}, {256, 512}}, {{0, 512}}},  // touching ranges merge
      {{{700, 800}, {10, 20}}, {{0, 256}, {512, 1024}}},
      {{{5, 5}, {300, 300}}, {}},
      {{{1000, 1024}}, {{768, 1024}}},
  };
  for (const Case& c : cases) {
    auto out = profile_page_union(pages, c.ranges);
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, c.expected);
  }
  // The profile ends at 1024, so 1025 is one frame too far, and that range fails the whole call
  // although the other one is valid.
  auto past = profile_page_union(pages, {{0, 10}, {1000, 1025}});
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().kind(), EngineError::Kind::Stretch);
}

TEST(LeadStateKey, HoldsTheRenderEngineAndStage) {
  const ClipId clip{base::Uuid{9, 9}};
  const AssetFingerprint print{10, std::string(64, 'b')};
  RenderSettings preview;
  preview.quality = ExportStage::Preview;
  RenderSettings final_stage;
  RenderSettings classic;
  classic.engine = pitch::RenderMode::Classic;
  base::Sha256Digest digest{};
  digest[0] = 1;
  // b is the base: a differs from it in quality, c in engine and d in the digest, so each
  // inequality tests one part of the key.
  auto a = lead_state_key(clip, print, std::nullopt, preview);
  auto b = lead_state_key(clip, print, std::nullopt, final_stage);
  auto c = lead_state_key(clip, print, std::nullopt, classic);
  auto d = lead_state_key(clip, print, digest, final_stage);
  ASSERT_TRUE(a && b && c && d);
  EXPECT_NE(*a, *b);
  EXPECT_NE(*b, *c);
  EXPECT_NE(*b, *d);
  EXPECT_EQ(*b, *lead_state_key(clip, print, std::nullopt, final_stage));
}

constexpr std::uint32_t kRate = 48000;
constexpr std::uint64_t kFrames = 240000;  // 5 s: pages of 12,288 frames

// Contexts hold raw pointers into the rig and lambdas that capture this, so a rig must stay in
// place and outlive the contexts it makes. Its runtime keeps the stored state between plans, and a
// second rig starts with its own. The map stretches 240000 source frames to 300000 output frames.
struct Rig {
  std::shared_ptr<RenderRuntime> runtime = *RenderRuntime::create(EngineConfig{});
  pcm::CancelToken token;
  LeadRequest request;
  Ranges reads;
  std::vector<FrameSpan> point_dirty;  // what the point comparison reports
  int plain_calls = 0;
  std::function<void()> on_read = [] {};
  resample::TimeMap map = *resample::TimeMap::from_points({{0, 0}, {kFrames, kFrames * 5 / 4}});

  Rig() {
    request.channels = 1;
    request.samples = kFrames;
    request.correction.curve =
        std::make_shared<const LeadCurve>(LeadCurve{{0, 0.0}, {kFrames, 10.0}});
    request.correction.formant = {0.0f, 1.0f, 0.0f};
  }

  LeadContext context(bool reuse = false) {
    LeadContext ctx;
    ctx.request = &request;
    ctx.clip = ClipId{base::Uuid{4, 2}};
    ctx.fingerprint = {100, std::string(64, 'e')};
    ctx.reuse = reuse;
    ctx.runtime = runtime.get();
    ctx.token = &token;
    ctx.read = [this](std::uint64_t a,
                      std::uint64_t b) -> std::expected<pcm::AudioBuffer, EngineError> {
      // The range is logged before on_read runs, and audio is returned even if on_read cancels the
      // token, so noticing the cancellation is left to the planner.
      reads.emplace_back(a, b);
      on_read();
      return lead_pcm(a, b - a, kRate);
    };
    ctx.plain_attacks =
        [this]() -> std::expected<std::shared_ptr<const resample::AttackList>, EngineError> {
      // The samples are made directly and not through read, so a plan that uses the plain attacks
      // leaves the read log empty.
      ++plain_calls;
      auto profile = resample::WsolaProfile::create(kRate);
      return std::make_shared<const resample::AttackList>(
          *profile->prepare(lead_pcm(0, kFrames, kRate)));
    };
    // The curve and edit comparisons report no change whatever they are given, which leaves
    // point_dirty as the way for a test to mark frames.
    ctx.compare.curve_changes =
        [](const LeadCorrectionInputs&, const LeadCorrectionInputs&,
           const pitch::PreparedSource*) -> std::expected<std::vector<FrameSpan>, EngineError> {
      return std::vector<FrameSpan>{};
    };
    ctx.compare.point_changes = [this](const auto&, const auto&) { return point_dirty; };
    ctx.compare.edit_changes = [](const auto&, const auto&) { return std::vector<FrameSpan>{}; };
    return ctx;
  }

  std::expected<ClipWindowPlan, EngineError> plan(LeadContext& ctx, std::uint64_t a = 0,
                                                  std::uint64_t b = kFrames * 5 / 4) {
    // Clearing here means that a test sees the reads of its latest plan and not those of the
    // setup.
    reads.clear();
    return plan_lead_window(kRate, map, {kRate, a, b}, ctx);
  }
  std::shared_ptr<const CachedResult> stored() {
    LeadContext ctx = context();
    return runtime->lead_attacks.get(
        *lead_state_key(ctx.clip, ctx.fingerprint, std::nullopt, ctx.render));
  }
};

TEST(LeadWindow, TheFirstPlanProfilesTheWholeClipThenOnlyChangedPages) {
  Rig rig;
  LeadContext ctx = rig.context();
  auto first = rig.plan(ctx);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(rig.reads, (Ranges{{0, kFrames}}));
  ASSERT_TRUE(first->planned);
  // The piece is the span just read, left in the context, from where a caller can hand it to
  // assemble_window_input.
  ASSERT_TRUE(ctx.piece);
  EXPECT_EQ(ctx.piece->start, 0u);
  EXPECT_EQ(ctx.piece->end, kFrames);
  auto state = rig.stored();
  ASSERT_TRUE(state);

  // Nothing changed: no page is rendered, and no piece is left.
  auto same = rig.plan(ctx);
  ASSERT_TRUE(same);
  EXPECT_TRUE(rig.reads.empty());
  EXPECT_FALSE(ctx.piece);
  EXPECT_EQ(same->planned->plan, first->planned->plan);

  // A changed correction point: only the pages under it, unwidened (no edits and
  // a net formant shift of exactly 0).
  rig.point_dirty = {{30000, 30100}};
  auto changed = rig.plan(ctx);
  ASSERT_TRUE(changed);
  EXPECT_EQ(rig.reads, (Ranges{{24576, 36864}}));
  ASSERT_TRUE(ctx.piece);
  EXPECT_EQ(ctx.piece->start, 24576u);

  // The same signal again: the re-profiled state equals a fresh profile.
  Rig fresh;
  LeadContext fresh_ctx = fresh.context();
  auto whole = fresh.plan(fresh_ctx);
  ASSERT_TRUE(whole);
  EXPECT_EQ(changed->planned->plan, whole->planned->plan);

  // One changed formant value re-profiles everything.
  rig.point_dirty.clear();
  rig.request.correction.formant.preserve = 0.5f;
  auto formant = rig.plan(ctx);
  ASSERT_TRUE(formant);
  EXPECT_EQ(rig.reads, (Ranges{{0, kFrames}}));
}

TEST(LeadWindow, EditsWidenChangedRangesToFormantBlocks) {
  Rig rig;
  // The entry is set before the first plan, so it is no change by itself. It covers [1000, 2000),
  // far from the frames marked later, and still makes their range widen.
  rig.request.correction.edits = {{1000, 2000, 1.0, 0.0}};
  LeadContext ctx = rig.context();
  ASSERT_TRUE(rig.plan(ctx));
  rig.point_dirty = {{30000, 30100}};
  ASSERT_TRUE(rig.plan(ctx));
  ASSERT_EQ(rig.reads.size(), 1u);
  // Wider than the unwidened page cover [24576, 36864).
  EXPECT_LE(rig.reads[0].first, 24576u);
  EXPECT_GE(rig.reads[0].second, 36864u);
  EXPECT_GT(rig.reads[0].second - rig.reads[0].first, 36864u - 24576u);
}

TEST(LeadWindow, ACancelledAssemblyStoresNothing) {
  Rig rig;
  LeadContext ctx = rig.context();
  ASSERT_TRUE(rig.plan(ctx));
  auto before = rig.stored();
  rig.point_dirty = {{100000, 100010}};
  // The hook is installed after the first plan because the rig's plans share one token and that
  // plan has to succeed.
  rig.on_read = [&] { rig.token.cancel(); };
  auto out = rig.plan(ctx);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().kind(), EngineError::Kind::Stretch);
  ASSERT_NE(out.error().get<resample::StretchError>(), nullptr);
  EXPECT_EQ(out.error().get<resample::StretchError>()->kind, resample::StretchErrorKind::Cancelled);
  // Comparing pointers shows that the stored state was not replaced, even by an equal one.
  EXPECT_EQ(rig.stored().get(), before.get());
}

TEST(LeadWindow, AStoredStateServesWindowsItsChangesDoNotReach) {
  Rig rig;
  LeadContext ctx = rig.context(true);
  // Under the 5/4 stretch, output [0, 60000) comes from source [0, 48000), so a change at 200000
  // is out of reach while one at 1000 is not and costs a read of the first page.
  ASSERT_TRUE(rig.plan(ctx, 0, 60000));
  auto before = rig.stored();
  rig.point_dirty = {{200000, 200100}};  // far past the window's support
  auto served = rig.plan(ctx, 0, 60000);
  ASSERT_TRUE(served);
  EXPECT_TRUE(rig.reads.empty());
  EXPECT_EQ(rig.stored().get(), before.get());
  rig.point_dirty = {{1000, 1100}};  // inside it
  ASSERT_TRUE(rig.plan(ctx, 0, 60000));
  EXPECT_EQ(rig.reads, (Ranges{{0, 12288}}));
}

TEST(LeadWindow, LeadsWithoutCorrectionsUseThePlainAttacks) {
  Rig rig;
  // Without the curve the rig has no correction left, so the plan asks for the plain attacks and
  // stores no lead state.
  rig.request.correction.curve.reset();
  LeadContext ctx = rig.context();
  auto plan = rig.plan(ctx);
  ASSERT_TRUE(plan);
  EXPECT_EQ(rig.plain_calls, 1);
  EXPECT_TRUE(rig.reads.empty());
  EXPECT_TRUE(plan->planned);
  EXPECT_FALSE(rig.stored());

  rig.request.flag = true;  // the request's own need
  EXPECT_TRUE(needs_lead_state(rig.request, rig.map));
  // off wins over flag. With off cleared and flag still set, an identity map is enough to need no
  // state.
  rig.request.off = true;
  EXPECT_FALSE(needs_lead_state(rig.request, rig.map));
  rig.request.off = false;
  EXPECT_FALSE(needs_lead_state(rig.request, resample::TimeMap::identity(kFrames)));
}

TEST(LeadWindow, ChunkedAndSerialRendersOfALeadWindowAreBitIdentical) {
  Rig rig;
  LeadContext ctx = rig.context();
  auto plan = rig.plan(ctx);
  ASSERT_TRUE(plan && plan->planned);
  const FrameSpan range = plan->source_range();
  auto input = assemble_window_input(range.start, range.end, ctx.piece, ctx.read);
  ASSERT_TRUE(input);
  RenderWorkers serial(1, 1u << 30);
  RenderWorkers chunked(4, 1u << 30);
  auto a = render_clip_window(*plan, *input, serial, rig.token);
  auto b = render_clip_window(*plan, *input, chunked, rig.token);
  ASSERT_TRUE(a && b);
  EXPECT_EQ((*a)->frames(), kFrames * 5 / 4);
  // The two renders differ in the first worker argument, 1 or 4. The comparison has no tolerance,
  // so the way the work is split may not reach the samples.
  EXPECT_TRUE(**a == **b);
}

TEST(LeadWindow, TheChargedSizeCountsTheCurveListsAndPages) {
  LeadStretchState state;
  state.pages = pages_at_256(1024);
  state.assembled =
      std::make_shared<const resample::AttackList>(resample::AttackList{{1, 2}, 1024, 1000});
  // Pages and attacks are already counted in bare, so the differences below come from the lists.
  // Three curve points add 3 * 16 = 48 bytes plus a fixed 40, together the 88 of the last check.
  // Correction points cost 24 bytes per reserved slot, so capacity counts even while the list is
  // empty.
  const std::uint64_t bare = lead_state_size(state);
  state.inputs.curve = std::make_shared<const LeadCurve>(LeadCurve(3));
  EXPECT_EQ(lead_state_size(state), bare + 40 + 48);
  state.inputs.points.reserve(2);
  EXPECT_EQ(lead_state_size(state), bare + 88 + 24 * state.inputs.points.capacity());
}

}  // namespace
}  // namespace ludmark
