// The analysis displays on their plates with generated signals: segment and needle
// meters, the loudness history, the stereo-angle fan and arc, the vector scope in both
// modes, band lanes, the level pair plot, gradient plot lines and a curve waterfall,
// written as "meters-scopes-gallery-light.png" and "meters-scopes-gallery-dark.png"
// in the picture folder to look at.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "ostrel/studio/analysis/band_lanes.h"
#include "ostrel/studio/analysis/curve_waterfall.h"
#include "ostrel/studio/analysis/level_meters.h"
#include "ostrel/studio/analysis/level_pair_plot.h"
#include "ostrel/studio/analysis/loudness_graph.h"
#include "ostrel/studio/analysis/panel.h"
#include "ostrel/studio/analysis/plot_line.h"
#include "ostrel/studio/analysis/stereo_angle.h"
#include "ostrel/studio/analysis/vector_scope.h"
#include "support/gallery.h"

namespace ostrel::studio {
namespace {

using ostrel::testing::caption;
using ostrel::testing::GalleryCell;
using ostrel::testing::GalleryRow;
using ostrel::testing::GalleryState;
using ui::Color32;

constexpr float kPi = std::numbers::pi_v<float>;

// Wraps a paint callback as a gallery cell. The plate takes the cell's size less 16 points each
// way, so 120 x 220 gives a plate of 104 x 204, and the callback gets that plate shrunk by 6
// points. The cells are painted after rows() has returned, so each callback must hold its data by
// value; a reference to a local of rows() would dangle.
GalleryCell cell(float w, float h, std::function<void(const ui::Painter&, ui::Rect)> paint) {
  return {w, h, GalleryState::Rest, [w, h, paint](ui::Ui& ui, const Theme&) {
            const ui::Rect r = ui.allocate_space({w - 16.0f, h - 16.0f});
            AnalysisPanel::paint_plate(ui.painter(), r, rgb_hex(0x24323B));
            paint(ui.painter(), r.shrink(6.0f));
          }};
}

// A stereo mix: a mono-ish tone, a left-leaning one and a little anti-phase noise.
std::vector<StereoFrame> mix_frames(std::size_t n) {
  std::vector<StereoFrame> out(n);
  // The seed is fixed and the unsigned arithmetic wraps at 32 bits, so the noise is the same in
  // every run and every call.
  std::uint32_t s = 7;
  for (std::size_t i = 0; i < n; ++i) {
    s = s * 1664525u + 1013904223u;
    // The top 24 bits over 2^24 give 0 up to just under 1; less 0.5 and times 0.08, the noise
    // stays within 0.04 of zero.
    const float noise = (static_cast<float>(s >> 8) / 16777216.0f - 0.5f) * 0.08f;
    const float t = static_cast<float>(i) / 48000.0f;
    const float a = 0.5f * std::sin(2 * kPi * 220.0f * t);
    const float b = 0.3f * std::sin(2 * kPi * 331.0f * t + 0.4f);
    // The first tone is equal in both channels, the second reaches the right at 0.35 of its left
    // strength, and the noise enters with opposite signs. The left peak stays within 0.5 + 0.3 +
    // 0.04 = 0.84.
    out[i] = {a + b + noise, a + 0.35f * b - noise};
  }
  return out;
}

// Kept at namespace scope, so the callbacks in rows() can use it without a capture.
const AngleRamp kRamp{rgb_hex(0x63E6BE), rgb_hex(0xF2C94C), rgb_hex(0xEB5757)};

std::vector<GalleryRow> rows() {
  std::vector<GalleryRow> out;
  // A template with an empty rectangle: the real one depends on the cell and is known only at
  // paint time.
  const SegmentMeter meter{{}, rgb_hex(0x161B20), rgb_hex(0x3DDC84), rgb_hex(0xF2C230), rgb_hex(0xF03C3C)};
  out.push_back(
      {caption("meters", 90.0f),
       cell(120.0f, 220.0f,
            [meter](const ui::Painter& p, ui::Rect r) {
              const float w = (r.width() - 6.0f) / 2.0f;
              // The captured meter is const inside the callback, so the rectangle is set on a
              // local copy, which then serves both bars.
              SegmentMeter m = meter;
              m.rect = {r.min, {r.min.x + w, r.max.y}};
              SegmentMeter::paint(m, p, -14.0f, -6.0f, rgb_hex(0x1F6F8F));
              m.rect = {{r.max.x - w, r.min.y}, r.max};
              SegmentMeter::paint(m, p, -3.0f, -0.4f, rgb_hex(0x1F6F8F));
            }),
       cell(120.0f, 220.0f,
            [meter](const ui::Painter& p, ui::Rect r) {
              SegmentMeter m = meter;
              m.rect = {r.min, {r.min.x + 20.0f, r.max.y}};
              SegmentMeter::paint(m, p, -30.0f, -70.0f, rgb_hex(0x1F6F8F));  // off
              m.rect = {{r.max.x - 20.0f, r.min.y}, r.max};
              SegmentMeter::paint(m, p, -8.0f, -2.5f, rgb_hex(0x1F6F8F));
            }),
       cell(250.0f, 150.0f, [](const ui::Painter& p, ui::Rect r) { paint_needle_meter(p, r, 7.5f, true); }),
       cell(250.0f, 150.0f, [](const ui::Painter& p, ui::Rect r) { paint_needle_meter(p, r, 16.0f, false); }),
       cell(110.0f, 80.0f, [](const ui::Painter& p, ui::Rect r) { paint_needle_meter(p, r, 3.0f, true); })});

  out.push_back({caption("loudness", 90.0f), cell(460.0f, 180.0f, [](const ui::Painter& p, ui::Rect r) {
                   std::vector<LoudnessEntry> h(600);
                   for (std::size_t i = 0; i < h.size(); ++i) {
                     const float t = static_cast<float>(i);
                     // The first value swings within 7 of -16 and the second within 3 of -17, at
                     // different speeds, so the two curves cross.
                     h[i] = {-16.0f + 5.0f * std::sin(t * 0.05f) + 2.0f * std::sin(t * 0.31f),
                             -17.0f + 3.0f * std::sin(t * 0.02f)};
                     // The first 60 entries are silent in both values, as at the start of a
                     // recording.
                     if (i < 60) h[i] = {-120.0f, -120.0f};
                     // Only the momentary value drops out for these 30 entries; the other one runs
                     // on, so the gap shows in one curve alone.
                     if (i >= 300 && i < 330) h[i].momentary = -120.0f;
                   }
                   const LoudnessGraph g{r, rgb_hex(0x6A7886), rgb_hex(0x3FD0C0), rgb_hex(0xF0B040)};
                   LoudnessGraph::paint(g, p, h, -16.4f, 450);
                 })});

  StereoAngleState state;
  const auto frames = mix_frames(4096);
  // This call gives the same samples as the one above; what sets the secondary signal apart is its
  // left channel, scaled by 0.6 below.
  const auto side = mix_frames(4096);
  std::vector<StereoFrame> secondary(side.size());
  for (std::size_t i = 0; i < side.size(); ++i) secondary[i] = {side[i].left * 0.6f, side[i].right};
  // The state must be updated before the callbacks are built, since they capture a copy of it.
  StereoAngleState::update(state, secondary, frames, 0.0f);
  out.push_back(
      {caption("stereo", 90.0f),
       cell(220.0f, 220.0f, [state](const ui::Painter& p, ui::Rect r) { paint_angle_fan(state, p, r, kRamp); }),
       cell(300.0f, 170.0f,
            [state](const ui::Painter& p, ui::Rect r) {
              paint_angle_arc(state, p, r, rgb_hex(0x4A5866), rgb_hex(0x8EA2FF), kRamp);
            }),
       cell(220.0f, 220.0f,
            [frames, secondary](const ui::Painter& p, ui::Rect r) {
              // The spans view the vectors held by the callback itself, so they are valid for the
              // whole paint. first(2048) needs at least that many frames, and there are 4096.
              const VectorScope s{std::span(secondary).first(2048), std::span(frames).first(2048),
                                  rgb_hex(0x3C4852), rgb_hex(0x6A7BFF), rgb_hex(0x7CF2C8), true};
              VectorScope::paint(s, p, r);
            }),
       cell(220.0f, 220.0f, [frames](const ui::Painter& p, ui::Rect r) {
         // This scope has no secondary signal, only an empty span, and shows the first 600 frames
         // in the other mode.
         const VectorScope s{{}, std::span(frames).first(600), rgb_hex(0x3C4852), rgb_hex(0x6A7BFF),
                             rgb_hex(0xF2C94C), false};
         VectorScope::paint(s, p, r);
       })});

  out.push_back(
      {caption("fold", 90.0f),
       cell(460.0f, 180.0f,
            [](const ui::Painter& p, ui::Rect r) {
              std::vector<BandFrame> take(20000);
              for (std::size_t i = 0; i < take.size(); ++i) {
                const float t = static_cast<float>(i) / 2000.0f;
                // The beat restarts at 1 every 0.5 of t, which is every 1000 frames, and falls to
                // about e^-4 = 0.018 before the next: 20 beats in the take.
                const float beat = std::exp(-8.0f * std::fmod(t, 0.5f));
                // The third lane can dip below zero between beats; near t = 1.22 it is about 0.05
                // - 0.1 = -0.05.
                take[i] = {0.8f * beat, 0.4f + 0.2f * std::sin(3.0f * t), 0.3f * beat + 0.1f * std::sin(9.0f * t)};
              }
              const BandLanes lanes{{rgb_hex(0xF07850), rgb_hex(0x50E0A0), rgb_hex(0x5AA8F0)}, rgb_hex(0x56616C)};
              BandLanes::paint(lanes, p, r, take, true, 13000);
            }),
       cell(400.0f, 180.0f, [](const ui::Painter& p, ui::Rect r) {
         std::vector<LevelPair> cols(48);
         for (int k = 0; k < 48; ++k) {
           const float x = static_cast<float>(k) / 47.0f;
           // Both levels fall to the right, and the first stays above the second: their distance
           // is 6 + 4x + 6 sin(9x), at its smallest about 2 near x = 0.52.
           cols[k] = {-12.0f - 40.0f * x + 6.0f * std::sin(9.0f * x), -18.0f - 44.0f * x};
         }
         // One column gets an upper level far below its neighbours and below its own second value,
         // to show a dropout amid the curve.
         cols[20].upper = -130.0f;
         const LevelPairColours c{rgb_hex(0xF4E3B5), rgb_hex(0xB5D3F4), rgb_hex(0x5CC8FF), rgb_hex(0xFF9A4A),
                                  rgb_hex(0x4A5560)};
         paint_level_pair_plot(c, p, r, cols, true, 30);
       })});

  out.push_back(
      {caption("plots", 90.0f),
       cell(400.0f, 180.0f,
            [](const ui::Painter& p, ui::Rect r) {
              const ColourRamp ramp{r, rgb_hex(0x5CC8FF), rgb_hex(0x9B7BFF), rgb_hex(0xFF6FA8)};
              std::vector<ui::Vec2> pts;
              for (int i = 0; i <= 120; ++i) {
                const float x = r.min.x + r.width() * static_cast<float>(i) / 120.0f;
                const float y = r.min.y + r.height() * (0.45f + 0.25f * std::sin(static_cast<float>(i) * 0.09f));
                // Point 70 of the 121 has no height, so the picture shows how the line deals with
                // a value that is not a number.
                pts.push_back(i == 70 ? ui::Vec2{x, std::nanf("")} : ui::Vec2{x, y});
              }
              paint_plot_line(ramp, p, pts, 1.0f);
            }),
       cell(400.0f, 200.0f, [](const ui::Painter& p, ui::Rect r) {
         const ColourRamp ramp{r, rgb_hex(0x5CC8FF), rgb_hex(0x9B7BFF), rgb_hex(0xFF6FA8)};
         const std::array<Color32, 3> aged{rgb_hex(0x2E4A66), rgb_hex(0x3E3466), rgb_hex(0x66304A)};
         const int copies = 14;
         // Counts down so that the oldest curve is painted first and the newer ones lie over it.
         for (int c = copies - 1; c >= 0; --c) {
           // The half step keeps the age strictly between 0 and 1: 0.5 / 14 = 0.036 for the newest
           // and 13.5 / 14 = 0.964 for the oldest.
           const float age = (static_cast<float>(c) + 0.5f) / static_cast<float>(copies);
           std::vector<ui::Vec2> pts;
           for (int i = 0; i <= 80; ++i) {
             const float x = r.min.x + r.width() * static_cast<float>(i) / 80.0f;
             // The peak sits at point 30 for the newest curve and moves two points right per copy,
             // to 56 of 80 for the oldest.
             const float bump = std::exp(-std::pow((static_cast<float>(i) - 30.0f - 2.0f * c) / 9.0f, 2.0f));
             // The height fraction lies between 0.15 - 0.1 = 0.05 and 0.15 + 0.55 + 0.1 = 0.8, so
             // the curves stay inside r.
             pts.push_back({x, r.max.y - r.height() * (0.15f + 0.55f * bump + 0.1f * std::sin(0.2f * i + c))});
           }
           paint_waterfall_curve(ramp, p, pts, age, 1.0f, rgb_hex(0x0B0F14), aged, false);
         }
       })});
  return out;
}

// The rows are built afresh for each theme; since every signal is generated without outside input,
// the two pictures show the same data.
TEST(MetersScopesGallery, RendersEveryDisplayInBothThemes) {
  ostrel::testing::render_gallery(false, rows(), "meters-scopes-gallery-light.png");
  ostrel::testing::render_gallery(true, rows(), "meters-scopes-gallery-dark.png");
}

}  // namespace
}  // namespace ostrel::studio
