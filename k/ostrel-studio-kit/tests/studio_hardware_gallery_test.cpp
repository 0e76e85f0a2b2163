// The studio hardware rendered with the real display typefaces: the sixteen cap finishes,
// nuts and push buttons, knob and fader faces, the studio knob's looks, the circuit
// bezel, the tape reels and ring buttons, written as "studio-hardware-gallery-light.png"
// and "studio-hardware-gallery-dark.png" in the picture folder to look at.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ostrel/studio/analysis/display_fonts.h"
#include "ostrel/studio/analysis/panel.h"
#include "ostrel/studio/analysis/ring_button.h"
#include "ostrel/studio/instrument/bezel.h"
#include "ostrel/studio/instrument/caps.h"
#include "ostrel/studio/instrument/faces.h"
#include "ostrel/studio/instrument/reels.h"
#include "ostrel/studio/instrument/studio_knob.h"
#include "support/gallery.h"

namespace ostrel::studio {
namespace {

using ostrel::testing::caption;
using ostrel::testing::GalleryCell;
using ostrel::testing::GalleryRow;
using ostrel::testing::GalleryState;

// Wraps a paint function into a resting cell. The function gets a rect 16 points smaller than the
// cell in both directions, so a 76 point cell leaves a 60 point square to draw in.
GalleryCell cell(float w, float h, std::function<void(ui::Ui&, ui::Rect, const Theme&)> paint) {
  // Size and paint function are captured by copy because the cell is drawn after this call has
  // returned.
  return {w, h, GalleryState::Rest, [w, h, paint](ui::Ui& ui, const Theme& theme) {
            // The display typefaces are registered before painting, through the context of the ui
            // at hand, so no cell depends on another having been drawn first.
            register_display_fonts(ui.ctx());
            paint(ui, ui.allocate_space({w - 16.0f, h - 16.0f}), theme);
          }};
}

// Shared by the two hardware knobs and the fader. At namespace scope the lambdas can use it
// without a capture.
const FaceColours kFace{rgb_hex(0xC8D2DC), rgb_hex(0xF2B84B)};

std::vector<GalleryRow> rows() {
  std::vector<GalleryRow> out;
  // Two rows of eight cover styles 0 to 15: row 1, column 3 gives 1 * 8 + 3 = 11.
  for (int half = 0; half < 2; ++half) {
    GalleryRow caps = {caption(half == 0 ? "caps 0-7" : "caps 8-15", 90.0f)};
    for (int k = 0; k < 8; ++k) {
      const auto style = static_cast<CapStyle>(half * 8 + k);
      // The style is captured by value, since the loop has long moved on when the callback runs.
      caps.push_back(cell(76.0f, 76.0f, [style](ui::Ui& ui, ui::Rect r, const Theme&) {
        ui.painter().rect_filled(r, ui::CornerRadius{}, rgb_hex(0x2A3038));
        // The value depends on the style, so neighbouring caps point in different directions:
        // style 0 sits at 0.3 and style 4 at 0.5.
        const float a = knob_angle(0.3f + 0.05f * style);
        // The cap takes its direction as a cosine and a sine and not as an angle, so both must
        // come from the same value.
        paint_knob_cap(ui.painter(), r.center().x, r.center().y - 2.0f, 22.0f, style, std::cos(a),
                       std::sin(a), rgb_hex(0xF2B84B));
      }));
    }
    out.push_back(caps);
  }

  out.push_back({caption("nuts, buttons", 90.0f),
                 cell(76.0f, 76.0f,
                      [](ui::Ui& ui, ui::Rect r, const Theme&) {
                        ui.painter().rect_filled(r, ui::CornerRadius{}, rgb_hex(0x2A3038));
                        paint_hex_nut(ui.painter(), r.center().x, r.center().y, 20.0f);
                      }),
                 cell(76.0f, 76.0f,
                      [](ui::Ui& ui, ui::Rect r, const Theme&) {
                        ui.painter().rect_filled(r, ui::CornerRadius{}, rgb_hex(0x2A3038));
                        // The two push buttons differ in the flag and in the last number, so the
                        // row shows the button in both states.
                        paint_push_button(ui.painter(), r.center().x, r.center().y, 18.0f, false, 8);
                      }),
                 cell(76.0f, 76.0f,
                      [](ui::Ui& ui, ui::Rect r, const Theme&) {
                        ui.painter().rect_filled(r, ui::CornerRadius{}, rgb_hex(0x2A3038));
                        paint_push_button(ui.painter(), r.center().x, r.center().y, 18.0f, true, 3);
                      }),
                 cell(96.0f, 96.0f,
                      [](ui::Ui& ui, ui::Rect r, const Theme&) {
                        ui.painter().rect_filled(r, ui::CornerRadius{}, rgb_hex(0x2A3038));
                        paint_hardware_knob(ui.painter(), {0.5f, r, 0.8f, true}, 1, kFace, false, 0.0f);
                      }),
                 cell(96.0f, 96.0f,
                      [](ui::Ui& ui, ui::Rect r, const Theme&) {
                        ui.painter().rect_filled(r, ui::CornerRadius{}, rgb_hex(0x2A3038));
                        paint_hardware_knob(ui.painter(), {{}, r, 0.35f, false}, 6, kFace, true, 0.6f);
                      }),
                 cell(70.0f, 150.0f, [](ui::Ui& ui, ui::Rect r, const Theme&) {
                   ui.painter().rect_filled(r, ui::CornerRadius{}, rgb_hex(0x2A3038));
                   // The cap takes 21 percent of the height, held between 13 and 19 points. In
                   // this cell the rect is 134 points high, so 28.1 is cut to 19; a 50 point rect
                   // would give 10.5 and be raised to 13.
                   const float cap_h = std::clamp(0.21f * r.height(), 13.0f, 19.0f);
                   // The third figure is what remains after the cap and a 3 point margin: 134 - 19
                   // - 3 = 112. The lower bound of 12 keeps it positive in a very short rect.
                   paint_hardware_fader({27.0f, cap_h, std::max(r.height() - cap_h - 3.0f, 12.0f), 10},
                                        ui.painter(), {0.75f, r, 0.62f, true}, kFace);
                 })});

  // Builds one studio knob cell. The title is captured as a bare pointer, which works because the
  // callers pass string literals; a temporary string's buffer would be gone by the time the cell
  // is drawn.
  auto knob = [](std::optional<ui::Color32> colour, float value, bool show_origin, bool hovered, bool focused,
                 const char* title, float band = 18.0f) {
    return cell(110.0f, 130.0f, [=](ui::Ui& ui, ui::Rect r, const Theme& theme) {
      std::string full;
      // The title band and the dial share 82 points: a band of 18 leaves a dial of 64, a band of
      // 30 leaves 52. The origin is fixed at 0.5, so the knobs at 0.3 and 0.25 with show_origin
      // set draw their range on the lower side of it.
      paint_studio_knob(ui.painter(), r, theme, title, theme.text_muted, band, 64.0f - (band - 18.0f), value, 0.5f,
                        show_origin,
                        colour, {}, hovered, false, focused, "3.5 dB", r.width() - 2.0f, true, &full);
    });
  };
  out.push_back({caption("studio knobs", 90.0f), knob(rgb_hex(0xE8793A), 0.72f, false, false, false, "Drive"),
                 knob(rgb_hex(0x3AA0E8), 0.3f, true, true, false, "Stereo width"),
                 knob(std::nullopt, 0.8f, false, false, true, "Output"),
                 knob(std::nullopt, 0.25f, true, true, false, "Harmonic saturation", 30.0f),
                 cell(220.0f, 130.0f, [](ui::Ui& ui, ui::Rect r, const Theme&) {
                   // The bezel returns the area inside it as an optional, and the gap rule is
                   // drawn into that area only when there is one.
                   const auto content = paint_circuit_bezel({rgb_hex(0x04604A), rgb_hex(0x62EDA4)}, ui.painter(), r);
                   if (content) AnalysisPanel::paint_gap_rule(ui.painter(), *content, true, rgb_hex(0x62EDA4));
                 })});

  out.push_back({caption("reels, ring", 90.0f),
                 cell(260.0f, 170.0f,
                      [](ui::Ui& ui, ui::Rect r, const Theme&) {
                        ui.painter().rect_filled(r, ui::CornerRadius{}, rgb_hex(0x1A1F24));
                        paint_tape_reels({true, 600.0, 150.0}, ui.painter(), r, rgb_hex(0xF2B84B), 0.7f, 0.45f);
                      }),
                 cell(70.0f, 70.0f,
                      [](ui::Ui& ui, ui::Rect r, const Theme&) {
                        ui.painter().rect_filled(r, ui::CornerRadius{}, rgb_hex(0x1A1F24));
                        // Both ring buttons get a default-constructed response, so their look
                        // rests on the arguments and not on a pointer.
                        paint_ring_button(ui, r, "ON", rgb_hex(0x5ADCC8), true, 0.52f, ui::Response{});
                      }),
                 cell(70.0f, 70.0f, [](ui::Ui& ui, ui::Rect r, const Theme&) {
                   ui.painter().rect_filled(r, ui::CornerRadius{}, rgb_hex(0x1A1F24));
                   // A Chinese label, so the picture also shows how the button sets text outside
                   // the Latin alphabet.
                   paint_ring_button(ui, r, "节奏", rgb_hex(0xF2B84B), false, 0.8f, ui::Response{});
                 })});
  return out;
}

// As there are no expectations here, a wrong look shows only in the pictures. The list of cells is
// built anew for each theme, and colours that follow the theme come from the one handed to the
// callback.
TEST(StudioHardwareGallery, RendersEveryPartInBothThemes) {
  ostrel::testing::render_gallery(false, rows(), "studio-hardware-gallery-light.png");
  ostrel::testing::render_gallery(true, rows(), "studio-hardware-gallery-dark.png");
}

}  // namespace
}  // namespace ostrel::studio
