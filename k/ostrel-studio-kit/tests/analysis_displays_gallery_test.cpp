// The analysis displays on generated data: both waterfalls, the band field with a
// hovered band, paired envelopes with a playhead, action cards in their states and
// library rows, written as "analysis-displays-gallery-light.png" and
// "analysis-displays-gallery-dark.png" in the picture folder to look at.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "ostrel/primitives/color.h"
#include "ostrel/studio/analysis/action_card.h"
#include "ostrel/studio/analysis/band_field.h"
#include "ostrel/studio/analysis/harmonic.h"
#include "ostrel/studio/analysis/library_row.h"
#include "ostrel/studio/analysis/paired.h"
#include "ostrel/studio/analysis/panel.h"
#include "support/gallery.h"
#include "ui/context.h"
#include "ui/memory.h"

namespace ostrel::studio {
namespace {

using ostrel::testing::caption;
using ostrel::testing::GalleryCell;
using ostrel::testing::GalleryRow;
using ostrel::testing::GalleryState;

constexpr float kPi = std::numbers::pi_v<float>;

// The rectangle handed to paint is 16 smaller than the cell both ways, so a 336 x 216 cell paints
// into 320 x 200. The paint function is copied into the cell because it runs later, when the
// gallery is rendered.
GalleryCell cell(float w, float h, std::function<void(ui::Ui&, ui::Rect)> paint,
                 GalleryState state = GalleryState::Rest) {
  // The theme argument is dropped here, so colours written out in the paint functions are the same
  // in the light and dark pictures.
  return {w, h, state, [w, h, paint](ui::Ui& ui, const Theme&) {
            paint(ui, ui.allocate_space({w - 16.0f, h - 16.0f}));
          }};
}

// Twenty snapshots of a sine driven harder into a soft clipper from back to front.
struct Snapshots {
  // One entry per snapshot in each list, and the same index belongs to the same snapshot in all of
  // them.
  std::vector<std::vector<float>> reference, shaped, levels;
  std::vector<HarmonicSnapshot> views;
  Snapshots() {
    for (int e = 0; e < 20; ++e) {
      // Drive falls from 6.0 at e = 0 to 1.25 at e = 19.
      const float drive = 1.0f + 0.25f * static_cast<float>(20 - e);
      std::vector<float> r(64), s(64), l(12);
      for (int i = 0; i < 64; ++i) {
        r[i] = std::sin(2.0f * kPi * static_cast<float>(i) / 64.0f);
        // Dividing by tanh(drive) keeps the peak at 0.9 for every drive, so only the shape
        // changes: at i = 16 the sine is 1 and the result is 0.9.
        s[i] = std::tanh(drive * r[i]) / std::tanh(drive) * 0.9f;
      }
      // Levels drop with k, a little less steeply at high drive, and even k sit a further 8 lower,
      // k = 0 included. The sine adds a ripple of up to 2 either way. For e = 0, k = 0 this gives
      // -3 - 8 + 0 = -11.
      for (int k = 0; k < 12; ++k)
        l[k] = (k == 0 ? -3.0f : -12.0f - 5.5f * static_cast<float>(k) * (1.3f - 0.02f * drive)) -
               (k % 2 == 1 ? 0.0f : 8.0f) + 2.0f * std::sin(0.7f * static_cast<float>(e + k));
      reference.push_back(std::move(r));
      shaped.push_back(std::move(s));
      levels.push_back(std::move(l));
    }
    for (std::size_t e = 0; e < reference.size(); ++e) views.push_back({reference[e], shaped[e], levels[e]});
  }
};

WaterfallPalette palette() {
  const ui::Color32 low = rgb_hex(0x2FC7E8), high = rgb_hex(0xF2A03D);
  return {low, mix_colors(low, high, 0.55f), high, rgb_hex(0x3A4652), rgb_hex(0xE6E8EB)};
}

std::vector<BandSample> bands() {
  std::vector<BandSample> out;
  for (int i = 0; i < 48; ++i) {
    // Dividing by 47 makes t run from exactly 0 to exactly 1 over the 48 bands.
    const float t = static_cast<float>(i) / 47.0f;
    // In order: balance, width, level and flag. Balance swings to both sides and settles at the
    // centre as t nears 1. Every seventh band from i = 3 loses nearly all of its added width: i =
    // 24 gets about 0.29 where its neighbours get about 0.95. Only band 30 is flagged.
    out.push_back({0.55f * std::sin(5.0f * t) * (1.0f - t), 0.25f + 0.7f * std::sin(kPi * t) * (i % 7 == 3 ? 0.05f : 1.0f),
                   -22.0f - 30.0f * t + 6.0f * std::sin(11.0f * t), static_cast<std::uint8_t>(i == 30)});
  }
  out[44].balance = 1.0f;  // hard right: a narrow tick
  // Bands 19 and 21 are both audible, so the surface has to break between them instead of joining
  // across.
  out[20].level = -95.0f;  // silent: a gap in the surface
  return out;
}

// Values stay between 0.05 and 1.05, and x stops short of 1. The phase shifts the lobes, so two
// calls with the same n give series that differ visibly.
std::vector<float> envelope(float phase, std::size_t n) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) {
    const float x = static_cast<float>(i) / static_cast<float>(n);
    v[i] = std::fabs(std::sin(23.0f * x + phase)) * (0.4f + 0.6f * std::sin(kPi * x)) + 0.05f;
  }
  return v;
}

// A generated picture (diagonal warm stripes over a dusk gradient), loaded once per
// context.
ui::TextureId card_picture(ui::Context& ctx) {
  const ui::Id key = ui::Id::from("gallery-card-picture");
  // The id is kept in the context's own memory, so later frames return here and do not build or
  // load the image again.
  if (auto id = ctx.memory().read<ui::TextureId>(key)) return *id;
  ui::ColorImage image(96, 32);
  for (std::uint32_t y = 0; y < 32; ++y)
    for (std::uint32_t x = 0; x < 96; ++x) {
      const float t = static_cast<float>(x) / 95.0f;
      // Integer division makes bands six pixels wide that move one pixel left per row: on row 0, x
      // = 0 to 5 is striped, 6 to 11 is plain.
      const bool stripe = ((x + y) / 6) % 2 == 0;
      const ui::Color32 ground = mix_colors(rgb_hex(0x3B1E5A), rgb_hex(0xC8643C), t);
      image.pixels[y * 96 + x] = stripe ? mix_colors(ground, rgb_hex(0xF2C46D), 0.35f) : ground;
    }
  // If loading fails, the default texture's id is stored under the key, so the load is not tried
  // again in this context.
  const ui::TextureId id = ctx.load_texture(std::move(image)).value_or(ui::kDefaultTexture);
  ctx.memory().write(key, id);
  return id;
}

std::vector<GalleryRow> rows() {
  // The data is static because the cells' paint functions use it after this function has returned.
  // Both themes therefore draw the same values.
  static const Snapshots snaps;
  static const std::vector<BandSample> field_bands = bands();
  static const std::vector<float> series_a = envelope(0.0f, 360), series_b = envelope(1.3f, 360);
  static std::vector<float> card_levels;
  // The test runs this function once per theme; without the empty check the second call would
  // append another 64 levels. Values lie between -60 and -10.
  if (card_levels.empty())
    for (int i = 0; i < 64; ++i) card_levels.push_back(-60.0f + 50.0f * std::fabs(std::sin(0.3f * i)));
  static const std::vector<float> spark = {0.0f, 0.4f, 0.7f, 0.2f, -0.3f, -0.8f, -0.2f, 0.5f, 0.9f, 0.3f,
                                           -0.1f, -0.5f, -0.2f, 0.1f, 0.6f, 0.2f, -0.4f, -0.6f, 0.0f, 0.3f,
                                           0.5f, 0.1f, 0.0f};
  std::vector<GalleryRow> out;
  out.push_back({caption("waterfalls", 90.0f),
                 cell(336.0f, 216.0f,
                      [](ui::Ui& ui, ui::Rect r) {
                        // The plate goes down first in every panel, since whatever is painted
                        // later covers it.
                        AnalysisPanel::paint_plate(ui.painter(), r, rgb_hex(0x2FC7E8));
                        paint_cycle_waterfall(palette(), ui.painter(), r.shrink(10.0f), snaps.views);
                      }),
                 cell(336.0f, 216.0f,
                      [](ui::Ui& ui, ui::Rect r) {
                        AnalysisPanel::paint_plate(ui.painter(), r, rgb_hex(0xF2A03D));
                        paint_harmonic_waterfall(palette(), ui.painter(), r.shrink(10.0f), snaps.views,
                                                 true, 2);
                      }),
                 cell(176.0f, 216.0f, [](ui::Ui& ui, ui::Rect r) {
                   AnalysisPanel::paint_plate(ui.painter(), r, rgb_hex(0x2FC7E8));
                   // The shortest non-empty input: a single snapshot, the one with drive 6.0.
                   paint_cycle_waterfall(palette(), ui.painter(), r.shrink(10.0f),
                                         std::span(snaps.views).first(1));
                 })});
  out.push_back({caption("band field", 90.0f), cell(436.0f, 256.0f, [](ui::Ui& ui, ui::Rect r) {
                   AnalysisPanel::paint_plate(ui.painter(), r, rgb_hex(0x7A6CF0));
                   const BandField f{r.shrink(12.0f), rgb_hex(0x2FC7E8), rgb_hex(0x9A7CF0),
                                     rgb_hex(0xF2A03D), rgb_hex(0x46505C), rgb_hex(0xFF4D5E)};
                   f.paint_grid(ui.painter());
                   // Band 12 is hovered because it is an ordinary one, about 0.75 wide and neither
                   // silent nor flagged, so the overlay sits on a full ridge.
                   f.paint(ui.painter(), field_bands, 12);
                 }),
                 cell(336.0f, 256.0f, [](ui::Ui& ui, ui::Rect r) {
                   AnalysisPanel::paint_plate(ui.painter(), r, rgb_hex(0x3A4652));
                   const ui::Rect in = r.shrink(12.0f);
                   const float mid = in.center().y;
                   // The two rectangles split the inset area at its centre line with a gap of 8:
                   // 216 high gives two halves of 104.
                   const PairedEnvelopes d{{in.min, {in.max.x, mid - 4.0f}},
                                           {{in.min.x, mid + 4.0f}, in.max},
                                           rgb_hex(0x2FC7E8), rgb_hex(0xF2A03D), rgb_hex(0x46505C)};
                   d.paint(ui.painter(), series_a, series_b, 1, true, 0.42f);
                 })});

  // The outer lambda may capture by reference because it is only called before this function
  // returns. The inner one outlives the call and must copy its arguments.
  auto card = [&](GalleryState state, bool selected, const char* badge, bool progress) {
    return cell(316.0f, 76.0f,
                [=](ui::Ui& ui, ui::Rect r) {
                  ui::Ui region = ui.child(r, ui::Layout::top_down());
                  ActionCard c("Glue compressor");
                  c.levels(card_levels).selected(selected).badge(badge).progress(progress, 0.62f);
                  // The picture needs the live context, so it is fetched while painting, not when
                  // the cell is built. The rectangle cuts a tenth off the left and right.
                  if (selected) c.image({card_picture(ui.ctx()), {{0.1f, 0.0f}, {0.9f, 1.0f}}});
                  c.show(region, ui::FontId{15.0f, "proportional"}, r.height());
                },
                state);
  };
  out.push_back({caption("action cards", 90.0f), card(GalleryState::Rest, false, "", false),
                 card(GalleryState::Hover, false, "NEW", false),
                 card(GalleryState::Pressed, false, "", true), card(GalleryState::Rest, true, "A/B", false)});

  auto row = [&](float width, std::uint8_t selected, std::uint8_t swatch, std::uint32_t mode,
                 std::uint8_t state, GalleryState gs) {
    // Adding 16 cancels the margin that cell takes off, so the row gets exactly the width asked
    // for and a height of 30.
    return cell(width + 16.0f, 46.0f,
                [=](ui::Ui& ui, ui::Rect r) {
                  ui::Ui region = ui.child(r, ui::Layout::top_down());
                  LibraryRowSpec s;
                  s.label = "Warm tape glue";
                  s.points = spark;
                  s.selected = selected;
                  s.swatch = swatch;
                  s.graph_mode = mode;
                  s.graph_a = rgb_hex(0x2FC7E8);
                  s.graph_b = rgb_hex(0xF2A03D);
                  s.action_state = state;
                  s.action_icon = state == kRowActionOn ? Icon::Close : Icon::MoreHorizontal;
                  s.action_hover_text = "Preset options";
                  library_row(s, region);
                },
                gs);
  };
  // The rows vary width, selection, swatch, graph mode and action state together, from 150 wide
  // without an action to 240 wide with one.
  out.push_back({caption("library rows", 90.0f), row(150.0f, 0, 1, 0, kRowNoAction, GalleryState::Rest),
                 row(210.0f, 0, 1, 0, kRowActionOff, GalleryState::Rest),
                 row(240.0f, 1, 1, 1, kRowActionOn, GalleryState::Rest),
                 row(240.0f, 0, 1, 1, kRowActionOff, GalleryState::Hover),
                 row(200.0f, 1, 0, 0, kRowNoAction, GalleryState::Rest)});
  return out;
}

// The body makes no expectations of its own; the result is the two pictures. The rows are built
// anew for each theme, while the static data and its values are shared.
TEST(AnalysisDisplaysGallery, RendersWaterfallsFieldEnvelopesCardsAndRowsInBothThemes) {
  ostrel::testing::render_gallery(false, rows(), "analysis-displays-gallery-light.png");
  ostrel::testing::render_gallery(true, rows(), "analysis-displays-gallery-dark.png");
}

}  // namespace
}  // namespace ostrel::studio
