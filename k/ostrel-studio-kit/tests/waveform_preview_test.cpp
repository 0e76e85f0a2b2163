// The waveform preview: builder rules, the dB gutter and labels, the envelope's bands,
// bars and selections, seeking and keyboard seeking.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "ostrel/primitives/color.h"
#include "ostrel/studio/waveform_preview/widget.h"
#include "support/studio_frame.h"
#include "ui/shapes.h"

namespace ostrel::studio {
namespace {

using testing::StudioFrame;
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// The period is fixed at 64 samples whatever n is, so sample 16 is a crest and any length above 16
// reaches the full amplitude.
std::vector<float> sine(std::size_t n, float amplitude) {
  std::vector<float> s(n);
  for (std::size_t i = 0; i < n; ++i)
    s[i] = amplitude * std::sin(2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / 64.0f);
  return s;
}

// Shows the preview in a region `width` wide at the top-left of the screen.
WaveformPreviewResponse show_at(StudioFrame& f, const WaveformPreview& preview, float width) {
  // Filled inside the frame callback and returned once the step is over. The region's width is
  // what decides whether the preview has room for its gutter.
  WaveformPreviewResponse out;
  f.step([&](ui::Ui& ui) {
    ui::Ui region = ui.child({{0, 0}, {width, 400}}, ui::Layout::top_down());
    out = preview.show(region);
  });
  return out;
}

TEST(WaveformPreviewBuilders, ClampOrIgnoreTheirInput) {
  const std::vector<float> none;
  const ui::Id id = ui::Id::from("p");
  // Finite heights are clamped to 28..220, while a NaN is ignored and leaves the 90 set before it.
  EXPECT_EQ(WaveformPreview(id, none).height(300.0f).height(), 220.0f);
  EXPECT_EQ(WaveformPreview(id, none).height(10.0f).height(), 28.0f);
  EXPECT_EQ(WaveformPreview(id, none).height(90.0f).height(kNan).height(), 90.0f);

  // A window without length is refused and the default 0..1 stays.
  const WaveformPreview same = WaveformPreview(id, none).window(0.5, 0.5);
  EXPECT_EQ(same.window_start(), 0.0);
  EXPECT_EQ(same.window_end(), 1.0);
  // A negative start, a reversed pair and an infinite end are each refused as a whole; had one
  // been taken, the end would read 0.5, 0.2 or infinity.
  for (auto [a, b] :
       {std::pair{-0.1, 0.5}, {0.6, 0.2}, {0.0, std::numeric_limits<double>::infinity()}}) {
    const WaveformPreview p = WaveformPreview(id, none).window(a, b);
    EXPECT_EQ(p.window_end(), 1.0) << a << " " << b;
  }
  // An end beyond 1 is kept as given, unlike the playhead and the selection, which are clamped.
  const WaveformPreview inside = WaveformPreview(id, none).window(0.2, 1.5);
  EXPECT_EQ(inside.window_start(), 0.2);
  EXPECT_EQ(inside.window_end(), 1.5);

  EXPECT_FALSE(WaveformPreview(id, none).playhead(kNan).show_playhead());
  const WaveformPreview late = WaveformPreview(id, none).playhead(1.5f);
  EXPECT_TRUE(late.show_playhead());
  EXPECT_EQ(late.playhead(), 1.0f);

  // The ends are clamped to 0..1 and put in order, so (0.8, -0.2) becomes 0..0.8. Setting a
  // selection also turns it on as Inclusive; a NaN end leaves it off.
  const WaveformPreview sel = WaveformPreview(id, none).selection(0.8f, -0.2f);
  EXPECT_EQ(sel.selection_start(), 0.0f);
  EXPECT_EQ(sel.selection_end(), 0.8f);
  EXPECT_EQ(sel.selection_kind(), SelectionKind::Inclusive);
  EXPECT_EQ(WaveformPreview(id, none).selection(kNan, 0.5f).selection_kind(), SelectionKind::None);
}

TEST(WaveformPreview, GutterAndLevelLabelsDependOnTheSize) {
  const std::vector<float> none;
  // The cases sit on both sides of each threshold: at 179 points wide there is no gutter and the
  // content starts at 0, at 180 it starts at 37. The 0 and -48 labels join only when the height
  // passes from 104 to 105.
  struct Case {
    float width, height;
    float content_left;
    std::vector<std::string> labels;
  } cases[] = {
      {179.0f, 120.0f, 0.0f, {}},
      {180.0f, 64.0f, 37.0f, {"-24", "dBFS"}},
      {180.0f, 104.0f, 37.0f, {"-24", "dBFS"}},
      {180.0f, 105.0f, 37.0f, {"0", "-24", "-48", "dBFS"}},
  };
  for (const Case& c : cases) {
    StudioFrame f;
    const auto out = show_at(f, WaveformPreview(ui::Id::from("p"), none).height(c.height), c.width);
    EXPECT_FLOAT_EQ(out.content_rect.min.x, c.content_left) << c.width << "x" << c.height;
    EXPECT_EQ(f.strings(), c.labels) << c.width << "x" << c.height;
  }
  // The labels end 5 points left of the content.
  StudioFrame f;
  show_at(f, WaveformPreview(ui::Id::from("p"), none).height(120.0f), 300.0f);
  for (const auto& t : f.texts()) EXPECT_FLOAT_EQ(t.pos.x + t.size.x, 37.0f - 5.0f) << t.text;
}

// The envelope's band meshes: peaks first, then the RMS bodies.
std::vector<const ui::Mesh*> band_meshes(const StudioFrame& f) {
  // An empty result means that no signal was drawn. Index 0 is the peak mesh, and index 1 exists
  // only when RMS bodies are drawn.
  return f.shape_meshes();
}

TEST(WaveformEnvelope, FullScaleReachesTheHalfHeightAndQuietSignalsDrawNothing) {
  // The middle amplitude is 10^(-72/20), about 0.00025, or -72 dB: at that level the envelope
  // already counts as silence.
  struct Case {
    float amplitude;
    bool drawn;
  } cases[] = {{1.0f, true}, {std::pow(10.0f, -72.0f / 20.0f), false}, {0.0f, false}};
  for (const Case& c : cases) {
    StudioFrame f;
    const std::vector<float> s = sine(4096, c.amplitude);
    const auto out = show_at(f, WaveformPreview(ui::Id::from("p"), s).height(100.0f), 400.0f);
    const auto meshes = band_meshes(f);
    EXPECT_EQ(!meshes.empty(), c.drawn) << c.amplitude;
    if (meshes.empty()) continue;
    // Screen y grows downward, so the highest point of the envelope is the smallest y.
    float top = 1e9f;
    for (const auto& v : meshes[0]->vertices) top = std::min(top, v.pos.y);
    // Full scale stops 3 points short of the content's edge; a content 100 points high would give
    // 47 on either side of the centre.
    const float half = out.content_rect.height() * 0.5f - 3.0f;
    EXPECT_NEAR(top, out.content_rect.center().y - half, 1e-3f);
  }
}

TEST(WaveformEnvelope, RmsBodyOnlyForMatchingLengthsWithThePeakMixOfEachCase) {
  const std::vector<float> s = sine(2048, 0.5f);
  const std::vector<float> short_rms(100, 0.3f);
  for (bool dark : {true, false}) {
    for (bool matching : {true, false}) {
      StudioFrame f({800.0f, 400.0f}, dark);
      const Theme t = f.theme();
      // The RMS data is used only when it has as many samples as the signal. With 100 values
      // against 2048 it is ignored and the peak mesh stands alone.
      const std::vector<float> rms = matching ? s : short_rms;
      show_at(f, WaveformPreview(ui::Id::from("p"), s).rms_samples(rms).height(100.0f), 400.0f);
      const auto meshes = band_meshes(f);
      ASSERT_EQ(meshes.size(), matching ? 2u : 1u);
      // In the dark theme the peaks are dimmer (0.68) behind an RMS body than alone (0.78). The
      // light theme uses 0.85 in both cases.
      const float mix = matching && dark ? 0.68f : (dark ? 0.78f : 0.85f);
      EXPECT_EQ(meshes[0]->vertices[0].color, mix_colors(t.background, t.text_muted, mix));
      if (matching) {
        EXPECT_EQ(meshes[1]->vertices[0].color,
            mix_colors(t.text_muted, t.text, dark ? 0.25f : 0.6f));
      }
    }
  }
}

TEST(WaveformEnvelope, AWindowDrawsOnlyItsBucketsAcrossTheWholeContent) {
  const std::vector<float> s(1000, 0.5f);
  StudioFrame f;
  const auto out =
      show_at(f, WaveformPreview(ui::Id::from("p"), s).window(0.25, 0.5).height(100.0f), 400.0f);
  const auto meshes = band_meshes(f);
  ASSERT_EQ(meshes.size(), 1u);
  float left = 1e9f, right = -1e9f;
  for (const auto& v : meshes[0]->vertices) {
    left = std::min(left, v.pos.x);
    right = std::max(right, v.pos.x);
  }
  // The window covers samples 250 to 500, a quarter of the signal, yet its envelope is stretched
  // from one content edge to the other.
  EXPECT_FLOAT_EQ(left, out.content_rect.min.x);
  EXPECT_FLOAT_EQ(right, out.content_rect.max.x);
}

TEST(WaveformBars, InclusiveAndExclusiveDifferOnlyOnABarCentredOnTheEnd) {
  const std::vector<float> s(640, 0.5f);
  // 80 points: 32 bars; bar 16 is centred on 16.5 / 32.
  const float end = 16.5f / 32.0f;
  // The end falls exactly on the centre of bar 16, and 16.5 / 32 has an exact float value, so no
  // rounding blurs the comparison. Inclusive lights bars 0 to 16, which is 17; Exclusive stops at
  // bar 15, which is 16.
  for (auto [kind, highlighted] :
       {std::pair{SelectionKind::Inclusive, 17u}, {SelectionKind::Exclusive, 16u}}) {
    StudioFrame f;
    show_at(f,
            WaveformPreview(ui::Id::from("p"), s)
                .style(PreviewStyle::Bars)
                .selection(0.0f, end)
                .selection_kind(kind),
            80.0f);
    std::size_t glows = 0;
    for (const auto& l : f.shapes_of<ui::LineSegmentShape>()) glows += l.stroke.width == 2.2f;
    EXPECT_EQ(glows, highlighted);
  }
}

TEST(WaveformPreview, PressesSeekFromTheContentEdgesAndThePlayheadFollows) {
  const std::vector<float> s(100, 0.5f);
  // The content runs from 37 to 400, so it is 363 points wide and its middle is 37 + 181.5. A
  // press in the gutter at 20 counts as the left edge, and a drag to 600 as the right edge.
  struct Case {
    float x;
    float drag_to;  // 0: no drag
    float fraction;
  } cases[] = {{37.0f, 0.0f, 0.0f},
               {20.0f, 0.0f, 0.0f},
               {398.0f, 600.0f, 1.0f},
               {37.0f + 181.5f, 0.0f, 0.5f}};
  for (const Case& c : cases) {
    StudioFrame f;
    const WaveformPreview p = WaveformPreview(ui::Id::from("p"), s).height(100.0f);
    // The preview is shown once before any pointer input; the move and press queued after it are
    // handled by the next show_at.
    show_at(f, p, 400.0f);
    f.h.move_to({c.x, 50.0f});
    f.h.press();
    auto out = show_at(f, p, 400.0f);
    if (c.drag_to > 0.0f) {
      // The button is still held, so this move continues the press as a drag although the pointer
      // leaves the preview.
      f.h.move_to({c.drag_to, 50.0f});
      out = show_at(f, p, 400.0f);
    }
    EXPECT_TRUE(out.seeked) << c.x;
    EXPECT_FLOAT_EQ(out.seek_fraction, c.fraction) << c.x;
    // The playhead's 1.5-point line stands at the seek position in this frame.
    bool found = false;
    // The preview was given no playhead, so a line at this place can only come from the seek
    // itself. Other lines may share the 1.5 width, hence the check of the position too.
    for (const auto& l : f.shapes_of<ui::LineSegmentShape>())
      if (l.stroke.width == 1.5f && l.a.x == l.b.x)
        found = found ||
                std::abs(l.a.x - (out.content_rect.min.x + c.fraction * out.content_rect.width())) <
                    1e-3f;
    EXPECT_TRUE(found) << c.x;
  }
  // A passive preview never seeks.
  StudioFrame f;
  const WaveformPreview passive = WaveformPreview(ui::Id::from("p"), s).interactive(false);
  show_at(f, passive, 400.0f);
  f.h.move_to({100.0f, 30.0f});
  f.h.press();
  EXPECT_FALSE(show_at(f, passive, 400.0f).seeked);
}

TEST(WaveformPreview, IsReadAsAButtonAndSeeksByKeysOnceFocused) {
  const std::vector<float> s(100, 0.5f);
  StudioFrame f;
  const WaveformPreview p = WaveformPreview(ui::Id::from("p"), s).title("Take 3");
  // Overwritten in every frame, so after the key press it holds that frame's result alone.
  std::optional<std::uint64_t> moved;
  auto frame = [&] {
    f.step([&](ui::Ui& ui) {
      const auto out = p.show(ui);
      moved = WaveformPreview::keyboard_seek(out, ui, 2000, 60000);
    });
  };
  frame();
  const ui::AccessNode* node = f.h.access_node_by_label("Take 3");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->role, ui::Role::button);
  // The click gives the preview focus, and the frame after it has to run before the key is sent,
  // since the keys act only on a focused preview.
  f.h.click_at({100.0f, 30.0f});
  frame();
  f.h.key_press(ui::Key::arrow_right, {false, false, true, false, false});
  frame();
  // With the third modifier flag set, one right arrow moves the position from 2000 to 3000, well
  // inside the limit of 60000.
  EXPECT_EQ(moved, 3000u);
}

}  // namespace
}  // namespace ostrel::studio
