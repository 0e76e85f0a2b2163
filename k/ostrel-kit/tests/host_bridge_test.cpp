// The host-bridge values: absent until a host stores them, one batch's last event of
// each kind wins, and no language code from outside the ten reaches the context.

#include "ostrel/state/host_bridge.h"

#include <gtest/gtest.h>

#include "ostrel/state/keys.h"
#include "ostrel/state/kit_memory.h"

namespace ostrel {
namespace {

TEST(HostBridge, ReadersAnswerAbsentWithoutAHost) {
  ui::Context ctx;
  EXPECT_FALSE(host_dark(ctx));
  EXPECT_EQ(host_language(ctx), base::Language::kNoneByte);
  EXPECT_FALSE(host_language_locked(ctx));
  // Another type under the same id counts as absent.
  state::write<std::uint8_t>(ctx, key_fixed(keys::kHostDark), 1);
  state::write<std::uint8_t>(ctx, key_fixed(keys::kHostLanguage), 3);
  EXPECT_FALSE(host_dark(ctx));
  EXPECT_EQ(host_language(ctx), base::Language::kNoneByte);
  lock_host_language(ctx);
  EXPECT_TRUE(host_language_locked(ctx));
}

TEST(HostBridge, TheLastEventOfEachKindInABatchIsStored) {
  ui::Context ctx;
  HostBridgeBatch batch;
  EXPECT_FALSE(batch.store(ctx)) << "an empty batch stores nothing";
  batch.theme_event(1, 1.0f);
  batch.theme_event(0, 0.0f);
  batch.language_event(3);
  batch.language_event(7);
  EXPECT_TRUE(batch.store(ctx));
  EXPECT_EQ(host_dark(ctx), false);
  EXPECT_EQ(host_language(ctx), 7u);
  EXPECT_FALSE(batch.store(ctx)) << "emptied by the store";
}

TEST(HostBridge, EventsAreReadAsTheHostMeansThem) {
  struct Theme {
    std::uint32_t arg;
    float level;
    bool dark;
  };
  for (const Theme c : {Theme{0, 0.5f, false}, Theme{0, 0.51f, true}, Theme{2, 0.0f, true},
                        Theme{0, -1.0f, false}}) {
    ui::Context ctx;
    HostBridgeBatch batch;
    batch.theme_event(c.arg, c.level);
    batch.store(ctx);
    EXPECT_EQ(host_dark(ctx), c.dark) << c.arg << " " << c.level;
  }
  struct Language {
    std::uint32_t code;
    std::uint32_t stored;
  };
  for (const Language c : {Language{0, 0}, Language{1, 1}, Language{9, 9}, Language{10, 0},
                           Language{12, 0}, Language{0xFFFFFFFF, 0}}) {
    ui::Context ctx;
    HostBridgeBatch batch;
    batch.language_event(c.code);
    batch.store(ctx);
    EXPECT_EQ(host_language(ctx), c.stored) << c.code;
  }
}

}  // namespace
}  // namespace ostrel
