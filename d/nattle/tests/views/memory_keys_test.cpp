// The editor's memory entries with a rule of their own.

#include "nattle/views/memory_keys.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fx/mixbus/tone_stage.h"
#include "ostrel/i18n/window.h"
#include "ostrel/state/host_bridge.h"
#include "ostrel/state/kit_memory.h"
#include "ui/harness.h"

namespace nattle::views {
namespace {

TEST(NattleMemoryKeys, HostLanguageCodes) {
  // The codes 12, 0 and -1 all read as English rather than as no language; an empty result is kept
  // for a context where no code was stored.
  const struct {
    int code;
    base::Language want;
  } cases[] = {{12, base::Language::English},
               {3, base::Language::Japanese},
               {0, base::Language::English},
               {-1, base::Language::English},
               {9, base::Language::Russian}};
  for (const auto& c : cases) {
    // A fresh harness for each code keeps the one stored before from standing in for a code that
    // was not taken.
    ui::Harness h;
    set_host_language(h.ctx(), c.code);
    EXPECT_EQ(host_language(h.ctx()), c.want) << c.code;
  }
}

TEST(NattleMemoryKeys, HostLanguageWinsOverTheUserOnlyOnceSent) {
  ui::Harness h;
  ostrel::store_language(h.ctx(), base::Language::German);
  // With no host code stored, the call returns false and leaves the user's German alone.
  EXPECT_FALSE(apply_host_language(h.ctx()));
  EXPECT_EQ(ostrel::active_language(h.ctx()), base::Language::German);
  set_host_language(h.ctx(), 6);
  EXPECT_TRUE(apply_host_language(h.ctx()));
  EXPECT_EQ(ostrel::active_language(h.ctx()), base::Language::French);
  ostrel::store_language(h.ctx(), base::Language::Korean);  // the user's pick
  // The host's code stays in force after it was applied once: a second call returns true again and
  // replaces the Korean just stored with French.
  EXPECT_TRUE(apply_host_language(h.ctx()));
  EXPECT_EQ(ostrel::active_language(h.ctx()), base::Language::French);
}

// Embedded in the standalone program, the editor hears the program's language through
// the kit's surface host, which stores it under the kit's key.
TEST(NattleMemoryKeys, TheKitHostsLanguageReachesTheEditor) {
  ui::Harness h;
  EXPECT_FALSE(host_language(h.ctx()));
  ostrel::set_host_language(h.ctx(), 5);
  EXPECT_EQ(host_language(h.ctx()), base::Language::German);
  EXPECT_TRUE(apply_host_language(h.ctx()));
  EXPECT_EQ(ostrel::active_language(h.ctx()), base::Language::German);
}

TEST(NattleMemoryKeys, StarsAreFilteredSortedAndUnique) {
  ui::Harness h;
  // The raw list is written straight to memory, so the clean-up is left to the reading function:
  // the second 7 goes, 72 and 90 are dropped, and 71 is the highest number here that is kept.
  ostrel::state::write<std::vector<std::uint64_t>>(h.ctx(), ui::Id::from(keys::kStars),
                                                   {7, 3, 7, 90, 72, 71});
  EXPECT_EQ(starred_factory_sounds(h.ctx()), (std::vector<std::uint64_t>{3, 7, 71}));
}

TEST(NattleMemoryKeys, HashChangedOnlyAfterAnEarlierHash) {
  ui::Harness h;
  const ui::Id id = ui::Id::from("list").with(keys::kFilter);
  // The call both asks and records: the first 5 finds nothing to compare with, 6 differs from the
  // stored 5 and reports once, and the next 6 matches.
  EXPECT_FALSE(memory_hash_changed(h.ctx(), id, 5));
  EXPECT_FALSE(memory_hash_changed(h.ctx(), id, 5));
  EXPECT_TRUE(memory_hash_changed(h.ctx(), id, 6));
  EXPECT_FALSE(memory_hash_changed(h.ctx(), id, 6));
}

TEST(NattleMemoryKeys, StoreSizeRemovesOnlyWithTheResetFlag) {
  const struct {
    float size;
    bool reset;
    std::optional<float> stored;
  } cases[] = {{200.0f, true, std::nullopt}, {200.0f, false, 200.0f}, {210.0f, true, 210.0f}};
  for (const auto& c : cases) {
    ui::Harness h;
    const ui::Id split = ui::Id::from(keys::kMeters);
    // An earlier size is stored first, so that an empty result proves a removal and not just that
    // nothing was written.
    ostrel::state::write<float>(h.ctx(), split.with(keys::kSize), 150.0f);
    // 200 is the default size passed in. Only a size equal to it together with the reset flag
    // removes the entry; 210 with the flag is stored as usual.
    memory_store_size(h.ctx(), split, c.size, 200.0f, c.reset);
    EXPECT_EQ(ostrel::state::read<float>(h.ctx(), split.with(keys::kSize)), c.stored) << c.size;
  }
}

TEST(NattleMemoryKeys, ResponseCurveRecomputedOnlyOnARateChange) {
  ui::Harness h;
  const ui::Id row = ui::Id::from("row");
  const fx::mixbus::Patch flat = fx::mixbus::Patch::default_patch();
  const fx::mixbus::Patch other = fx::mixbus::factory_patches()[10];
  const auto at48 = response_curve_cached(h.ctx(), row, 48000, flat);
  const auto at44 = response_curve_cached(h.ctx(), row, 44100, other);
  // Reused while the rate stays, whatever patch is passed.
  EXPECT_EQ(response_curve_cached(h.ctx(), row, 44100, flat), at44);
  std::array<float, kResponsePoints> direct{};
  // The points are spaced by a constant ratio of about 1.3: k = 0 gives 48 Hz and k = 22 gives 48
  // * 320 = 15360 Hz. The array holds frequencies here and is overwritten with decibels by the
  // call below.
  for (std::size_t k = 0; k < kResponsePoints; ++k)
    direct[k] = static_cast<float>(48.0 * std::pow(320.0, k / 22.0));
  fx::mixbus::tone_response_db(other, 44100.0f, direct);
  // The cached curve holds a quarter of the response, so 6 dB is kept as 1.5.
  for (std::size_t k = 0; k < kResponsePoints; ++k) EXPECT_FLOAT_EQ(at44[k], direct[k] * 0.25f);
  (void)at48;
}

TEST(NattleMemoryKeys, MeterHistoryAdvancesAndRestarts) {
  ui::Harness h;
  const ui::Id meters = ui::Id::from(keys::kMeters);
  std::vector<float> steps;
  const MeterHistoryAdvance advance = [&](std::span<float, kMeterHistoryValues> v, float step) {
    steps.push_back(step);
    // Adding 1 per advance makes value 0 a count of the advances since the history last restarted.
    v[0] += 1.0f;
  };
  const struct {
    std::uint64_t counter;
    std::uint32_t hop;
    float first;                // history value 0 afterwards
    std::optional<float> step;  // the advance made, if any
  } cases[] = {{300, 100, 1.0f, 3.0f},
               {300, 100, 1.0f, std::nullopt},
               {350, 0, 2.0f, 50.0f},
               {200, 100, 1.0f, 2.0f},  // dropped: restarted
               {0, 100, 0.0f, std::nullopt}};
  // The cases share one context and depend on their order, each step being the counter's growth
  // over the hop: 300 / 100 = 3, then 50 with a hop of 0 taken as 1. The drop to 200 clears the
  // history and counts from zero, 200 / 100 = 2; the drop to 0 clears it with no advance.
  for (const auto& c : cases) {
    steps.clear();
    const MeterHistory got = meter_history_update(h.ctx(), meters, c.counter, c.hop, advance);
    EXPECT_EQ(got[0], c.first) << c.counter;
    EXPECT_EQ(steps.empty() ? std::nullopt : std::optional<float>(steps[0]), c.step) << c.counter;
  }
}

}  // namespace
}  // namespace nattle::views
