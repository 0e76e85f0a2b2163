/*
 * Drives frames through a Harness and checks what comes out: responses, focus, meshes, platform
 * requests and the accessibility tree. The usual pattern is one step to lay the widgets out, input
 * aimed at the rectangles found there, and another step that handles the input and refreshes the
 * captured responses. A frame may run its build function more than once when a pass is discarded,
 * so counters inside a build function count passes, not frames. Focus moves and newly shown areas
 * need a further pass or frame, which is why many tests step twice before they check.
 */
#include "ui/context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <memory>

#include "support/fixed_font.h"
#include "ui/area.h"
#include "ui/containers.h"
#include "ui/drag.h"
#include "ui/harness.h"
#include "ui/ui.h"
#include "ui/widgets.h"

namespace ui {
namespace {

// Three buttons stacked in a column; remembers their responses.
struct Column {
  // Overwritten in every pass, so after a step these belong to the last pass of that frame.
  Response r[3];
  // Tests hand the column over with std::ref; a copied callable would keep the new responses to
  // itself and leave the caller's array stale.
  void operator()(Ui& ui) {
    r[0] = button(ui, "one");
    r[1] = button(ui, "two");
    r[2] = button(ui, "three");
  }
};

// GoogleTest builds a new fixture for each test, so focus, memory and textures start fresh every
// time.
class HarnessTest : public ::testing::Test {
 protected:
  // The layouter must be in place before the first step, because a button measures its text while
  // it is being built.
  HarnessTest() { h.ctx().set_text_layouter(test::make_fixed_font()); }
  Harness h;
};

TEST_F(HarnessTest, ButtonIsClickedByPressAndReleaseOnIt) {
  Column col;
  // This step only supplies the rectangles; without it there would be no position to click at.
  h.step(std::ref(col));
  const Vec2 c = col.r[1].rect.center();
  h.click_at(c);
  h.step(std::ref(col));
  EXPECT_TRUE(col.r[1].clicked());
  EXPECT_FALSE(col.r[0].clicked());
  EXPECT_TRUE(col.r[1].hovered);
  // Pressed on it, released elsewhere: no click.
  h.move_to(c);
  h.press();
  // The point is on the screen but far from the column, so the release happens over none of the
  // buttons.
  h.move_to({700, 500});
  h.release();
  h.step(std::ref(col));
  EXPECT_FALSE(col.r[1].clicked());
}

// A focused button takes Space as its click. The key has to be gone for code that runs later in
// the same pass, or one press would act twice.
TEST_F(HarnessTest, ConsumedSpaceIsNotSeenByLaterWidget) {
  Column col;
  h.step(std::ref(col));
  col.r[0].request_focus();
  h.step(std::ref(col));
  ASSERT_TRUE(col.r[0].has_focus);
  h.key_press(Key::space);
  // Starts as true so that the test fails if the build function never runs.
  bool later_saw_space = true;
  h.step([&](Ui& ui) {
    col(ui);
    later_saw_space = ui.ctx().input().key_pressed(Key::space);
  });
  EXPECT_TRUE(col.r[0].clicked());
  EXPECT_FALSE(later_saw_space);
}

TEST_F(HarnessTest, FocusRequestTakesEffectInTheNextPass) {
  Column col;
  h.step(std::ref(col));
  // Also starts at the failing value, so the expectation proves that the query was really made.
  bool focus_in_same_pass = true;
  h.step([&](Ui& ui) {
    col(ui);
    col.r[2].request_focus();
    focus_in_same_pass = ui.ctx().has_focus(col.r[2].id);
  });
  EXPECT_FALSE(focus_in_same_pass);
  h.step(std::ref(col));
  EXPECT_TRUE(col.r[2].has_focus);
  EXPECT_TRUE(col.r[2].gained_focus);
  // Gaining focus is reported for one pass only; the button still has the focus here, but the flag
  // is down again.
  h.step(std::ref(col));
  EXPECT_FALSE(col.r[2].gained_focus);
}

TEST_F(HarnessTest, TabMovesFocusInAllocationOrder) {
  Column col;
  h.step(std::ref(col));
  struct Case {
    Modifiers mods;
    int expect;
  };
  // From nothing: first; then on; Shift+Tab goes back, wrapping.
  const Case cases[] = {{{}, 0},
                        {{}, 1},
                        {{}, 2},
                        {{}, 0},
                        {Modifiers::shift_only(), 2},
                        {Modifiers::shift_only(), 1}};
  for (const Case& c : cases) {
    h.key_press(Key::tab, c.mods);
    h.step(std::ref(col));
    h.step(std::ref(col));  // the move applies in the pass after the key
    EXPECT_EQ(h.focused(), col.r[c.expect].id) << c.expect;
  }
}

// Arrow down normally moves the focus from the first button to the second. With the filter set,
// the focus stays and the key remains readable for the widget.
TEST_F(HarnessTest, LockFilterKeepsArrowsWithTheFocusedWidget) {
  for (bool locked : {false, true}) {
    SCOPED_TRACE(locked);
    // A separate harness for each round keeps the focus of the unlocked round out of the locked
    // one.
    Harness hh;
    Column col;
    hh.step(std::ref(col));
    col.r[0].request_focus();
    hh.step(std::ref(col));
    bool widget_saw_arrow = false;
    auto build = [&](Ui& ui) {
      col(ui);
      if (locked)
        ui.ctx().set_focus_lock_filter(col.r[0].id, EventFilter{false, true, true, false});
      // Accumulated with |= because the key belongs to the first of the two steps; a plain
      // assignment would be overwritten by the second.
      widget_saw_arrow |= ui.ctx().input().key_pressed(Key::arrow_down);
    };
    hh.key_press(Key::arrow_down);
    hh.step(build);
    // As with Tab, a focus move shows only in the pass after the key, so the unlocked case needs
    // this second step.
    hh.step(build);
    EXPECT_EQ(hh.focused(), locked ? col.r[0].id : col.r[1].id);
    if (locked) {
      EXPECT_TRUE(widget_saw_arrow);
    }
  }
}

// No focus lock filter is set here. In contrast to a move by Tab, the focus is already gone after
// the step that receives the key.
TEST_F(HarnessTest, EscapeSurrendersFocusUnlessKept) {
  Column col;
  h.step(std::ref(col));
  col.r[1].request_focus();
  h.step(std::ref(col));
  h.key_press(Key::escape);
  h.step(std::ref(col));
  EXPECT_FALSE(h.focused().has_value());
}

TEST_F(HarnessTest, DiscardedPassIsRunAgainAndOnlyLastPassIsDrawn) {
  // Never reset, so only the very first pass paints red and asks for a discard; every later one
  // paints blue.
  int pass_in_frame = 0;
  std::uint64_t first_counter = 0;
  auto build = [&](Ui& ui) {
    const Color32 c =
        pass_in_frame == 0 ? Color32::from_rgb(255, 0, 0) : Color32::from_rgb(0, 0, 255);
    if (pass_in_frame == 0) first_counter = ui.ctx().cumulative_pass_nr();
    ui.painter().rect_filled({{0, 0}, {10, 10}}, {}, c);
    if (pass_in_frame++ == 0) ui.ctx().request_discard("measure something");
  };
  const FrameOutput& out = h.step(build);
  EXPECT_EQ(out.passes, 2u);
  ASSERT_EQ(out.discard_reasons.size(), 1u);
  EXPECT_EQ(out.discard_reasons[0], "measure something");
  // The counter moved on by exactly one, from the discarded pass to the one that replaced it.
  EXPECT_EQ(h.ctx().cumulative_pass_nr(), first_counter + 1);
  ASSERT_EQ(h.meshes().size(), 1u);
  // Fully transparent vertices belong to the feathered rim, so only visible ones are compared. A
  // single red vertex would mean that drawing from the discarded pass survived.
  for (const Vertex& v : h.meshes()[0]->vertices)
    if (v.color.a) {
      EXPECT_EQ(v.color, Color32::from_rgb(0, 0, 255));
    }

  // Asking every pass: no more than the maximum passes are run.
  const FrameOutput& again = h.step([&](Ui& ui) { ui.ctx().request_discard("always"); });
  // A build function that is never satisfied ends at the limit instead of holding the frame for
  // ever.
  EXPECT_EQ(again.passes, h.ctx().max_passes());
}

// The discarded pass uses up the click and the pass run again sees none. Code may therefore act on
// clicked() directly, without checking which pass it is in.
TEST_F(HarnessTest, ClickEffectsHappenOnceWhenPassIsDiscarded) {
  int clicks = 0;
  Response r;
  auto build = [&](Ui& ui) {
    r = button(ui, "b");
    if (r.clicked()) {
      ++clicks;
      ui.ctx().request_discard("redo");
    }
  };
  h.step(build);
  h.click_at(r.rect.center());
  // Two passes prove that the discard took place; without it a count of one would say nothing
  // about repeated input.
  EXPECT_EQ(h.step(build).passes, 2u);
  EXPECT_EQ(clicks, 1);
}

TEST_F(HarnessTest, OnlyThePassThatSawTheFramesInputSaysSo) {
  // Collects one entry per pass and is cleared between frames, so each expected pair reads as
  // first pass, then repeated pass.
  std::vector<bool> seen;
  auto build = [&](Ui& ui) {
    seen.push_back(ui.ctx().pass_has_input());
    if (ui.ctx().current_pass_index() == 0) ui.ctx().request_discard("measure");
  };
  h.step(build);
  EXPECT_EQ(seen, (std::vector<bool>{false, false})) << "a frame without events";
  seen.clear();
  h.key_press(Key::a);
  h.step(build);
  EXPECT_EQ(seen, (std::vector<bool>{true, false})) << "the pass run again sees none";
  seen.clear();
  h.drop_files({"/music/song.wav"});
  h.step(build);
  EXPECT_EQ(seen, (std::vector<bool>{true, false})) << "a dropped file is input too";
}

// Links are requested in the discarded pass only, yet both must reach the output: a discard throws
// away the drawing, not the platform requests made so far.
TEST_F(HarnessTest, EveryLinkOfAFrameIsOpenedInOrderAndOnceAcrossADiscard) {
  auto build = [&](Ui& ui) {
    if (ui.ctx().current_pass_index() == 0) {
      ui.ctx().open_url("https://one.example");
      ui.ctx().open_url("https://two.example");
      ui.ctx().request_discard("redo");
    }
  };
  const FrameOutput& out = h.step(build);
  ASSERT_EQ(out.platform.open_urls.size(), 2u);
  EXPECT_EQ(out.platform.open_urls[0].url, "https://one.example");
  EXPECT_EQ(out.platform.open_urls[1].url, "https://two.example");
  // The list belongs to one frame; if it carried over, the links would be opened again with every
  // following frame.
  EXPECT_TRUE(h.step([](Ui&) {}).platform.open_urls.empty());
}

// An area's size is unknown until its contents have run once. The first frame therefore measures
// without drawing and asks for another frame at once, and the second shows the result.
TEST_F(HarnessTest, NewAreaIsLaidOutInvisiblyOnceBeforeItIsShown) {
  std::vector<bool> sizing;
  auto build = [&](Ui& ui) {
    AreaResponse a = Area(Id::from("panel")).fixed_pos({100, 100}).show(ui.ctx(), [&](Ui& inner) {
      sizing.push_back(inner.is_sizing_pass());
      inner.painter().rect_filled(inner.allocate_space({50, 20}), {}, Color32::white());
    });
    (void)a;
  };
  const FrameOutput& first = h.step(build);
  EXPECT_TRUE(first.primitives.empty());
  // Zero means that the next frame is wanted immediately; otherwise the area would stay invisible
  // until some other event caused a frame.
  EXPECT_EQ(first.platform.repaint_after, 0.0);
  h.step(build);
  // There is one entry per frame, so this also shows that measuring did not add a pass to the
  // first frame.
  EXPECT_EQ(sizing, (std::vector<bool>{true, false}));
  EXPECT_FALSE(h.output().primitives.empty());
  auto st = h.ctx().memory().read<AreaState>(Id::from("panel"));
  ASSERT_TRUE(st && st->size);
  // The remembered size is that of the allocated contents, with no margin added.
  EXPECT_EQ(*st->size, (Vec2{50, 20}));
}

TEST_F(HarnessTest, AreaAboveBlocksHoverOfWidgetsBeneath) {
  Response under;
  auto build = [&](Ui& ui) {
    // The widget is larger than the area above it: (50, 50) lies in both, while (150, 150) lies in
    // the widget alone.
    under = ui.allocate_response({200, 200}, Sense::click_only());
    Area(Id::from("over")).fixed_pos({0, 0}).show(ui.ctx(), [](Ui& inner) {
      inner.allocate_space({100, 100});
    });
  };
  h.move_to({50, 50});
  // More than one frame is needed, because a new area spends its first one being measured.
  h.run_frames(3, build);
  EXPECT_FALSE(under.hovered);
  h.move_to({150, 150});
  h.step(build);
  EXPECT_TRUE(under.hovered);
}

TEST_F(HarnessTest, PopupOpenedByClickClosesOnOutsideClickAndEscape) {
  Response opener, inside;
  bool shown = false;
  // Worked out before anything is built: the opener is the first widget of the root and so has
  // index 0. The assertion after the first step pins that derivation.
  const Id popup = popup_id_of(Id::from("root").with_index(0));
  auto build = [&](Ui& ui) {
    opener = button(ui, "menu");
    // Toggling before the popup is shown lets a click take effect in the same pass.
    if (opener.clicked()) ui.ctx().toggle_popup(popup_id_of(opener.id));
    shown = show_popup_below(ui, popup_id_of(opener.id), opener,
                             PopupCloseBehavior::close_on_click_outside,
                             [&](Ui& p) { inside = button(p, "item"); })
                .has_value();
  };
  h.step(build);
  ASSERT_EQ(popup_id_of(opener.id), popup);
  // A failed ASSERT inside this lambda leaves only the lambda, so the test itself would carry on.
  auto open_it = [&] {
    h.click_at(opener.rect.center());
    h.step(build);
    h.step(build);  // past the sizing pass
    ASSERT_TRUE(h.ctx().is_popup_open(popup));
  };
  open_it();
  EXPECT_TRUE(shown);
  h.click_at(inside.rect.center());
  h.step(build);
  EXPECT_TRUE(inside.clicked());
  // A click on the item lands inside the popup, which this close behaviour ignores; closing after
  // a choice would be up to the caller.
  EXPECT_TRUE(h.ctx().is_popup_open(popup));
  h.click_at({700, 500});
  h.step(build);
  EXPECT_FALSE(h.ctx().is_popup_open(popup));

  open_it();
  h.key_press(Key::escape);
  h.step(build);
  EXPECT_FALSE(h.ctx().is_popup_open(popup));
  EXPECT_FALSE(shown);

  open_it();  // clicking the opener again toggles it shut
  // The opener lies outside the popup. If the outside click closed it first and the toggle then
  // ran, the popup would be open again, so the two must not cancel out.
  h.click_at(opener.rect.center());
  h.step(build);
  EXPECT_FALSE(h.ctx().is_popup_open(popup));
}

// At most one popup is open at a time, and this holds directly after the call, with no frame run
// in between.
TEST_F(HarnessTest, OpeningAPopupClosesTheOtherOne) {
  h.ctx().open_popup(Id::from("a"));
  h.ctx().open_popup(Id::from("b"));
  EXPECT_FALSE(h.ctx().is_popup_open(Id::from("a")));
  EXPECT_TRUE(h.ctx().is_popup_open(Id::from("b")));
}

TEST_F(HarnessTest, TooltipAppearsOnlyAfterTheDelay) {
  Response r;
  bool tip = false;
  auto build = [&](Ui& ui) {
    r = button(ui, "hover me");
    tip = show_tooltip_text(r, "help");
  };
  h.set_frame_step(0.1);
  h.step(build);
  h.move_to(r.rect.center());
  const double delay = h.ctx().style()->interaction.tooltip_delay;
  double shown_after = -1.0;
  // One frame step ahead, which is the time of the first frame that sees the pointer on the
  // button.
  const double start = h.time() + 0.1;
  // Twenty frames of 0.1 seconds bound the wait at two seconds, so a tip that never appears fails
  // the test rather than hanging it.
  for (int i = 0; i < 20 && shown_after < 0; ++i) {
    const FrameOutput& out = h.step(build);
    if (!tip) {
      // While the tip is pending, the frame must ask to be woken within the delay; with no further
      // input, nothing else would bring the tip up.
      EXPECT_LE(out.platform.repaint_after, delay);
    }
    if (tip) shown_after = h.time() - start;
  }
  EXPECT_GE(shown_after, delay - 1e-9);
  // Time advances in steps, so the tip may be late by less than one step: a delay of 0.5 must give
  // at least 0.5 and less than 0.6. The 1e-9 absorbs rounding from the repeated additions.
  EXPECT_LT(shown_after, delay + 0.1 + 1e-9);
  // Moving the pointer restarts the delay.
  h.move_to(r.rect.center() + Vec2{1, 0});
  h.step(build);
  EXPECT_FALSE(tip);
}

// The tree is absent until it is asked for, so a frame without it reports no value rather than an
// empty tree.
TEST_F(HarnessTest, AccessibilityTreeOnlyWhenSwitchedOn) {
  Column col;
  h.step(std::ref(col));
  EXPECT_FALSE(h.output().accessibility.has_value());
  h.ctx().enable_accessibility(true);
  h.step([&](Ui& ui) {
    col(ui);
    label(ui, "caption");
    // The disabled button's response is not kept, so its node is looked up by label further down.
    ui.add_enabled_ui(false, [](Ui& d) { button(d, "off"); });
  });
  ASSERT_TRUE(h.output().accessibility.has_value());
  const AccessNode* n = h.access_node(col.r[1].id);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(h.access_node_by_label("two"), n);
  EXPECT_EQ(n->role, Role::button);
  EXPECT_EQ(n->label, "two");
  EXPECT_TRUE(n->enabled);
  // Both flags start as false, so a node missing from the tree fails the test just like one with
  // wrong contents.
  bool saw_disabled = false, saw_label = false;
  for (const auto& node : h.output().accessibility->nodes) {
    if (node.label == "off") saw_disabled = !node.enabled;
    if (node.label == "caption") saw_label = node.role == Role::label;
  }
  EXPECT_TRUE(saw_disabled);
  EXPECT_TRUE(saw_label);
}

// One NaN or infinite component is enough to refuse an allocation: the cursor stays put, the
// response is disabled and no widget is registered. Painting with such values must add nothing
// either.
TEST_F(HarnessTest, NonFiniteSizesAllocateAndDrawNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  Response a, b;
  Vec2 cursor_before, cursor_after;
  h.step([&](Ui& ui) {
    cursor_before = ui.cursor();
    a = ui.allocate_response({nan, 10}, Sense::click_only());
    b = ui.allocate_response({10, inf}, Sense::click_only());
    ui.painter().rect_filled(a.rect, {}, Color32::white());
    ui.painter().circle({nan, 1}, 4, Color32::white(), {});
    cursor_after = ui.cursor();
  });
  EXPECT_FALSE(a.rect.is_positive());
  EXPECT_FALSE(b.enabled);
  EXPECT_EQ(cursor_before, cursor_after);
  EXPECT_FALSE(h.widget(a.id).has_value());
  EXPECT_TRUE(h.output().primitives.empty());
}

TEST_F(HarnessTest, DragReportsStartDeltaAndStop) {
  Response r;
  auto build = [&](Ui& ui) { r = ui.allocate_response({100, 100}, Sense::drag_only()); };
  h.step(build);
  h.move_to({10, 10});
  h.press();
  h.step(build);
  // A press alone is not yet a drag; the pointer has to move first.
  EXPECT_FALSE(r.dragged);
  h.move_to({30, 15});
  h.step(build);
  EXPECT_TRUE(r.drag_started);
  EXPECT_TRUE(r.dragged);
  // The delta is the way from (10, 10) to (30, 15), so the movement that starts the drag is not
  // lost.
  EXPECT_EQ(r.drag_delta, (Vec2{20, 5}));
  h.release();
  h.step(build);
  EXPECT_TRUE(r.drag_stopped);
  EXPECT_FALSE(r.clicked());
}

// The drag is cancelled by code while the button is still held down. Further movement must not
// start it again, and the eventual release must count neither as a stop nor as a click.
TEST_F(HarnessTest, StoppedDragNeitherRestartsNorClicks) {
  Response r;
  // Clicks are sensed as well, so the release really could have been taken for one.
  auto build = [&](Ui& ui) { r = ui.allocate_response({100, 100}, Sense::click_and_drag()); };
  h.step(build);
  h.move_to({10, 10});
  h.press();
  h.step(build);
  h.move_to({30, 15});
  h.step(build);
  ASSERT_EQ(dragged_id(h.ctx()), r.id);
  stop_dragging(h.ctx());
  h.move_to({50, 20});
  h.step(build);
  EXPECT_FALSE(dragged_id(h.ctx()));
  EXPECT_FALSE(r.dragged);
  EXPECT_FALSE(r.drag_started);
  h.release();
  h.step(build);
  EXPECT_FALSE(r.drag_stopped);
  EXPECT_FALSE(r.clicked());
}

TEST_F(HarnessTest, TexturesGoOutAsFrameChanges) {
  const FrameOutput& first = h.step({});
  ASSERT_EQ(first.textures.set.size(), 1u);  // the default white texture
  EXPECT_EQ(first.textures.set[0].first, kDefaultTexture);
  EXPECT_EQ(first.textures.set[0].second.image.pixels[0], Color32::white());

  EXPECT_FALSE(h.ctx().load_texture(ColorImage(0, 0)).has_value());
  ColorImage bad(2, 2);
  // Leaves three pixels for a 2 x 2 image, which must be refused because the pixel count does not
  // match the size.
  bad.pixels.pop_back();
  EXPECT_FALSE(h.ctx().load_texture(bad).has_value());
  auto id = h.ctx().load_texture(ColorImage(4, 4, Color32::black()));
  ASSERT_TRUE(id.has_value());
  // A 2 x 2 patch at (2, 2) ends exactly at the corner of the 4 x 4 texture and is accepted. At
  // (3, 0) it would reach x = 5 and is refused.
  EXPECT_TRUE(h.ctx().set_texture(*id, ImageDelta{ColorImage(2, 2), {}, std::pair{2u, 2u}}));
  EXPECT_FALSE(h.ctx().set_texture(*id, ImageDelta{ColorImage(2, 2), {}, std::pair{3u, 0u}}));
  EXPECT_FALSE(
      h.ctx().set_texture({TextureKind::managed, 999}, ImageDelta{ColorImage(1, 1), {}, {}}));
  // The texture is freed before any frame has sent it out. The next frame still carries the
  // upload, the patch and the release, in an order that a renderer can replay.
  h.ctx().free_texture(*id);
  const FrameOutput& out = h.step({});
  // The refused changes leave no trace. The full image comes first, without a position, because
  // the patch needs a texture to go into.
  ASSERT_EQ(out.textures.set.size(), 2u);
  EXPECT_FALSE(out.textures.set[0].second.pos.has_value());
  EXPECT_TRUE(out.textures.set[1].second.pos.has_value());
  ASSERT_EQ(out.textures.free.size(), 1u);
  EXPECT_EQ(out.textures.free[0], *id);
  // Changes are handed out once; the next frame starts with an empty list.
  EXPECT_TRUE(h.step({}).textures.empty());
}

// The tag is set on the outermost Ui and read two levels below it. A key that no ancestor carries
// gives an empty result.
TEST_F(HarnessTest, TagsAreFoundThroughTheParentChain) {
  std::optional<std::uint64_t> inner, missing;
  h.step([&](Ui& ui) {
    ui.set_tag("menu-kind", 3);
    ui.vertical([&](Ui& child) {
      child.horizontal([&](Ui& grandchild) {
        inner = grandchild.tag("menu-kind");
        missing = grandchild.tag("other");
      });
    });
  });
  EXPECT_EQ(inner, 3u);
  EXPECT_FALSE(missing.has_value());

  std::shared_ptr<const std::string> found;
  std::shared_ptr<const int> wrong_type;
  h.step([&](Ui& ui) {
    ui.set_tag_data<std::string>("scoped-theme", std::make_shared<const std::string>("warm"));
    ui.vertical([&](Ui& child) {
      found = child.tag_data<std::string>("scoped-theme");
      // Asking for another type than the stored one gives a null pointer, not a reinterpretation
      // of the string.
      wrong_type = child.tag_data<int>("scoped-theme");
    });
  });
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, "warm");
  EXPECT_FALSE(wrong_type);
}

// Covers memory, popups and style in turn: each is changed in one context and then looked up in
// the other, which must not have noticed.
TEST(Context, TwoContextsShareNothing) {
  Context a, b;
  a.memory().write<int>(Id::from("k"), 1);
  EXPECT_FALSE(b.memory().read<int>(Id::from("k")).has_value());
  a.open_popup(Id::from("p"));
  EXPECT_FALSE(b.any_popup_open());
  a.set_visuals(Visuals::light());
  EXPECT_TRUE(b.style()->visuals.dark_mode);
  EXPECT_FALSE(a.style()->visuals.dark_mode);
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

TEST_F(HarnessTest, ScrollAreaScrollsByWheelWithinItsContents) {
  ScrollAreaOutput out;
  auto build = [&](Ui& ui) {
    out = ScrollArea::vertical().max_height(100).show(ui, [](Ui& inner) {
      // The items alone are 400 points high and the gaps between them add more, so the contents
      // are over four times the viewport of 100.
      for (int i = 0; i < 20; ++i) inner.allocate_space({50, 20});
    });
  };
  h.run_frames(2, build);
  EXPECT_EQ(out.inner_rect.height(), 100.0f);
  EXPECT_EQ(out.offset.y, 0.0f);
  const float content = out.content_size.y;
  EXPECT_GT(content, 400.0f);
  h.move_to(out.inner_rect.center());
  h.wheel({0, -1});  // one line down
  h.step(build);
  EXPECT_GT(out.offset.y, 0.0f);
  // Far more than the contents allow, so the offset stops where the last item touches the bottom:
  // contents of 457 would give 357.
  h.wheel({0, -100});
  h.step(build);
  EXPECT_EQ(out.offset.y, content - 100.0f);
  // Outside the area the wheel does nothing to it.
  h.move_to({700, 500});
  h.wheel({0, 100});
  h.step(build);
  EXPECT_EQ(out.offset.y, content - 100.0f);
  // Dragging the bar up by 10 points scrolls back by 10 x contents / viewport.
  const Vec2 grip{out.inner_rect.max.x - 2, out.inner_rect.max.y - 4};
  h.move_to(grip);
  h.press();
  // The press gets a frame of its own, so that the movement afterwards is seen as a drag from the
  // grip.
  h.step(build);
  h.move_to(grip + Vec2{0, -10});
  h.step(build);
  h.release();
  h.step(build);
  // With contents of 450 and a viewport of 100, ten points on the bar are worth 45 points of
  // contents.
  EXPECT_NEAR(out.offset.y, content - 100.0f - 10.0f * content / 100.0f, 1e-3f);
}

// A frame's size is known only once its contents have run, yet its fill must come before them in
// the mesh, or it would cover them.
TEST_F(HarnessTest, FrameIsDrawnBeneathItsContents) {
  h.step([](Ui& ui) {
    Frame f = Frame::group(ui.style());
    f.fill = Color32::from_rgb(1, 2, 3);
    f.show(ui, [](Ui& inner) {
      inner.painter().rect_filled(inner.allocate_space({10, 10}), {}, Color32::from_rgb(9, 9, 9));
    });
  });
  ASSERT_EQ(h.meshes().size(), 1u);
  const Mesh& m = *h.meshes()[0];
  // Both start one past the last index, so a frame colour that never occurs fails the comparison
  // below.
  std::size_t first_frame = m.vertices.size(), first_content = m.vertices.size();
  for (std::size_t i = 0; i < m.vertices.size(); ++i) {
    if (m.vertices[i].color == Color32::from_rgb(1, 2, 3)) first_frame = std::min(first_frame, i);
    if (m.vertices[i].color == Color32::from_rgb(9, 9, 9))
      first_content = std::min(first_content, i);
  }
  EXPECT_LT(first_frame, first_content);
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

// With a single pass allowed, the request is dropped at once: will_discard stays false, so code
// that asks it does not skip work for a repeat that never comes.
TEST(Context, DiscardIsIgnoredWhenNoFurtherPassIsAllowed) {
  ContextOptions o;
  o.max_passes = 1;
  Harness h({800, 600}, o);
  bool sizing = false;
  const FrameOutput& out = h.step([&](Ui& ui) {
    ui.ctx().request_discard("measure");
    sizing = ui.ctx().will_discard();
  });
  EXPECT_EQ(out.passes, 1u);
  EXPECT_FALSE(sizing);
  EXPECT_TRUE(out.discard_reasons.empty());
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

TEST_F(HarnessTest, NewestAreaIsDrawnOnTopOfItsOrder) {
  bool show_b = false;
  auto build = [&](Ui& ui) {
    Area(Id::from("a")).fixed_pos({0, 0}).show(ui.ctx(), [](Ui& in) {
      in.painter().rect_filled(in.allocate_space({20, 20}), {}, Color32::from_rgb(1, 0, 0));
    });
    if (show_b)
      Area(Id::from("b")).fixed_pos({10, 10}).show(ui.ctx(), [](Ui& in) {
        in.painter().rect_filled(in.allocate_space({20, 20}), {}, Color32::from_rgb(2, 0, 0));
      });
  };
  h.run_frames(2, build);
  show_b = true;
  // The second area needs its measuring frame first; only then can it take part in drawing and hit
  // testing.
  h.run_frames(3, build);
  // The red channel tells the areas apart, and repeats in a row are collapsed. Drawing that went
  // back and forth would give {1, 2, 1}.
  std::vector<int> order;
  for (const Mesh* m : h.meshes())
    for (const Vertex& v : m->vertices)
      if (v.color.a && (order.empty() || order.back() != v.color.r)) order.push_back(v.color.r);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  // The area under the pointer is the newest one where they overlap.
  EXPECT_EQ(h.ctx().layer_at({15, 15}), (LayerId{Order::middle, Id::from("b")}));
  EXPECT_EQ(h.ctx().layer_at({5, 5}), (LayerId{Order::middle, Id::from("a")}));
  EXPECT_EQ(h.ctx().layer_at({500, 500}), LayerId::background());
}

TEST(Context, KeptShapesAreTheLastPassInDrawingOrderAndOnlyWhenAsked) {
  // Shared by both harnesses and counted per pass: only pass 0 paints with red 1 and asks for a
  // repeat.
  int pass = 0;
  auto build = [&](Ui& ui) {
    // Painted first, on a layer above the background.
    Painter(ui.ctx(), LayerId{Order::foreground, Id::from("top")}, ui.clip_rect())
        .circle({5, 5}, 2.0f, Color32::from_rgb(3, 0, 0), {});
    ui.painter().rect_filled({{0, 0}, {10, 10}}, {}, Color32::from_rgb(pass == 0 ? 1 : 2, 0, 0));
    if (pass++ == 0) ui.ctx().request_discard("again");
  };
  ContextOptions options;
  options.keep_shapes = true;
  Harness kept({100, 100}, options);
  kept.step(build);
  const auto& shapes = kept.ctx().last_shapes();
  ASSERT_EQ(shapes.size(), 2u);
  // The background layer's rectangle of the second pass, then the area above it.
  ASSERT_TRUE(std::holds_alternative<RectShape>(shapes[0].shape));
  EXPECT_EQ(std::get<RectShape>(shapes[0].shape).fill, Color32::from_rgb(2, 0, 0));
  EXPECT_TRUE(std::holds_alternative<CircleShape>(shapes[1].shape));

  // Skips the discard for the second harness, which runs a single pass with keep_shapes left at
  // its default.
  pass = 1;
  Harness plain({100, 100});
  plain.step(build);
  EXPECT_TRUE(plain.ctx().last_shapes().empty());
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

TEST_F(HarnessTest, InputMethodEventsCanBeTakenByOneWidget) {
  Event pre = Event::of(EventKind::ime_preedit);
  pre.text = "ni";
  Event commit = Event::of(EventKind::ime_commit);
  commit.text = "你";
  // The key press sits between the two input method events, so taking them by kind has to pick
  // around it and keep their order.
  h.push(pre);
  h.key_press(Key::a);
  h.push(commit);
  std::vector<Event> taken;
  std::size_t left_for_later = 0;
  bool key_left = false;
  h.step([&](Ui& ui) {
    taken = ui.ctx().input_mut().take_events({EventKind::ime_preedit, EventKind::ime_commit});
    // The first call removed the events, so a widget that asks later finds none left.
    left_for_later = ui.ctx().input_mut().take_events({EventKind::ime_commit}).size();
    key_left = ui.ctx().input().key_pressed(Key::a);
  });
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].text, "ni");
  EXPECT_EQ(taken[1].text, "你");
  EXPECT_EQ(left_for_later, 0u);
  EXPECT_TRUE(key_left);
}

}  // namespace
}  // namespace ui

#include <thread>

namespace ui {
namespace {

// Run under the thread sanitizer: contexts on two threads touch no shared state.
TEST(Context, ContextsRunOnTwoThreadsAtOnce) {
  auto run = [](int* clicks) {
    // Each thread builds and destroys its own harness, so construction and teardown run side by
    // side as well.
    Harness h;
    h.ctx().set_text_layouter(test::make_fixed_font());
    h.ctx().enable_accessibility(true);
    Response r;
    auto build = [&](Ui& ui) {
      r = button(ui, "b");
      show_tooltip_text(r, "tip");
      if (r.clicked()) ++*clicks;
    };
    h.step(build);
    // Every round is one click and one frame, so a lost or doubled click would show in the final
    // count of 30.
    for (int i = 0; i < 30; ++i) {
      h.click_at(r.rect.center());
      h.step(build);
    }
  };
  int a = 0, b = 0;
  std::thread t1(run, &a), t2(run, &b);
  // The counters are plain ints; joining first is what makes reading them here free of a data
  // race.
  t1.join();
  t2.join();
  EXPECT_EQ(a, 30);
  EXPECT_EQ(b, 30);
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

TEST_F(HarnessTest, AccessNodesOfAnAreaHangBelowTheArea) {
  h.ctx().enable_accessibility(true);
  Response inner;
  auto build = [&](Ui& ui) {
    button(ui, "outside");
    Area(Id::from("win")).fixed_pos({300, 300}).show(ui.ctx(), [&](Ui& a) {
      inner = button(a, "in");
    });
  };
  // The second frame shows the area after its measuring pass, so the button inside has its place
  // in the tree.
  h.run_frames(2, build);
  const AccessNode* n = h.access_node(inner.id);
  ASSERT_NE(n, nullptr);
  // The parent is the area's own id, with no node for the Ui in between, and the area in turn
  // hangs from the root.
  EXPECT_EQ(n->parent, Id::from("win"));
  const AccessNode* win = h.access_node(Id::from("win"));
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(win->role, Role::window);
  EXPECT_EQ(win->parent, h.output().accessibility->root);
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

// Infinity in repaint_after means that no frame is wanted, zero that the next is wanted at once.
// An animation must ask for frames while it moves and stop asking when it arrives.
TEST_F(HarnessTest, AnimatedValueMovesOverItsDurationWhileRepainting) {
  const Id id = Id::from("fade");
  float target = 0.0f, v = -1.0f;
  auto build = [&](Ui& ui) { v = ui.ctx().animate_value(id, target, 1.0f); };
  h.set_frame_step(0.25);
  EXPECT_EQ(h.step(build).platform.repaint_after, std::numeric_limits<double>::infinity());
  EXPECT_EQ(v, 0.0f);  // the first call starts at the target
  target = 1.0f;
  h.step(build);
  // The frame that first sees the new target only starts the clock, so the value has not moved
  // yet.
  EXPECT_EQ(v, 0.0f);
  h.step(build);
  EXPECT_FLOAT_EQ(v, 0.25f);
  EXPECT_EQ(h.output().platform.repaint_after, 0.0);
  // Goes on from 0.25 through 0.5 and 0.75 to 1.0; the fourth frame stays there, which lets the
  // repaint request run out.
  h.run_frames(4, build);
  EXPECT_EQ(v, 1.0f);
  EXPECT_EQ(h.output().platform.repaint_after, std::numeric_limits<double>::infinity());
}

TEST_F(HarnessTest, TextIsPlacedByItsAnchor) {
  Rect r;
  h.step([&](Ui& ui) {
    // The returned rectangle spans 20 x 10 around the anchor, so half of each size is taken off
    // (100, 50).
    r = ui.painter().text({100, 50}, Align2::center_center(), "abcd", FontId{10.0f},
                          Color32::white());
  });
  EXPECT_EQ(r, (Rect{{90, 45}, {110, 55}}));  // four glyphs of 5 points, 10 high
  EXPECT_FALSE(h.output().primitives.empty());
}

TEST_F(HarnessTest, CubicCurveIsFlattenedCloseToTheCurve) {
  const std::array<Vec2, 4> p{Vec2{0, 0}, Vec2{0, 100}, Vec2{100, 100}, Vec2{100, 0}};
  h.step([&](Ui& ui) {
    ui.painter().cubic_bezier(p, false, Color32::transparent(), Stroke{1.0f, Color32::white()});
  });
  ASSERT_EQ(h.meshes().size(), 1u);
  // Every vertex lies within the stroke's feathered band (one point each side, the end
  // caps one point further along) of some point on the curve.
  for (const Vertex& v : h.meshes()[0]->vertices) {
    float best = 1e9f;
    // The curve is sampled at 2001 points, close enough that the nearest sample stands in for the
    // true distance.
    for (int i = 0; i <= 2000; ++i) {
      const float t = i / 2000.0f, u = 1 - t;
      const Vec2 c =
          p[0] * (u * u * u) + p[1] * (3 * u * u * t) + p[2] * (3 * u * t * t) + p[3] * (t * t * t);
      best = std::min(best, (v.pos - c).length());
    }
    // A cap corner is one point across and one along, so the square root of 2 away; the 0.1 allows
    // for flattening and sampling.
    EXPECT_LT(best, std::sqrt(2.0f) + 0.1f);
  }
}

TEST_F(HarnessTest, FocusCanBeClearedAndRegistryHoldsOneObjectPerType) {
  Column col;
  h.step(std::ref(col));
  col.r[0].request_focus();
  h.step(std::ref(col));
  ASSERT_TRUE(h.focused().has_value());
  h.ctx().clear_focus();
  h.step(std::ref(col));
  EXPECT_FALSE(h.focused().has_value());

  // A type local to this test cannot be in use as a key elsewhere, so the count begins at zero.
  struct Registry {
    int uses = 0;
  };
  ++h.ctx().memory().singleton<Registry>().uses;
  ++h.ctx().memory().singleton<Registry>().uses;
  EXPECT_EQ(h.ctx().memory().singleton<Registry>().uses, 2);
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

TEST_F(HarnessTest, LayerTransformMovesDrawingAndPointerAlike) {
  const LayerId layer{Order::middle, Id::from("canvas")};
  // A scale of 2 and a shift of 100 take layer x from 0..10 to screen x 100..120.
  h.ctx().set_layer_transform(layer, LayerTransform{2.0f, {100.0f, 0.0f}});
  Response r;
  auto build = [&](Ui& ui) {
    Area(layer.id).fixed_pos({0, 0}).show(ui.ctx(), [&](Ui& a) {
      r = a.allocate_response({10, 10}, Sense::click_only());
      a.painter().rect_filled(r.rect, {}, Color32::white());
    });
  };
  h.run_frames(2, build);
  EXPECT_EQ(r.rect, (Rect{{0, 0}, {10, 10}}));  // layer points
  float min_x = 1e9f, max_x = -1e9f;
  for (const Mesh* m : h.meshes())
    for (const Vertex& v : m->vertices)
      if (v.color.a == 255) {
        min_x = std::min(min_x, v.pos.x);
        max_x = std::max(max_x, v.pos.x);
      }
  // Solid vertices sit half a pixel inside the edge. A feather scaled along with the layer would
  // put them at 101 and 119 instead.
  EXPECT_NEAR(min_x, 100.5f, 1e-3f);  // the feather stays one screen pixel wide
  EXPECT_NEAR(max_x, 119.5f, 1e-3f);
  h.click_at({115, 15});  // screen point over the widget's layer point (7.5, 7.5)
  h.step(build);
  EXPECT_TRUE(r.clicked());
  // The transform takes this point back to (-46, 4) in the layer, which is left of the widget.
  h.click_at({8, 8});  // where the widget would be without the transform
  h.step(build);
  EXPECT_FALSE(r.clicked());
}

TEST_F(HarnessTest, ZoomFactorScalesPointsAndPointerInput) {
  h.ctx().set_zoom_factor(2.0f);
  Response r;
  Rect screen;
  auto build = [&](Ui& ui) {
    screen = ui.max_rect();
    // Moves the widget down so that an unscaled pointer would miss it: the centre is near y = 60,
    // while the click goes to about y = 120.
    ui.add_space(50);
    r = ui.allocate_response({20, 20}, Sense::click_only());
  };
  const FrameOutput& out = h.step(build);
  EXPECT_EQ(out.pixels_per_point, 2.0f);
  // The harness screen of 800 x 600 holds half as many points each way once every point is twice
  // as large.
  EXPECT_EQ(screen, (Rect{{0, 0}, {400, 300}}));
  h.click_at({(r.rect.center().x) * 2.0f, r.rect.center().y * 2.0f});  // window points
  h.step(build);
  EXPECT_TRUE(r.clicked());
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

TEST_F(HarnessTest, PanelsCarveTheScreenAndTheCentralPanelTakesTheRest) {
  Response top, left, center;
  Rect center_inner;
  // Panels take their share in call order: the left one starts below the top one at y = 36, and
  // the central panel comes last because it takes what remains.
  h.step([&](Ui& ui) {
    top = Panel(PanelSide::top, Id::from("menu")).show(ui.ctx(), [](Ui& p) {
      p.allocate_space({10, 20});
    });
    left = Panel(PanelSide::left, Id::from("side")).default_size(150).show(ui.ctx(), [](Ui&) {});
    center = central_panel(ui.ctx(), [&](Ui& c) { center_inner = c.max_rect(); });
  });
  EXPECT_EQ(top.rect, (Rect{{0, 0}, {800, 36}}));  // 20 + two margins of 8
  EXPECT_EQ(left.rect, (Rect{{0, 36}, {150, 600}}));
  EXPECT_EQ(center.rect, (Rect{{150, 36}, {800, 600}}));
  // The margin of 8 applies on all four sides of the central panel, so x runs from 158 to 792.
  EXPECT_EQ(center_inner, (Rect{{158, 44}, {792, 592}}));
}

// A bottom panel's contents stand inside the panel at the bottom, not at the top of
// the room.
TEST_F(HarnessTest, BottomPanelLaysItsContentsOutAtTheBottom) {
  Response bar;
  Rect item;
  h.run_frames(2, [&](Ui& ui) {
    bar = Panel(PanelSide::bottom, Id::from("status")).default_size(30).show(ui.ctx(), [&](Ui& p) {
      // The 14 points fit exactly between the margins of 8 in a panel of 30, so contents placed
      // even slightly off would leave it.
      item = p.allocate_space({10, 14});
    });
  });
  EXPECT_EQ(bar.rect, (Rect{{0, 570}, {800, 600}}));
  EXPECT_TRUE(bar.rect.contains(item.min) && bar.rect.contains(item.max));
}

TEST_F(HarnessTest, APanelOfExactSizeIgnoresWhatItsContentsTake) {
  struct Case {
    PanelSide side;
    Vec2 contents;
    Rect expected;
  };
  for (const Case c : {Case{PanelSide::top, {10, 80}, Rect{{0, 0}, {800, 44}}},
                       Case{PanelSide::top, {10, 4}, Rect{{0, 0}, {800, 44}}},
                       Case{PanelSide::bottom, {10, 80}, Rect{{0, 556}, {800, 600}}},
                       Case{PanelSide::left, {300, 10}, Rect{{0, 0}, {44, 600}}}}) {
    Response panel;
    // The second frame matters: a content size remembered from the first must not change the
    // panel. The contents are tried both larger and smaller than the 44 points.
    for (int frame = 0; frame < 2; ++frame)
      h.step([&](Ui& ui) {
        panel = Panel(c.side, Id::from("exact")).exact_size(44).show(ui.ctx(), [&](Ui& p) {
          p.allocate_space(c.contents);
        });
      });
    EXPECT_EQ(panel.rect, c.expected) << static_cast<int>(c.side) << " " << c.contents.y;
  }
}

TEST_F(HarnessTest, BottomAndRightPanelsHoldTheirContentsAtTheirOwnEdge) {
  Response bottom, right;
  Rect status, side;
  const auto build = [&](Ui& ui) {
    bottom = Panel(PanelSide::bottom, Id::from("status")).show(ui.ctx(), [&](Ui& p) {
      status = p.allocate_space({10, 20});
    });
    right = Panel(PanelSide::right, Id::from("inspector")).show(ui.ctx(), [&](Ui& p) {
      side = p.allocate_space({100, 10});
    });
  };
  h.step(build);
  // The heights are 20 + 2 x 8 = 36, so the panel begins at 564. The right panel is 100 + 16 = 116
  // wide, begins at 684 and ends above the bottom one.
  EXPECT_EQ(bottom.rect, (Rect{{0, 564}, {800, 600}}));
  EXPECT_EQ(status.min, (Vec2{8, 572})) << "inside the panel already in the first frame";
  EXPECT_EQ(right.rect, (Rect{{684, 0}, {800, 564}}));
  EXPECT_EQ(side.min, (Vec2{692, 8}));
  // Read after the first frame, so that only the passes of the second are counted.
  const std::uint64_t passes = h.ctx().cumulative_pass_nr();
  h.step(build);
  EXPECT_EQ(h.ctx().cumulative_pass_nr(), passes + 1) << "an unchanged size needs one pass";
  EXPECT_EQ(status.min, (Vec2{8, 572}));
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

// Covers NaN and infinite area settings as well as finite values so large that arithmetic on them
// overflows.
TEST_F(HarnessTest, NonFiniteAreaAndCurveInputsAreHarmless) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  auto build = [&](Ui& ui) {
    Area(Id::from("bad")).fixed_pos({nan, inf}).fixed_size({inf, nan}).show(ui.ctx(), [](Ui& a) {
      a.painter().rect_filled(a.allocate_space({10, 10}), {}, Color32::white());
    });
    ui.painter().cubic_bezier(
        {Vec2{0, 0}, Vec2{1e38f, 0}, Vec2{-1e38f, 1e38f}, Vec2{1e38f, -1e38f}}, false,
        Color32::transparent(), Stroke{1, Color32::white()});
    ui.painter().rect_filled({{0, 0}, {1e30f, 1e30f}}, CornerRadius::same(1e30f), Color32::white());
  };
  h.run_frames(2, build);
  // Only NaN is ruled out for vertex positions; the loop makes no claim about very large or
  // infinite ones.
  for (const Mesh* m : h.meshes())
    for (const Vertex& v : m->vertices) EXPECT_FALSE(std::isnan(v.pos.x) || std::isnan(v.pos.y));
}

// Requests from other threads wake the window; one that arrives while a frame runs
// makes that frame ask for the next at once; a signal kept past its context is inert.
TEST(RepaintSignal, WakesTheWindowAndAsksForAFrameWhenRequestedDuringOne) {
  auto ctx = std::make_unique<Context>();
  const auto signal = ctx->repaint_signal();
  // Atomic because the waker is set off by requests from other threads.
  std::atomic<int> wakes{0};
  signal->set_waker([&] { ++wakes; });

  // Joining at once makes the request finish before the count is read, so no waiting or timing is
  // involved.
  std::thread([&] { signal->request(); }).join();
  EXPECT_EQ(wakes.load(), 1);
  // The frame after the request answers it: nothing more is asked for.
  EXPECT_EQ(ctx->run({}, [](Ui&) {}).platform.repaint_after,
            std::numeric_limits<double>::infinity());
  // The request arrives in the middle of the frame, when its contents may already be built, so the
  // frame must both wake the window and report zero.
  EXPECT_EQ(ctx->run({}, [&](Ui&) { std::thread([&] { signal->request(); }).join(); })
                .platform.repaint_after,
            0.0);
  EXPECT_EQ(wakes.load(), 2);

  ctx.reset();
  // The signal outlives the context through its own shared pointer, so the call is still valid but
  // no longer reaches the waker.
  signal->request();
  EXPECT_EQ(wakes.load(), 2);
}

// Near the bottom of the screen a tall popup opens above its opener once measured.
TEST(Popups, OpensAboveWhenTheRoomBelowIsTooSmall) {
  Harness h({400, 300});
  // An opener at 20 ends at 40 and leaves 260 points for the 120 high popup. One at 250 ends at
  // 270 and leaves only 30, so the popup goes above.
  for (float opener_y : {20.0f, 250.0f}) {
    // A separate id for each case makes the second popup start unmeasured instead of reusing the
    // size remembered for the first.
    const Id popup = Id::from("pop").with_index(static_cast<std::uint64_t>(opener_y));
    Response opener;
    std::optional<AreaResponse> shown;
    auto build = [&](Ui& ui) {
      opener = ui.interact(Rect{{10, opener_y}, {110, opener_y + 20}}, Id::from("opener"),
                           Sense::click_only());
      shown = show_popup_below_or_above(ui, popup, opener,
                                        PopupCloseBehavior::close_on_click_outside, [](Ui& p) {
                                          p.allocate_space({100, 120});
                                        });
    };
    h.ctx().open_popup(popup);
    // The popup's height is unknown in the first frame, so its final side can be checked only
    // after it has been measured and placed again.
    h.run_frames(3, build);
    ASSERT_TRUE(shown.has_value());
    if (opener_y < 100.0f) {
      EXPECT_FLOAT_EQ(shown->rect.min.y, opener.rect.max.y);
    } else {
      EXPECT_FLOAT_EQ(shown->rect.max.y, opener.rect.min.y);
    }
  }
}

}  // namespace
}  // namespace ui
