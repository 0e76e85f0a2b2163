// The Tone nodes through headless frames: placement and the overlap push, dragging
// (with Shift finer), the arrow keys, double-click resets, and the marker's absence
// with the pointer away.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "fx/mixbus/param_table.h"
#include "fx/mixbus/tone_stage.h"
#include "plot_rig.h"
#include "ui/harness.h"

namespace nattle::views {
namespace {

using testing::PlotRig;
namespace mb = fx::mixbus;
using Kind = ProgramCommand::Kind;

// Gives the response in decibels at one frequency. The one-element span is read as the frequency
// and overwritten with the result, so v changes its meaning across the call.
float response_at(const mb::Patch& patch, float hz) {
  float v = hz;
  mb::tone_response_db(patch, 48000.0f, std::span<float>(&v, 1));
  return v;
}

TEST(NattleToneNodes, NodesSitOnTheResponseHeldInsideTheFrame) {
  PlotRig rig;
  const PlotFrame frame = rig.frame();
  struct Case {
    float bass, air;
  };
  for (const Case c : {Case{0, 0}, Case{6, -5}, Case{8, 8}}) {
    mb::Patch patch = mb::Patch::default_patch();
    // Bass and Body lie close together so that their gains add up at both nodes; at +8 dB each the
    // sum passes the 9.5 dB limit.
    patch.set_param(mb::kBassFrequency, 120.0f);
    patch.set_param(mb::kBodyFrequency, 130.0f);
    patch.set_param(mb::kBass, c.bass);
    patch.set_param(mb::kBody, c.bass);
    patch.set_param(mb::kAir, c.air);
    rig.model.patch = patch;
    const auto nodes = tone_nodes(rig.model, frame);
    // The first two are the frequencies set above; the last two are the ones the nodes have
    // without being set here.
    const float hz[] = {120.0f, 130.0f, 2800.0f, 8700.0f};
    for (std::size_t i = 0; i < kToneNodes; ++i) {
      EXPECT_FLOAT_EQ(nodes[i].frequency, hz[i]);
      // The axis is logarithmic over three decades from 20 Hz, so 200 Hz lies a third of the way
      // across and 20 kHz at the right edge.
      EXPECT_NEAR(nodes[i].x, frame.left + frame.width() * std::log10(hz[i] / 20.0f) / 3.0f, 1e-3f);
      // A node follows the whole response at its frequency, not its own gain, and stops half a
      // decibel short of the frame's edges.
      const float level = std::clamp(response_at(patch, hz[i]), -9.5f, 9.5f);
      // The height spans 20 dB with +10 at the top, so 0 dB falls on the middle.
      EXPECT_NEAR(nodes[i].y, frame.top + frame.height() / 20.0f * (10.0f - level), 1e-3f);
      EXPECT_GE(nodes[i].y, frame.top);
    }
  }
  // Bass and Body at +8 dB sum above the clamp at the bass node.
  EXPECT_GT(response_at(rig.model.patch, 120.0f), 9.5f);
}

TEST(NattleToneNodes, LaterNodeAtTheSamePlaceMovesTowardsTheCentre) {
  PlotRig rig;
  struct Case {
    float gain;
    float push;  // of the later node's display y
  };
  // Screen y grows downwards: a node above the centre is pushed down by 26 points and one below it
  // up by 26.
  for (const Case c : {Case{4.0f, 26.0f}, Case{-4.0f, -26.0f}}) {
    // Both nodes get the same frequency, and since each sits on the summed response, they share
    // one place even though only Bass has a gain.
    rig.model.patch = mb::Patch::default_patch();
    rig.model.patch.set_param(mb::kBassFrequency, 200.0f);
    rig.model.patch.set_param(mb::kBodyFrequency, 200.0f);
    rig.model.patch.set_param(mb::kBass, c.gain);
    const auto nodes = tone_nodes(rig.model, rig.frame());
    // The earlier node keeps its place. The pair x, y is the true position and x2, y2 the one
    // shown.
    EXPECT_EQ(nodes[0].y2, nodes[0].y);
    EXPECT_FLOAT_EQ(nodes[1].x, nodes[0].x);
    EXPECT_FLOAT_EQ(nodes[1].y, nodes[0].y);
    EXPECT_FLOAT_EQ(nodes[1].y2, nodes[1].y + c.push);
    EXPECT_EQ(nodes[1].x2, nodes[1].x);
  }
  // Drawn with a line from the true to the shown position.
  rig.flags.open_stage = 0;
  // The model still holds the last row's patch with -4 dB, so this frame draws an overlapping
  // pair.
  rig.step();
  const auto nodes = tone_nodes(rig.model, rig.frame());
  const auto lines = rig.f.shapes_of<ui::LineSegmentShape>();
  EXPECT_TRUE(std::ranges::any_of(lines, [&](const ui::LineSegmentShape& s) {
    return s.stroke.width == 1.6f && s.a == ui::Vec2{nodes[1].x, nodes[1].y} &&
           s.b == ui::Vec2{nodes[1].x2, nodes[1].y2};
  }));
}

TEST(NattleToneNodes, DragLowersTheGainByThePlotScale) {
  struct Case {
    bool shift;
    float factor;
  };
  // With Shift the same pointer travel changes the gain by 0.15 of the normal amount.
  for (const Case c : {Case{false, 1.0f}, Case{true, 0.15f}}) {
    PlotRig rig;
    rig.step();
    // The node is read before the drag because it moves with the gain; the pointer grabs it at its
    // shown position.
    const ToneNode bass = tone_nodes(rig.model, rig.frame())[0];
    const float height = rig.frame().height();
    rig.f.h.set_modifiers({.shift = c.shift});
    rig.f.h.move_to({bass.x2, bass.y2});
    rig.f.h.press();
    rig.step();
    // Four moves of 5 points make 20 points in all. At 20 dB over the height, a plot 400 points
    // high would give -1 dB, or -0.15 dB with Shift.
    for (int i = 1; i <= 4; ++i) {
      rig.f.h.move_to({bass.x2, bass.y2 + 5.0f * i});
      rig.step();
    }
    rig.f.h.release();
    rig.step();
    EXPECT_NEAR(rig.model.patch.param(mb::kBass), -c.factor * 20.0f * 20.0f / height, 1e-3f)
        << c.shift;
    // The pointer moved straight down, so the frequency must stay at its default.
    EXPECT_NEAR(rig.model.patch.param(mb::kBassFrequency), 95.0f, 0.01f);
    const auto edits = rig.edits();
    // A gesture needs its begin, at least one change and its end; how many changes lie between is
    // left open.
    ASSERT_GE(edits.size(), 3u);
    EXPECT_EQ(edits.front().kind, Kind::BeginGesture);
    EXPECT_EQ(edits.back().kind, Kind::EndGesture);
    // Dragging a node opens the Tone section.
    EXPECT_EQ(rig.flags.open_stage, 0);
  }
}

TEST(NattleToneNodes, ArrowKeysStepGainAndFrequency) {
  PlotRig rig;
  rig.flags.open_stage = 0;
  rig.step();
  const ToneNode bass = tone_nodes(rig.model, rig.frame())[0];
  // The click selects the node so that the arrow keys below reach it.
  rig.f.h.click_at({bass.x2, bass.y2});
  rig.step();
  rig.step();
  // Both presses arrive in one frame and both must count: two steps of 0.25 dB make 0.5.
  for (int i = 0; i < 2; ++i) rig.f.h.key_press(ui::Key::arrow_up);
  rig.step();
  EXPECT_NEAR(rig.model.patch.param(mb::kBass), 0.5f, 1e-5f);
  // Frequency moves by ratio, not by a fixed amount: 24 presses double 95 Hz to 190, so one press
  // is a 24th of an octave.
  for (int i = 0; i < 24; ++i) rig.f.h.key_press(ui::Key::arrow_right);
  rig.step();
  EXPECT_NEAR(rig.model.patch.param(mb::kBassFrequency), 190.0f, 1e-3f);
  // Shift shortens the gain step from 0.25 to 0.05 dB, which takes 0.5 down to 0.45.
  rig.f.h.key_press(ui::Key::arrow_down, {.shift = true});
  rig.step();
  EXPECT_NEAR(rig.model.patch.param(mb::kBass), 0.45f, 1e-5f);
}

TEST(NattleToneNodes, DoubleClickResetsGainAndFrequency) {
  struct Case {
    std::size_t node;
    std::uint32_t gain, frequency;
  };
  const Case cases[] = {{0, mb::kBass, mb::kBassFrequency}, {3, mb::kAir, kNoParameter}};
  for (const Case& c : cases) {
    PlotRig rig;
    rig.flags.open_stage = 0;
    rig.model.patch.set_param(c.gain, 5.0f);
    // Set away from its default in both rows, so that the Bass row shows the return to 95 Hz and
    // the Air row shows that nothing touched it.
    rig.model.patch.set_param(mb::kBassFrequency, 150.0f);
    rig.step();
    // Read only after the patch is changed and a frame has run, as the gain of 5 dB moves the node
    // away from its default place.
    const ToneNode node = tone_nodes(rig.model, rig.frame())[c.node];
    rig.f.h.click_at({node.x2, node.y2});
    rig.step();
    rig.f.h.click_at({node.x2, node.y2});
    rig.step();
    EXPECT_EQ(rig.model.patch.param(c.gain), 0.0f) << c.node;
    // Air has no frequency: the Bass frequency stays where it was.
    EXPECT_EQ(rig.model.patch.param(mb::kBassFrequency),
              c.frequency == kNoParameter ? 150.0f : 95.0f);
    // The whole reset must form one gesture, with the gain and, where there is one, the frequency
    // set between a single begin and end.
    std::vector<Kind> kinds;
    for (const ProgramCommand& e : rig.edits()) kinds.push_back(e.kind);
    std::vector<Kind> expected = {Kind::BeginGesture, Kind::SetParameter};
    if (c.frequency != kNoParameter) expected.push_back(Kind::SetParameter);
    expected.push_back(Kind::EndGesture);
    EXPECT_EQ(kinds, expected) << c.node;
  }
}

// The marker line: vertical, over the whole frame height.
std::size_t marker_lines(const PlotRig& rig) {
  const PlotFrame fr = rig.frame();
  // Position alone could match another full-height line, so the width and colour must agree as
  // well.
  return std::ranges::count_if(rig.f.shapes_of<ui::LineSegmentShape>(), [&](const auto& s) {
    return s.a.x == s.b.x && s.a.y == fr.top && s.b.y == fr.bottom && s.stroke.width == 1.0f &&
           s.stroke.color == ui::Color32::from_rgb(0xB2, 0xB3, 0xC1).multiply(0.46f);
  });
}

TEST(NattleToneNodes, MarkerFollowsThePointerOnlyInsideTheFrame) {
  PlotRig rig;
  rig.flags.open_stage = 0;
  const PlotFrame fr = rig.frame();
  ToneReadout readout;
  // Calls draw_tone_nodes directly instead of going through the rig's own step, because the test
  // needs the returned readout. The actions are cleared so that they don't pile up over the
  // frames.
  auto step = [&] {
    rig.actions.clear();
    rig.f.step([&](ui::Ui& ui) {
      readout = draw_tone_nodes(ui, rig.model, rig.flags, fr, ui::Color32::white(), rig.actions);
    });
  };
  struct Case {
    std::optional<ui::Vec2> pointer;
    std::uint32_t flag;
    std::size_t markers;
  };
  // A pointer 5 points left of the frame counts the same as none at all. Inside the frame the
  // marker appears, here with the flag for no dot.
  const Case cases[] = {
      {std::nullopt, ToneReadout::kNoMarker, 0},
      {ui::Vec2{fr.left - 5.0f, fr.top + 50.0f}, ToneReadout::kNoMarker, 0},
      {ui::Vec2{fr.left + 40.0f, fr.bottom - 20.0f}, ToneReadout::kNoDot, 1},
  };
  for (const Case& c : cases) {
    if (c.pointer)
      rig.f.h.move_to(*c.pointer);
    else
      rig.f.h.pointer_gone();
    step();
    step();
    EXPECT_EQ(readout.spectrum_flag, c.flag);
    EXPECT_EQ(marker_lines(rig), c.markers);
    if (c.pointer && c.markers) {
      EXPECT_NEAR(readout.frequency, fr.hz_at(c.pointer->x), 1e-2f);
    }
  }
}

}  // namespace
}  // namespace nattle::views
