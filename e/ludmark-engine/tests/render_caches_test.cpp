// Attack profiles, audible levels and the content-keyed attack and digest caches.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "ludmark/api/render_runtime.h"
#include "ludmark/service/render/attacks.h"
#include "resample/peak_profile.h"
#include "resample/stretch_source.h"

namespace ludmark {
namespace {

// A voice-like buffer with a loud burst every `every` frames after a rest.
pcm::AudioBuffer bursts(std::uint64_t frames, std::uint32_t rate, std::uint64_t every) {
  // Each cycle opens with silence and then starts loudly. With `every` at 9000, frames 0 to 2250
  // are silent, 2251 to 2549 carry the burst over the tone, and the quiet tone runs on alone to
  // 8999.
  std::vector<float> s(frames, 0.0f);
  for (std::uint64_t i = 0; i < frames; ++i) {
    const std::uint64_t in = i % every;
    if (in > every / 4) s[i] = static_cast<float>(0.2 * std::sin(0.05 * i));
    // Odd and even frames get opposite signs, so the burst is as sharp as the rate allows. Added
    // to the 0.2 tone it peaks at no more than about 0.9.
    if (in > every / 4 && in < every / 4 + 300) s[i] += in % 2 ? 0.7f : -0.7f;
  }
  return pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::move(s), rate);
}

// The view is made at the buffer's own rate, so frame positions in the pages are directly
// comparable with a scan of the buffer itself.
resample::PeakProfile pages_of(const pcm::AudioBuffer& buffer) {
  auto view = resample::StretchSourceView::create(buffer, buffer.sample_rate);
  EXPECT_TRUE(view);
  auto pages = resample::PeakProfile::build(*view);
  EXPECT_TRUE(pages);
  return *pages;
}

TEST(AttackProfile, PagesAssembleToTheWholeBufferScan) {
  struct Case {
    std::uint32_t rate;
    std::uint64_t page;
  };
  for (const Case c : {Case{48000, 12288}, Case{44100, 11264}}) {
    // Five full pages and 100 frames more make a short sixth page: 61540 frames at 48 kHz, 56420
    // at 44.1 kHz. The 9000-frame cycle does not divide either page length, so bursts fall at
    // different places within the pages.
    const auto buffer = bursts(5 * c.page + 100, c.rate, 9000);
    const auto pages = pages_of(buffer);
    EXPECT_EQ(pages.page_frames(), c.page);  // pages start at 0, page, 2 × page, …
    EXPECT_EQ(pages.pages().size(), 6u);
    pcm::CancelToken token;
    auto profile = assemble_attack_profile(pages, token);
    ASSERT_TRUE(profile);
    // The reference result comes from one scan of the undivided buffer. An attack lost, doubled or
    // moved at a page seam would make the two profiles unequal.
    auto wsola = resample::WsolaProfile::create(c.rate);
    auto whole = wsola->prepare(buffer, token);
    ASSERT_TRUE(whole);
    EXPECT_GT(profile->attacks.size(), 3u);
    EXPECT_EQ(*profile, *whole) << c.rate;
    EXPECT_EQ(profile->frames, buffer.frames());
    EXPECT_EQ(profile->sample_rate, c.rate);

    // A token cancelled before the call must give the Cancelled error, not a profile with part of
    // the attacks.
    pcm::CancelToken cancelled;
    cancelled.cancel();
    auto refused = assemble_attack_profile(pages, cancelled);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, resample::StretchErrorKind::Cancelled);
  }
}

TEST(AttackProfile, NoPagesGiveNoAttacksWithFramesAndRateKept) {
  const pcm::AudioBuffer empty(pcm::ChannelLayout::mono(), {}, 48000);
  const auto pages = pages_of(empty);
  EXPECT_TRUE(pages.pages().empty());
  pcm::CancelToken token;
  // Only the pages and the token go in, so the frame count and the rate have to be carried by the
  // page profile even when it holds no page.
  auto profile = assemble_attack_profile(pages, token);
  ASSERT_TRUE(profile);
  EXPECT_TRUE(profile->attacks.empty());
  EXPECT_EQ(profile->frames, 0u);
  EXPECT_EQ(profile->sample_rate, 48000u);
}

TEST(AudibleNoteLevels, KeepOnlyLevelsAboveTheFloorInOrder) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A level of 1e-5 is dropped while 2e-5 stays. NaN is dropped as well, since a comparison with
  // NaN is false.
  EXPECT_EQ(audible_note_levels({{1, 0.0f}, {2, 1e-5f}, {3, 2e-5f}, {4, nan}}),
            std::vector<float>{2e-5f});
  // The silent note leaves no gap, so an index into the result is not an index into the notes:
  // 0.25 moves from place 2 to place 1.
  EXPECT_EQ(audible_note_levels({{1, 0.5f}, {2, 0.0f}, {3, 0.25f}}),
            (std::vector<float>{0.5f, 0.25f}));
  EXPECT_TRUE(audible_note_levels({}).empty());
}

// Each call makes a separate runtime with the default configuration. The cache sizes expected
// below count on starting from an empty cache.
std::shared_ptr<RenderRuntime> runtime() {
  auto r = RenderRuntime::create(EngineConfig{});
  EXPECT_TRUE(r);
  return *r;
}

TEST(CachedVoiceAttacks, StoredByContentAndNeverWhenCancelled) {
  auto rt = runtime();
  const AssetFingerprint print{4096, std::string(64, 'c')};
  const auto buffer = bursts(40000, 48000, 9000);
  pcm::CancelToken token;
  auto first = cached_voice_attacks(*rt, print, buffer, token);
  ASSERT_TRUE(first) << first.error();
  EXPECT_FALSE((*first)->attacks.empty());
  auto again = cached_voice_attacks(*rt, print, buffer, token);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->get(), first->get());  // a hit: the same list
  EXPECT_EQ(rt->attacks.size(), 1u);

  // The same asset at another length is another key; cancelled, nothing is kept.
  auto other = runtime();
  pcm::CancelToken late;
  late.cancel();
  auto refused = cached_voice_attacks(*other, print, buffer, late);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), EngineError::Kind::Stretch);
  EXPECT_EQ(other->attacks.size(), 0u);

  // A silent asset has no attacks and is still stored (weight 40).
  const pcm::AudioBuffer silent(pcm::ChannelLayout::mono(), std::vector<float>(4800), 48000);
  // The fingerprint is the one just refused, now with a live token and 4800 frames. The cancelled
  // attempt must not stand in the way of a later store.
  auto none = cached_voice_attacks(*other, print, silent, token);
  ASSERT_TRUE(none);
  EXPECT_TRUE((*none)->attacks.empty());
  EXPECT_EQ(attack_list_weight(**none), 40u);
  EXPECT_EQ(other->attacks.size(), 1u);
  // Three attacks add 24 to the 40 of an empty list, so each attack weighs 8.
  EXPECT_EQ(attack_list_weight({{1, 2, 3}, 10, 48000}), 64u);
}

TEST(CachedVoiceAttacks, KeysDifferByRateAndLength) {
  // Each variant below changes one input against `a`: the rate, the frame count, or the encoded
  // byte count with the same hash text. The last check builds `a` again to show that equal inputs
  // repeat the key.
  const AssetFingerprint print{4096, std::string(64, 'c')};
  auto a = attacks_key(print, 48000, 100);
  auto b = attacks_key(print, 44100, 100);
  auto c = attacks_key(print, 48000, 101);
  auto d = attacks_key({4097, std::string(64, 'c')}, 48000, 100);
  ASSERT_TRUE(a && b && c && d);
  EXPECT_NE(*a, *b);
  EXPECT_NE(*a, *c);
  EXPECT_NE(*a, *d);
  EXPECT_EQ(*a, *attacks_key(print, 48000, 100));
}

// Only the level of the single pitch frame varies. Two calls with the same level therefore give
// equal contents in two distinct objects.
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

TEST(AnalysisDigests, TheOldestOfMoreThan128IsDigestedAgain) {
  AnalysisDigestCache fifo;
  // Holding every result keeps it alive, so a later one cannot take over its address and pass for
  // it in a cache that goes by identity.
  std::vector<std::shared_ptr<const AnalysisResult>> held;
  // The bound is inclusive, which makes one result more than fits: the last round, with i equal to
  // the capacity, pushes out held[0]. The 0.1 steps keep the contents distinct.
  for (std::size_t i = 0; i <= AnalysisDigestCache::kCapacity; ++i) {
    held.push_back(analysis(-60.0f + static_cast<float>(i) * 0.1f));
    ASSERT_TRUE(fifo.digests(held.back()));
  }
  EXPECT_EQ(fifo.size(), AnalysisDigestCache::kCapacity);
  EXPECT_FALSE(fifo.holds(held[0]));
  EXPECT_TRUE(fifo.holds(held[1]));
  // Digesting held[0] again enters it as the newest and pushes out held[1]. Having asked about
  // held[1] just before does not extend its stay.
  ASSERT_TRUE(fifo.digests(held[0]));
  EXPECT_TRUE(fifo.holds(held[0]));
  EXPECT_FALSE(fifo.holds(held[1]));  // now the oldest is gone
}

TEST(AnalysisDigests, EqualContentsInTwoObjectsShareTheirDigests) {
  AnalysisDigestCache fifo;
  auto one = analysis(-20.0f);
  auto two = analysis(-20.0f);
  auto a = fifo.digests(one);
  auto b = fifo.digests(two);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->pitch, b->pitch);
  EXPECT_EQ(a->notes, b->notes);
  EXPECT_EQ(fifo.size(), 2u);  // known apart by identity
}

}  // namespace
}  // namespace ludmark
