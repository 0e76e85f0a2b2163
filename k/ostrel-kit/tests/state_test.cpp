/*
 * Checks the kit's per-context state: typed entries under derived keys, start times, decisions
 * that survive a discarded pass, and the window controls' rectangle. The plain state tests work on
 * a bare context, while the decision and window tests need a harness because their results depend
 * on passes. A choice made in a pass that will be discarded is stored under its key and returned
 * by the following pass, which also removes it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ostrel/state/keys.h"
#include "ostrel/state/kit_memory.h"
#include "ui/harness.h"
#include "ui/ui.h"

namespace ostrel {
namespace {

TEST(KitState, AValueIsReadOnlyAsTheTypeItWasWrittenAs) {
  ui::Context ctx;
  const ui::Id key = key_child(ui::Id::from("dialog"), keys::kDialogShake);
  // The type is part of the lookup: 2.5 written as a double isn't converted for a float reader,
  // which gets nothing or its own fallback. The failed reads leave the entry in place, as the last
  // check on this key shows.
  state::write<double>(ctx, key, 2.5);
  EXPECT_FALSE(state::read<float>(ctx, key).has_value());
  EXPECT_FALSE(state::read<PassStampedValue>(ctx, key).has_value());
  EXPECT_EQ(state::read_or<float>(ctx, key, 7.0f), 7.0f);
  EXPECT_EQ(state::read<double>(ctx, key), 2.5);
  // Booleans default to false, so a stored false reads like an absent entry.
  const ui::Id armed = key_child(ui::Id::from("sheet"), keys::kScrimArmed);
  EXPECT_FALSE(state::read_or<bool>(ctx, armed));
  state::write(ctx, armed, true);
  state::write(ctx, armed, false);
  EXPECT_FALSE(state::read_or<bool>(ctx, armed));
  // `read` still tells a stored false from an absent entry, which `read_or` can't.
  EXPECT_TRUE(state::read<bool>(ctx, armed).has_value());
  state::remove<bool>(ctx, armed);
  EXPECT_FALSE(state::read<bool>(ctx, armed).has_value());
}

TEST(KitState, KeysDependOnTheParentAndTheIndex) {
  const ui::Id a = ui::Id::from("a");
  const ui::Id b = ui::Id::from("b");
  EXPECT_NE(key_child(a, keys::kTransition), key_child(b, keys::kTransition));
  EXPECT_NE(key_child(a, keys::kTransition), key_fixed(keys::kTransition));
  // Equal inputs have to give equal keys, because callers build the key anew instead of keeping
  // it, and would otherwise lose their state.
  EXPECT_EQ(key_child_indexed(a, "row", 3), key_child_indexed(a, "row", 3));
  EXPECT_NE(key_child_indexed(a, "row", 3), key_child_indexed(a, "row", 4));
}

TEST(KitState, StartTimeIsStoredOnFirstUseUntilRemoved) {
  ui::Context ctx;
  const ui::Id key = key_child(ui::Id::from("spinner"), keys::kCycle);
  EXPECT_EQ(state::start_time(ctx, key, 3.0), 3.0);
  // The stored 3.0 wins over the later time passed in; only removing the entry lets the clock
  // start again.
  EXPECT_EQ(state::start_time(ctx, key, 4.0), 3.0);
  // Removed as a double, the type under which the start time is kept.
  state::remove<double>(ctx, key);
  EXPECT_EQ(state::start_time(ctx, key, 5.0), 5.0);
}

// A confirmation dialog choice: 0 is "none"; 6 values in all.
class DecisionTest : public ::testing::Test {
 protected:
  // One frame; its first pass asks to be discarded when `discard_first` is set. The
  // choice is offered only in the first pass (a re-run pass sees no input).
  std::vector<std::uint8_t> frame(std::uint8_t choice, bool discard_first) {
    // One result per pass, so the vector's length also shows whether the pass was run again.
    std::vector<std::uint8_t> results;
    h.step([&](ui::Ui& ui) {
      ui::Context& ctx = ui.ctx();
      const bool first = ctx.current_pass_index() == 0;
      // The discard is asked for before the decision is resolved, so that `resolve_decision` can
      // know that this pass won't be kept.
      if (first && discard_first) ctx.request_discard("sizing");
      results.push_back(
          resolve_decision<std::uint8_t>(ctx, key, 0, first ? choice : std::uint8_t{0}));
    });
    return results;
  }

  // Harness and key live as long as the fixture, so a choice stored in one frame can be seen in
  // the next. GoogleTest builds a new fixture for each test, and nothing carries over between
  // them.
  ui::Harness h;
  ui::Id key = key_child(ui::Id::from("confirm"), keys::kDecision);
};

TEST_F(DecisionTest, AChoiceInADiscardedPassComesBackOnceInTheNextPass) {
  // The first pass is offered 3 but returns 0 and stores the choice; the second is offered 0 and
  // returns the stored 3.
  EXPECT_EQ(frame(3, true), (std::vector<std::uint8_t>{0, 3}));
  // The stored choice was removed when it was returned, so it doesn't come back a second time.
  EXPECT_EQ(frame(0, false), (std::vector<std::uint8_t>{0}));
}

TEST_F(DecisionTest, AChoiceInAKeptPassIsReturnedDirectly) {
  EXPECT_EQ(frame(2, false), (std::vector<std::uint8_t>{2}));
  EXPECT_EQ(frame(0, false), (std::vector<std::uint8_t>{0}));
}

TEST_F(DecisionTest, AFreshChoiceWinsOverAStoredOneWhichIsDropped) {
  // Plants a choice that an earlier pass left behind.
  state::write<std::uint8_t>(h.ctx(), key, 4);
  EXPECT_EQ(frame(5, false), (std::vector<std::uint8_t>{5}));
  // If the 4 stayed, the next pass without a choice would return it after the 5 had already been
  // acted on.
  EXPECT_FALSE(state::read<std::uint8_t>(h.ctx(), key).has_value());
}

TEST(Decision, WorksForAnyValueType) {
  ui::Harness h;
  const ui::Id key = key_child(ui::Id::from("notices"), keys::kNoticesClose);
  std::vector<bool> closed;
  std::vector<std::string> events;
  h.step([&](ui::Ui& ui) {
    ui::Context& ctx = ui.ctx();
    const bool first = ctx.current_pass_index() == 0;
    if (first) ctx.request_discard("sizing");
    // For a bool, false plays the part of "none", so only true is ever held back for the next
    // pass.
    closed.push_back(resolve_decision(ctx, key, false, first));
    // A key of its own keeps the pending event apart from the pending close.
    events.push_back(
        resolve_decision<std::string>(ctx, key.with("event"), "", first ? "retry" : ""));
  });
  EXPECT_EQ(closed, (std::vector<bool>{false, true}));
  EXPECT_EQ(events, (std::vector<std::string>{"", "retry"}));
}

TEST(WindowControls, OnlyThisPassRectangleHoldsBackTheResizeZones) {
  ui::Harness h;
  const ui::Rect controls{{700, 0}, {800, 30}};
  struct Probe {
    ui::Vec2 pointer;
    // The rectangle's edges belong to it: its corner at (700, 30) is covered, while 699, one point
    // further left, is not.
    bool covered;
  } probes[] = {{{750, 15}, true}, {{700, 30}, true}, {{699, 15}, false}, {{10, 10}, false}};
  h.step([&](ui::Ui& ui) {
    // The rectangle counts only for the pass that records it, so it has to be recorded before the
    // queries. The second step records none, and the same point (750, 15) is then free.
    record_window_controls_rect(ui.ctx(), controls);
    for (const auto& p : probes) {
      EXPECT_EQ(window_controls_cover(ui.ctx(), p.pointer), p.covered) << p.pointer.x;
    }
  });
  // Hidden in the next pass: the old rectangle no longer counts.
  h.step([&](ui::Ui& ui) { EXPECT_FALSE(window_controls_cover(ui.ctx(), {750, 15})); });
}

}  // namespace
}  // namespace ostrel
