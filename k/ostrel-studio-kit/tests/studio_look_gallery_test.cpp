// The studio look rendered with the real display typefaces: the seven surface textures,
// the panel recipes with a segment readout, and fitted captions and nameplates in every
// display family, written as "studio-look-gallery-light.png" and
// "studio-look-gallery-dark.png" in the picture folder to look at.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ostrel/studio/analysis/display_fonts.h"
#include "ostrel/studio/analysis/fitted_text.h"
#include "ostrel/studio/analysis/panel.h"
#include "ostrel/studio/instrument/texture.h"
#include "support/gallery.h"

namespace ostrel::studio {
namespace {

using ostrel::testing::caption;
using ostrel::testing::GalleryCell;
using ostrel::testing::GalleryRow;
using ostrel::testing::GalleryState;

// A cell whose contents paint into one allocated rectangle, with the display fonts
// registered first (a no-op after the first cell).
GalleryCell cell(float w, float h, std::function<void(ui::Ui&, ui::Rect)> paint) {
  // The painted rectangle is 16 points smaller than the cell both ways, so a 116 by 116 cell
  // paints into 100 by 100. Everything is captured by value because the painting runs after this
  // call has returned.
  return {w, h, GalleryState::Rest, [w, h, paint](ui::Ui& ui, const Theme&) {
            register_display_fonts(ui.ctx());
            paint(ui, ui.allocate_space({w - 16.0f, h - 16.0f}));
          }};
}

// A readout of equal character cells, as wide as the rectangle allows.
void readout(const ui::Painter& p, ui::Rect r, std::string_view text, ui::Color32 colour) {
  // The unit u is the smaller of a height limit and a width limit. In a 164 by 64 rectangle,
  // "-12.5" gives 19.2 by height and 21.2 by width, so the height decides; ten digits give 10.9 by
  // width, so the width does. The added 0.5 also keeps the divisor above zero for empty text.
  const float u = std::min(r.height() * 0.3f, r.width() / (1.45f * static_cast<float>(text.size()) + 0.5f));
  float x = r.min.x + 0.9f * u;
  for (char c : text) {
    // One byte takes one cell, so the text has to be ASCII; a multi-byte character would be split
    // over several cells.
    paint_segment_glyph(p, x, r.center().y, u, static_cast<std::uint32_t>(c), colour);
    x += 1.45f * u;
  }
}

std::vector<GalleryRow> rows() {
  std::vector<GalleryRow> out;
  // Indexed by SurfaceKind, so the order has to follow the kinds and there must be a name for
  // every value below kSurfaceKinds.
  const char* names[] = {"grain", "brushed", "weave", "grid", "wave", "perforated", "mottled"};
  GalleryRow textures = {caption("surfaces", 90.0f)};
  // The kind and its name are copied into the cell, since the loop has long moved on when the cell
  // paints.
  for (SurfaceKind k = 0; k < kSurfaceKinds; ++k)
    textures.push_back(cell(116.0f, 116.0f, [k, name = names[k]](ui::Ui& ui, ui::Rect r) {
      // Clipping to the rectangle keeps a texture's strokes out of the neighbouring cells.
      const ui::Painter p = ui.painter().with_clip_rect(r);
      // The flat ground goes down first, then the texture over it, and the name last so that it
      // stays readable.
      p.rect_filled(r, ui::CornerRadius{}, rgb_hex(0x4A525C));
      paint_surface_texture(k, p, r);
      p.text({r.min.x + 4.0f, r.max.y - 4.0f}, {ui::Align::min, ui::Align::max}, name,
             ui::FontId{11.0f, "proportional"}, ui::Color32::white());
    }));
  out.push_back(textures);

  out.push_back(
      {caption("panels", 90.0f),
       cell(196.0f, 96.0f,
            [](ui::Ui& ui, ui::Rect r) {
              // The plate has to be painted before the readout, which would otherwise be covered.
              AnalysisPanel::paint_plate(ui.painter(), r, rgb_hex(0x89DBDC));
              readout(ui.painter(), r.shrink(8.0f), "-12.5", rgb_hex(0x89DBDC));
            }),
       cell(196.0f, 96.0f,
            [](ui::Ui& ui, ui::Rect r) {
              AnalysisPanel::paint_glass(glass_style(rgb_hex(0x24323B), 1), ui.painter(), r);
              AnalysisPanel::paint_gap_rule(ui.painter(), r, false, rgb_hex(0x89DBDC));
              readout(ui.painter(), r.shrink(14.0f), "+08", rgb_hex(0xF2B84B));
            }),
       cell(196.0f, 96.0f,
            [](ui::Ui& ui, ui::Rect r) {
              AnalysisPanel::paint_glass(glass_style(rgb_hex(0x272431), 0), ui.painter(), r);
              // The well is inset 14 points on both sides and is 16 points high; in the 180-point
              // rectangle that makes it 152 wide.
              const ui::Rect well{{r.min.x + 14.0f, r.min.y + 18.0f}, {r.max.x - 14.0f, r.min.y + 34.0f}};
              AnalysisPanel::paint_well(ui.painter(), well, rgb_hex(0x0A0C0E));
              const GradientStop stops[] = {{0.0f, rgb_hex(0x2FBF71)},
                                            {0.7f, rgb_hex(0xE8D44D)},
                                            {1.0f, rgb_hex(0xE5484D)}};
              // The gradient fills the left 78% of the well, 118.6 of 152 points, and the dark
              // well painted before it shows in the rest.
              paint_gradient_rect(ui.painter(), {well.min, {well.min.x + 0.78f * well.width(), well.max.y}},
                                  true, stops);
              AnalysisPanel::paint_groove(ui.painter(), r.min.x + 14.0f, r.max.x - 14.0f, r.max.y - 20.0f);
            }),
       cell(196.0f, 96.0f, [](ui::Ui& ui, ui::Rect r) {
         AnalysisPanel::paint_plate(ui.painter(), r, rgb_hex(0xF2B84B));
         // Ten characters make this the readout whose size is set by the width and not by the
         // height.
         readout(ui.painter(), r.shrink(8.0f), "0123456789", rgb_hex(0xF2B84B));
       })});

  // Both pointers refer to string literals, so copies held by the cells stay valid after rows()
  // returns.
  struct Plate {
    const char* family;
    const char* text;
    bool compact;
  };
  auto plates = [&](std::string label, std::vector<Plate> list) {
    GalleryRow row = {caption(std::move(label), 90.0f)};
    // Each plate is copied into its cell because the list is gone by the time the cell paints. A
    // full plate gets 144 by 64 points to paint in, a compact one 144 by 40.
    for (const Plate& p : list)
      row.push_back(cell(160.0f, p.compact ? 56.0f : 80.0f, [p](ui::Ui& ui, ui::Rect r) {
        AnalysisPanel::paint_plate(ui.painter(), r, rgb_hex(0x3A4048));
        paint_nameplate(ui, NameplateStyle{p.family, rgb_hex(0xF4E3B5)}, r, p.text, p.compact);
      }));
    return row;
  };
  out.push_back(plates("nameplates", {{"barlow", "MIX BUS", false},
                                      {"serif", "Warm Glue", false},
                                      {"script", "Tape Drive", false},
                                      {"digital", "-14.2 LUFS", false},
                                      {"mono", "BUS 01", false}}));
  // Cyrillic and Chinese texts in families that the row above shows with Latin letters, so the two
  // rows can be compared for missing glyphs and for size.
  out.push_back(plates("by script", {{"script", "Привет", false},
                                     {"script", "混响", false},
                                     {"barlow", "均衡", false},
                                     {"serif", "混响激励", false},
                                     {"digital", "节奏", false}}));
  // The lower plates get both short and long texts; "Master bus compressor" is the hard case for
  // 144 points of width.
  out.push_back(plates("compact", {{"digital", "-6.0", true},
                                   {"script", "Master bus compressor", true},
                                   {"barlow", "OVERDRIVE", true},
                                   {"serif", "こんにちは", true},
                                   {"barlow", "压缩", true}}));

  GalleryRow fitted = {caption("fitted", 90.0f)};
  // Each text comes with its own box: one with room to spare, one of several words, one long word
  // with no space to break at, and a short word in a square.
  const std::pair<const char*, ui::Vec2> captions[] = {{"Threshold", {120.0f, 24.0f}},
                                                      {"Attack and release time", {90.0f, 30.0f}},
                                                      {"Supercalifragilistic", {60.0f, 18.0f}},
                                                      {"Gain", {40.0f, 40.0f}}};
  for (auto [text, size] : captions)
    fitted.push_back(cell(size.x + 36.0f, 70.0f, [text, size](ui::Ui& ui, ui::Rect r) {
      // The cell leaves 20 points more than the box is wide, so with the 4-point offset 16 points
      // stay free on the right, where text that runs over would show.
      const ui::Rect box = ui::Rect::from_min_size(r.min + ui::Vec2{4.0f, 4.0f}, size);
      AnalysisPanel::paint_well(ui.painter(), box, rgb_hex(0x15181C));
      // The same 22-point font is asked for in every box, so differences in the picture come from
      // the fitting.
      fit_text_in_rect(ui.painter(), box, text, ui::FontId{22.0f, "barlow"}, rgb_hex(0xE6E8EB));
    }));
  fitted.push_back(cell(200.0f, 70.0f, [](ui::Ui& ui, ui::Rect r) {
    const LaidOutText label =
        layout_fitted_label(ui.ctx(), "Input sensitivity", ui::FontId{14.0f, "proportional"}, 80.0f, true);
    // The outline takes its height from the finished layout, so the layout has to come first. Its
    // width is the 80 points given to the layout, which makes a line that is too wide stick out
    // visibly.
    ui.painter().rect_stroke({r.min, r.min + ui::Vec2{80.0f, label->size.y}}, ui::CornerRadius{},
                             ui::Stroke{1.0f, rgb_hex(0x5C616E)});
    paint_laid_out_text(ui.painter(), r.min, label, rgb_hex(0xE6E8EB));
  }));
  out.push_back(fitted);
  return out;
}

// Nothing is compared here; the pictures are judged by eye. The rows are built afresh for each
// theme.
TEST(StudioLookGallery, RendersTexturesPanelsAndCaptionsInBothThemes) {
  ostrel::testing::render_gallery(false, rows(), "studio-look-gallery-light.png");
  ostrel::testing::render_gallery(true, rows(), "studio-look-gallery-dark.png");
}

}  // namespace
}  // namespace ostrel::studio
