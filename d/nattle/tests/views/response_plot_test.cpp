// The plot view through headless frames: the size limit, the level axis of each mode,
// the colour and A/B band of the Tone curve, the offline spectrum, the Depth waterfall's
// fade, and the overlay's legend and Depth button.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fx/mixbus/param_table.h"
#include "plot_rig.h"
#include "ui/accessibility.h"
#include "ui/harness.h"

namespace nattle::views {
namespace {

using testing::flat_spectrum;
using testing::PlotRig;
namespace mb = fx::mixbus;

// Colours of the dark theme, which the rig uses unless told otherwise, compared exactly. The light
// theme has its own values, as the Tone entry test shows.
const ui::Color32 kOrange = ui::Color32::from_rgb(0xFF, 0x74, 0x45);
const ui::Color32 kLavender = ui::Color32::from_rgb(0xB7, 0x8F, 0xFF);
const ui::Color32 kDim = ui::Color32::from_rgb(0x85, 0x88, 0x9B);
const ui::Color32 kTeal = ui::Color32::from_rgb(0x39, 0xF0, 0xD6);
const ui::Color32 kGrey = ui::Color32::from_rgb(0xB2, 0xB3, 0xC1);

// The colour of the Tone curve's bright stroke (the 2-point one).
std::vector<ui::Color32> curve_colours(const PlotRig& rig) {
  // Open paths with a stroke of exactly 2 points are taken for the curve, so another stroke of
  // that kind in the plot would break the tests that expect a single colour.
  std::vector<ui::Color32> out;
  for (const auto& p : rig.f.shapes_of<ui::PathShape>())
    if (!p.closed && p.stroke.width == 2.0f) out.push_back(p.stroke.color);
  return out;
}

// Meshes of the A/B band: a strip of two 241-point curves.
std::size_t band_meshes(const PlotRig& rig) {
  std::size_t n = 0;
  // The vertex count, 2 x 241 = 482, could also fit another strip over the same points, so the
  // first vertex must have the band's orange at 16 % as well.
  for (const ui::Mesh* m : rig.f.shape_meshes())
    if (m->vertices.size() == 2 * kScalePoints && m->vertices[0].color == kOrange.multiply(0.16f))
      ++n;
  return n;
}

// Returns the first painted text equal to s, or null. The pointer leads into a static vector that
// the next call replaces, so use it before searching again.
const ostrel::studio::testing::PaintedText* find_text(const PlotRig& rig, std::string_view s) {
  static std::vector<ostrel::studio::testing::PaintedText> texts;
  texts = rig.f.texts();
  for (const auto& t : texts)
    if (t.text == s) return &t;
  return nullptr;
}

TEST(NattlePlotView, AreasUnderTheLeastSizeDrawNothing) {
  struct Case {
    float w, h;
    bool drawn;
  };
  const Case cases[] = {{79, 500, false}, {500, 99, false}, {80, 100, true}, {500, 500, true}};
  for (const Case& c : cases) {
    PlotRig rig;
    // The area starts at 10, not 0, so that size and edge differ: 79 wide ends at x = 89, and a
    // test of the right edge against 80 would wrongly draw.
    rig.area = {{10, 10}, {10 + c.w, 10 + c.h}};
    rig.step();
    EXPECT_EQ(!rig.f.shapes().empty(), c.drawn) << c.w << " x " << c.h;
  }
}

TEST(NattlePlotView, LevelAxisFollowsTheMode) {
  struct Case {
    std::uint8_t mode;
    std::vector<std::string> labels;
    float zero_share;  // of the height below the top
  };
  // In mode 1 zero lies 3/20 below the top, as on a linear axis from +3 to -17 dB, since only cuts
  // are shown there. The other two modes have zero in the middle.
  const Case cases[] = {{1, {"-16", "-12", "-8", "-4", "0"}, 3.0f / 20.0f},
                        {0, {"-8", "-4", "0", "+4", "+8"}, 0.5f},
                        {6, {"-8", "-4", "0", "+4", "+8"}, 0.5f}};
  for (const Case& c : cases) {
    PlotRig rig;
    rig.flags.open_stage = c.mode;
    rig.step();
    const PlotFrame fr = rig.frame();
    std::vector<std::string> labels;
    // The level labels are recognised by their x, 10 points right of the frame, which leaves out
    // the texts of the other scales.
    for (const auto& t : rig.f.texts())
      if (std::abs(t.pos.x - (fr.right + 10.0f)) < 1e-3f) labels.push_back(t.text);
    std::ranges::sort(labels);
    std::vector<std::string> expected = c.labels;
    std::ranges::sort(expected);
    EXPECT_EQ(labels, expected) << int(c.mode);
    const auto* zero = find_text(rig, "0");
    ASSERT_NE(zero, nullptr);
    // The label's vertical centre, not its top, has to meet the zero line.
    EXPECT_NEAR(zero->pos.y + zero->size.y * 0.5f, fr.top + c.zero_share * fr.height(), 1e-3f);
  }
}

TEST(NattlePlotView, ToneCurveColourAndBandFollowTheStageAndBlend) {
  struct Case {
    bool tone_on, bypass;
    float blend;
    ui::Color32 colour;
    std::size_t bands;
  };
  // A band appears only between the two versions; at blend 0 or 1 the plain colour of one version
  // is left. With Tone off or the bypass on, the curve is dim and has no band, whatever the blend.
  const Case cases[] = {
      {true, false, 0.0f, kOrange, 0},
      {true, false, 1.0f, kLavender, 0},
      {true, false, 0.5f, kOrange.lerp_to(kLavender, 0.5f), 1},
      {false, false, 0.5f, kDim, 0},
      {true, true, 0.5f, kDim, 0},
  };
  for (const Case& c : cases) {
    PlotRig rig;
    rig.flags.open_stage = 0;
    rig.model.patch.set_param(mb::kToneEnabled, c.tone_on ? 1.0f : 0.0f);
    rig.model.patch.set_param(mb::kBypass, c.bypass ? 1.0f : 0.0f);
    // Version B gets 6 dB more Bass than the model's patch, so the two curves lie apart and there
    // is something for a band to fill.
    rig.model.version_b.set_param(mb::kBass, 6.0f);
    rig.model.blend = c.blend;
    rig.step();
    const auto colours = curve_colours(rig);
    ASSERT_EQ(colours.size(), 1u) << c.blend;
    EXPECT_EQ(colours[0], c.colour) << c.tone_on << c.bypass << c.blend;
    EXPECT_EQ(band_meshes(rig), c.bands) << c.tone_on << c.bypass << c.blend;
  }
}

// The grey input line: 1-point paths in the grey text colour at 48 %.
std::size_t input_lines(const PlotRig& rig) {
  return std::ranges::count_if(rig.f.shapes_of<ui::PathShape>(), [](const ui::PathShape& p) {
    return p.stroke.width == 1.0f && p.stroke.color == kGrey.multiply(0.48f);
  });
}

TEST(NattlePlotView, OfflineShowsTheFileAsProcessedWithoutAnInputLine) {
  const SpectrumAnalysis input = flat_spectrum(-40.0f), output = flat_spectrum(-35.0f);
  FileAnalysis file{flat_spectrum(-30.0f), {}};
  struct Case {
    bool host_input;
    bool signal;
    std::size_t input_lines;
  };
  // Either sign of life is enough, a host input or a signal on the meters. Only when both are
  // absent does the plot count as offline and leave the input line out.
  const Case cases[] = {{false, false, 0}, {true, false, 1}, {false, true, 1}};
  for (const Case& c : cases) {
    PlotRig rig;
    rig.model.input = &input;
    rig.model.output = &output;
    rig.model.file = &file;
    rig.model.host_input = c.host_input;
    rig.model.meters_have_signal = c.signal;
    rig.step();
    EXPECT_EQ(input_lines(rig), c.input_lines) << c.host_input << c.signal;
  }
  // Offline the legend reads the output as silent: "Original" alone, in teal.
  PlotRig rig;
  // The output spectrum is well above silence at -35 dB, yet offline it must not earn a Processed
  // entry.
  rig.model.output = &output;
  rig.model.file = &file;
  rig.model.host_input = false;
  rig.step();
  EXPECT_EQ(find_text(rig, "Processed"), nullptr);
  ASSERT_NE(find_text(rig, "Original"), nullptr);
  EXPECT_EQ(find_text(rig, "Original")->colour, kTeal);
}

TEST(NattlePlotView, DepthWaterfallFadesOutOverItsTime) {
  const SpectrumAnalysis output = flat_spectrum(-30.0f);
  std::vector<SpectrumCurve> curves(6);
  for (std::size_t i = 0; i < curves.size(); ++i) curves[i].fill(-50.0f + 4.0f * i);
  std::vector<AgedCurve> aged;
  for (std::size_t i = 0; i < curves.size(); ++i)
    aged.push_back({curves[i], stored_curve_age(i, curves.size())});
  PlotRig rig;
  rig.model.input = &output;
  rig.model.output = &output;
  rig.model.live_waterfall = aged;
  // With a frame step of zero, time moves only through advance(), so the fade is sampled at exact
  // moments.
  rig.f.h.set_frame_step(0.0);
  auto shape_count = [&] { return rig.f.shapes().size(); };

  rig.flags.depth_hidden = true;
  rig.step();
  // The waterfall is detected by the number of shapes: this count, with Depth hidden, is the
  // baseline for the Overview.
  const std::size_t without = shape_count();
  rig.flags.depth_hidden = false;
  rig.step();
  // Long enough for a fade to finish; the first frame after switching Depth on may still show next
  // to nothing.
  rig.f.h.advance(0.3);
  rig.step();
  const std::size_t with = shape_count();
  EXPECT_GT(with, without);

  // Leaving the Overview: still fading at 0.12 s, gone after 0.24 s.
  rig.flags.open_stage = 0;
  // This frame lets the view notice the change of mode and start the fade before the clock moves
  // on.
  rig.step();
  rig.f.h.advance(0.12);
  rig.step();
  // A fresh rig in the same mode that never had a waterfall. The count after the fade must equal
  // it exactly, so not even a fully transparent shape may remain.
  const std::size_t tone_base = [&] {
    PlotRig plain;
    plain.model.input = &output;
    plain.model.output = &output;
    plain.flags.open_stage = 0;
    plain.step();
    return plain.f.shapes().size();
  }();
  EXPECT_GT(shape_count(), tone_base);
  // Together with the 0.12 s above this makes 0.25 s, just past the end of the fade.
  rig.f.h.advance(0.13);
  rig.step();
  EXPECT_EQ(shape_count(), tone_base);
}

// The legend's words on the strip's baseline, in drawing order.
std::vector<std::string> legend(const PlotRig& rig) {
  // Only these words count; other texts at the same height, such as the hover readout, are passed
  // over. The strip's middle line is 21 points below the top of the area.
  const std::vector<std::string> words = {"Original",       "Processed", "Range",
                                          "Gain reduction", "Tone",      "Reference"};
  std::vector<std::string> out;
  for (const auto& t : rig.f.texts())
    if (std::abs(t.pos.y + t.size.y * 0.5f - (rig.area.min.y + 21.0f)) < 0.5f &&
        std::ranges::find(words, t.text) != words.end())
      out.push_back(t.text);
  return out;
}

TEST(NattlePlotOverlay, LegendEntriesByModeWidthAndSignal) {
  const SpectrumAnalysis live = flat_spectrum(-30.0f), silent = flat_spectrum(-120.0f);
  const ReferenceAnalysis reference{flat_spectrum(-30.0f), "ref.wav"};
  struct Case {
    std::uint8_t mode;
    float width;
    bool with_reference;
    bool signal;
    std::vector<std::string> entries;
  };
  // In mode 1 a reference takes room: at 700 points Original and Processed give way, at 720 all
  // five entries fit, and without a reference 700 is enough. An output at -120 dB counts as silent
  // and loses its entry, and Original then turns teal.
  const Case cases[] = {
      {1, 700, true, true, {"Range", "Gain reduction", "Reference"}},
      {1, 720, true, true, {"Original", "Processed", "Range", "Gain reduction", "Reference"}},
      {1, 700, false, true, {"Original", "Processed", "Range", "Gain reduction"}},
      {6, 1080, false, false, {"Original", "Tone"}},
      {6, 1080, true, true, {"Original", "Processed", "Tone", "Reference"}},
  };
  for (const Case& c : cases) {
    PlotRig rig({c.width, 500.0f});
    rig.flags.open_stage = c.mode;
    rig.model.input = &live;
    rig.model.output = c.signal ? &live : &silent;
    if (c.with_reference) rig.model.reference = &reference;
    // A pointer over a node would put the readout in the legend's place.
    rig.f.h.pointer_gone();
    rig.step();
    const std::vector<std::string> got = legend(rig);
    EXPECT_EQ(got, c.entries) << int(c.mode) << " " << c.width;
    if (!c.signal) {
      EXPECT_EQ(find_text(rig, "Original")->colour, kTeal);
    }
  }
}

TEST(NattlePlotOverlay, ToneEntryIsTheBlendFromOrangeToViolet) {
  struct Case {
    bool dark;
    float blend;
    ui::Color32 colour;
  };
  // Halfway is the mean of each channel: (0xFF + 0xB7) / 2 = 0xDB, (0x74 + 0x8F) / 2 = 129.5,
  // rounded up to 0x82, and (0x45 + 0xFF) / 2 = 0xA2.
  const Case cases[] = {
      {true, 0.5f, ui::Color32::from_rgb(0xDB, 0x82, 0xA2)},  // halfway
      {true, 0.0f, kOrange},
      {true, 1.0f, kLavender},
      {false, 0.0f, ui::Color32::from_rgb(0xBA, 0x3F, 0x18)},
      {false, 1.0f, ui::Color32::from_rgb(0x67, 0x3F, 0xB7)},
  };
  for (const Case& c : cases) {
    PlotRig rig;
    rig.f.set_dark(c.dark);
    rig.model.blend = c.blend;
    rig.f.h.pointer_gone();
    rig.step();
    ASSERT_NE(find_text(rig, "Tone"), nullptr);
    EXPECT_EQ(find_text(rig, "Tone")->colour, c.colour) << c.dark << " " << c.blend;
  }
}

TEST(NattlePlotOverlay, DepthButtonOpensTheOverviewThenTogglesDepth) {
  PlotRig rig;
  rig.flags.open_stage = 0;
  rig.flags.depth_hidden = true;
  rig.step();
  // The Depth button is the rightmost of the strip.
  const ui::Vec2 depth{rig.area.max.x - 8.0f - 10.0f, rig.area.min.y + 21.0f};
  struct Step {
    std::uint8_t mode;
    bool hidden;
  };
  // From mode 0 the first click both opens the Overview and shows Depth, although it was hidden.
  // Later clicks stay in mode 6 and only flip the flag.
  for (const Step s : {Step{6, false}, Step{6, true}, Step{6, false}}) {
    rig.f.h.click_at(depth);
    rig.step();
    rig.step();
    EXPECT_EQ(rig.flags.open_stage, s.mode);
    EXPECT_EQ(rig.flags.depth_hidden, s.hidden);
  }
  // Mode and Depth are view state kept in the flags, so the program is told nothing.
  EXPECT_TRUE(rig.all_actions.empty());
}

// Clicks the widget the accessibility tree names `label`, over two frames.
void click_named(PlotRig& rig, std::string_view label) {
  // Accessibility must be enabled and a frame drawn before this call, or the lookup finds no node.
  // A failed assertion leaves only this helper, so callers still check the result.
  const ui::AccessNode* node = rig.f.h.access_node_by_label(label);
  ASSERT_NE(node, nullptr) << label;
  rig.f.h.click_at(node->bounds.center());
  rig.step();
  rig.step();
}

TEST(NattlePlotOverlay, ReferenceButtonsAppendTheirActions) {
  const ReferenceAnalysis reference{flat_spectrum(-30.0f), "Reference mix.wav"};
  struct Case {
    bool with_reference;
    std::string_view label;
    EditorActionKind kind;
    std::uint8_t mode_after;  // from the Contour mode
  };
  // Matching the tone also moves from mode 1 to mode 0, where its result can be seen; the other
  // two buttons leave the mode alone.
  const Case cases[] = {
      {true, "Close", EditorActionKind::ClearReference, 1},
      {true, "Match tone", EditorActionKind::MatchReferenceTone, 0},
      {false, "Open reference", EditorActionKind::OpenFileDialog, 1},
  };
  for (const Case& c : cases) {
    PlotRig rig;
    rig.f.h.ctx().enable_accessibility(true);
    rig.flags.open_stage = 1;
    if (c.with_reference) rig.model.reference = &reference;
    rig.step();
    click_named(rig, c.label);
    ASSERT_EQ(rig.all_actions.size(), 1u) << c.label;
    EXPECT_EQ(rig.all_actions[0].kind, c.kind) << c.label;
    EXPECT_EQ(rig.flags.open_stage, c.mode_after) << c.label;
    if (c.kind == EditorActionKind::OpenFileDialog) {
      EXPECT_EQ(rig.all_actions[0].purpose, picker::DialogPurpose::Reference);
    }
  }
  // With room, the reference's name is shown.
  PlotRig rig;
  rig.model.reference = &reference;
  rig.step();
  EXPECT_NE(find_text(rig, "Reference mix.wav"), nullptr);
}

TEST(NattlePlotOverlay, ReadoutReplacesTheLegendWhileANodeIsHovered) {
  const SpectrumAnalysis live = flat_spectrum(-30.0f);
  PlotRig rig;
  rig.f.h.ctx().enable_accessibility(true);
  rig.model.patch.set_param(mb::kBass, 6.0f);
  rig.model.input = &live;
  rig.model.output = &live;
  rig.step();
  // Each node tells the accessibility tree its gain as a slider.
  const ui::AccessNode* bass = rig.f.h.access_node_by_label("Bass");
  ASSERT_NE(bass, nullptr);
  EXPECT_EQ(bass->role, ui::Role::slider);
  // The slider reports the gain in dB as set in the patch, not a position between 0 and 1.
  EXPECT_EQ(bass->numeric_value, 6.0);
  ASSERT_NE(rig.f.h.access_node_by_label("Air"), nullptr);

  rig.f.h.move_to(bass->bounds.center());
  rig.step();
  rig.step();
  EXPECT_TRUE(legend(rig).empty());
  const float y = rig.area.min.y + 21.0f;
  std::vector<std::string> line;
  for (const auto& t : rig.f.texts())
    if (std::abs(t.pos.y + t.size.y * 0.5f - y) < 0.5f) line.push_back(t.text);
  // The node's frequency, its gain and the output level there. The spectrum is flat, so the level
  // reads -30.0 dB at whichever frequency the node sits.
  const std::vector<std::string> expected = {"95 Hz", "Bass  +6.0 dB", "Processed  -30.0 dB"};
  // Texts of the strip's buttons can follow on the same line, so only the first three are
  // compared; the assertion keeps begin() + 3 within the vector.
  ASSERT_GE(line.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(line.begin(), line.begin() + 3), expected);
}

TEST(NattlePlotView, SectionModesGoToTheirDisplays) {
  struct Case {
    std::uint8_t mode;
    const char* display;  // none: the response plot
  };
  // Modes 2 and 5 share one display. Modes 0, 1 and 6 must call none of the three and draw the
  // response plot themselves.
  const Case cases[] = {{2, "dynamics"}, {5, "dynamics"}, {3, "colour"}, {4, "image"},
                        {0, nullptr},    {1, nullptr},    {6, nullptr}};
  for (const Case& c : cases) {
    PlotRig rig;
    rig.flags.open_stage = c.mode;
    std::vector<std::string> calls;
    auto record = [&calls](const char* name) {
      return [&calls, name](ui::Ui& ui, const PlotModel&, std::vector<EditorAction>&) {
        EXPECT_EQ(ui.max_rect(), (ui::Rect{{0, 0}, {1080, 680}}));
        calls.emplace_back(name);
      };
    };
    const SectionDisplays sections{record("dynamics"), record("colour"), record("image")};
    // Steps the harness directly, not through the rig's own step(), in order to hand the section
    // displays to the view.
    rig.f.step([&](ui::Ui& ui) {
      ui::Ui child = ui.child(rig.area, ui::Layout::top_down(), "plot");
      draw_plot_view(child, rig.model, rig.flags, rig.actions, sections);
    });
    EXPECT_EQ(calls, c.display ? std::vector<std::string>{c.display} : std::vector<std::string>{})
        << int(c.mode);
    // The response plot's labels appear only when it is drawn.
    EXPECT_EQ(find_text(rig, "1k") != nullptr, c.display == nullptr) << int(c.mode);
  }
}

TEST(NattlePlotView, OfflineWaterfallNeedsTwoFileFrames) {
  FileAnalysis file{flat_spectrum(-30.0f), {}};
  struct Case {
    std::size_t frames;
    bool drawn;
  };
  std::size_t base = 0;
  // The case without frames has to come first: its shape count is the base the others are measured
  // against. A single frame adds nothing, two or more do.
  for (const Case c : {Case{0, false}, Case{1, false}, Case{2, true}, Case{8, true}}) {
    file.waterfall.assign(c.frames, SpectrumCurve{});
    // Each frame is flat and 5 dB above the one before, from -60 dB, so no two curves coincide.
    for (std::size_t i = 0; i < c.frames; ++i) file.waterfall[i].fill(-60.0f + 5.0f * i);
    PlotRig rig;
    rig.model.file = &file;
    rig.model.host_input = false;
    rig.f.h.pointer_gone();
    rig.step();
    if (c.frames == 0) base = rig.f.shapes().size();
    EXPECT_EQ(rig.f.shapes().size() > base, c.drawn) << c.frames;
  }
}

}  // namespace
}  // namespace nattle::views
