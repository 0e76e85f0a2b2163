#pragma once
// An animated reel-to-reel tape machine for an empty canvas: two turning reels whose
// packs shift slowly, a tape over guide rollers and a head block, on side panels with
// groove arcs and rails under a paper grain. The area between the reels is handed back
// for the caller's call-to-action text, with an opacity that fades in while the caption
// is wanted (the canvas is hovered or a file is dragged over it).
//
//   const DeckLayout out = TapeDeck().show(painter, ui.make_id("deck"), theme, rect,
//                                          caption_width, hovered || dragging);
//
// [ui thread]

#include <array>
#include <chrono>
#include <functional>
#include <optional>

#include "ostrel/primitives/atlas.h"
#include "ui/geometry.h"
#include "ui/id.h"
#include "ui/painter.h"

namespace ostrel {
struct Theme;
}

namespace ostrel::studio {

struct DeckLayout {
  ui::Rect caption_rect;
  float caption_opacity = 0.0f;
};

// 0 inner panels, 1 outer panels, 2 rails, 3 groove arcs, 4 background, 5 head face,
// 6 unlit head lamp, 7 reel shadow.
using TapePalette = std::array<ui::Color32, 8>;
TapePalette tape_palette(bool dark);

// The reel face for a diameter in points, or nothing.
using ReelImage = std::function<std::optional<AtlasImage>(ui::Context&, float diameter)>;
// The product's reel mark at the level for its diameter.
ReelImage product_reel_image();

// The 192 x 120 grain laid over the deck (premultiplied), made once per process.
const Print& reel_paper();
ui::ColorImage make_reel_paper();

class TapeDeck {
 public:
  explicit TapeDeck(ReelImage reel_image = product_reel_image())
      : reel_image_(std::move(reel_image)) {}

  // Never less than 16 ms.
  TapeDeck& with_frame_interval(std::chrono::duration<double> interval);
  TapeDeck& active(bool on) {
    active_ = on;
    return *this;
  }
  std::chrono::duration<double> frame_interval() const { return frame_interval_; }

  DeckLayout show(const ui::Painter& painter, ui::Id id, const Theme& theme, ui::Rect rect,
                  float caption_width, bool caption_wanted) const;

 private:
  std::chrono::duration<double> frame_interval_{0.016667};
  ReelImage reel_image_;
  bool active_ = true;
};

}  // namespace ostrel::studio
