// The stem player's studio views (stereo meter, octave glyph, tape deck, stem lanes over
// the time grid, channel strips) with the kit's real fonts under both themes, written
// as "studio-views-gallery-light.png" and "studio-views-gallery-dark.png" to look at.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ostrel/primitives/icon.h"
#include "ostrel/studio/glyph/octave_keys.h"
#include "ostrel/studio/level_meter/stereo.h"
#include "ostrel/studio/stem_strip/widget.h"
#include "ostrel/studio/tape/deck.h"
#include "ostrel/studio/waveform_preview/time_grid.h"
#include "ostrel/studio/waveform_preview/widget.h"
#include "ostrel/theme/theme.h"
#include "support/gallery.h"
#include "ui/context.h"

namespace ostrel::studio {
namespace {

using ostrel::testing::caption;
using ostrel::testing::GalleryCell;
using ostrel::testing::GalleryRow;
using ostrel::testing::GalleryState;

// Built on the first call and kept until the program ends, so the previews can refer to it from
// any later frame.
const std::vector<float>& overview() {
  static const std::vector<float> p = [] {
    std::vector<float> out(2400);
    for (std::size_t i = 0; i < out.size(); ++i) {
      // The record is 16 pulses of 150 entries, with t running from 0 to just under 1 inside each
      // pulse.
      const float t = static_cast<float>(i % 150) / 150.0f;
      // A pulse starts at 1.02, slightly past full scale, and decays to about 0.126. Entries 900
      // to 979 are exactly zero, which cuts the start off the seventh pulse and shows how a lane
      // draws silence.
      out[i] = i >= 900 && i < 980 ? 0.0f : 0.9f * std::exp(-5.0f * t) + 0.12f;
    }
    return out;
  }();
  return p;
}

std::vector<GalleryRow> rows() {
  std::vector<GalleryRow> out;
  out.push_back({caption("meter, glyph"),
                 {260.0f, 44.0f, GalleryState::Rest,
                  [](ui::Ui& ui, const Theme&) {
                    const ui::Rect r = ui.allocate_space({240.0f, 40.0f});
                    // The arguments are left level, right level, left peak and right peak. The
                    // left peak of 0.55 falls in the hot zone, and the right one of 1.2 is past
                    // full scale, so that channel shows as clipped.
                    paint_stereo_meter(stereo_meter_channels(0.3f, 0.6f, 0.55f, 1.2f), ui,
                                       ui.make_id("m"), r, {"L", "R"});
                  }},
                 {90.0f, 30.0f, GalleryState::Rest,
                  [](ui::Ui& ui, const Theme& t) {
                    const ui::Rect r = ui.allocate_space({68.0f, 23.0f});
                    // Bits 0, 4 and 7 are set, which lights the first, third and fifth white keys.
                    paint_octave_keys(ui.painter(), r, 0b10010001, t.accent, t.dark);
                  }},
                 {90.0f, 30.0f, GalleryState::Rest, [](ui::Ui& ui, const Theme& t) {
                    const ui::Rect r = ui.allocate_space({46.0f, 23.0f});
                    // Bits 1, 3 and 8 are set and all three are black keys, so this glyph shows
                    // the lit colour on black keys alone, at a smaller width.
                    paint_octave_keys(ui.painter(), r, 0b00100001010,
                                      ui::Color32::from_rgb(40, 30, 90), t.dark);
                  }}});
  out.push_back({caption("tape deck"),
                 {620.0f, 250.0f, GalleryState::Hover, [](ui::Ui& ui, const Theme& t) {
                    const ui::Rect r = ui.allocate_space({600.0f, 240.0f});
                    // The deck reports where its caption belongs, so it has to be shown before the
                    // text below can be centred there.
                    const DeckLayout deck =
                        TapeDeck().show(ui.painter(), ui.make_id("deck"), t, r, 150.0f, true);
                    ui.painter().text(deck.caption_rect.center(), ui::Align2::center_center(),
                                      "Drop a song", ui::FontId{14.0f, "proportional"}, t.text);
                  }}});
  out.push_back(
      {caption("lanes, grid"),
       {480.0f, 130.0f, GalleryState::Rest, [](ui::Ui& ui, const Theme& t) {
          const ui::Rect r = ui.allocate_space({460.0f, 120.0f});
          // The grid is painted first so that the lanes lie over its lines.
          paint_time_grid(ui, r, 0, 24000);
          const LaneColourSet played{t.accent, t.accent_text, t.accent, t.warning};
          const LaneColourSet unplayed{t.text_muted, t.border, t.text_muted, t.text};
          // A playhead at 0.4 splits this lane, so both palettes can be seen in it.
          WaveformPreview(ui.make_id("a"), overview())
              .playhead(0.4f)
              .paint_lane(ui.painter(), {r.min, {r.max.x, r.min.y + 60.0f}}, played, unplayed);
          // The window covers the middle half of the record, entries 600 to 1800, which includes
          // the silent stretch. With no playhead set, the lane uses the unplayed palette.
          WaveformPreview(ui.make_id("b"), overview())
              .window(0.25, 0.75)
              .paint_lane(ui.painter(), {{r.min.x, r.min.y + 66.0f}, r.max}, played, unplayed);
        }}});
  auto strip = [](std::string title, std::uint32_t print, bool solo, bool mute, float value) {
    return GalleryCell{110.0f, 270.0f, GalleryState::Rest, [=](ui::Ui& ui, const Theme&) {
                         // The values are static so that they outlive a frame, and the four cells
                         // share the array. Prints 0, 3, 1 and 10 fall into slots 0, 3, 1 and 2,
                         // so no two strips here use the same one.
                         static float v[4] = {1.0f, 1.4f, 0.6f, NAN};
                         float& val = v[print % 4];
                         // A real number is written to the slot on every frame, before the strip
                         // is built; NaN would leave the stored value as it is.
                         if (!std::isnan(value)) val = value;
                         stem::MixerStrip s(ui.make_id(title), title, val);
                         s.min_size(104.0f, 260.0f).with_levels(0.7f, 1.0f).solo(solo).mute(mute);
                         // Prints 0, 1 and 3 get a channel picture; "Bass" passes 10 to take the
                         // other branch and show an icon instead.
                         if (print < 9)
                           s.with_print(stem::channel_print(ui.ctx(), print, 42.0f));
                         else
                           s.icon(static_cast<std::uint8_t>(Icon::Close));
                         s.show(ui);
                       }};
  };
  out.push_back({caption("stem strips"), strip("Master", 0, false, false, 1.0f),
                 strip("Drums", 3, true, false, 1.4f), strip("Vocals", 1, false, true, 0.6f),
                 strip("Bass", 10, false, false, 0.8f)});
  return out;
}

// The rows are built once per theme, and the two pictures are meant to be compared side by side.
TEST(StudioViewsGallery, RendersEveryViewInBothThemes) {
  ostrel::testing::render_gallery(false, rows(), "studio-views-gallery-light.png");
  ostrel::testing::render_gallery(true, rows(), "studio-views-gallery-dark.png");
}

}  // namespace
}  // namespace ostrel::studio
