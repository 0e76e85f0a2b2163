#pragma once
// The editor's two decorative pictures, compiled in: "nattle/ink", eight horizontal
// bands of brushed ink laid under the stage plates, and "nattle/orbit", the picture of
// the welcome and about screens. Both are 1254 x 1254 RGB and reach the GPU through the
// kit's picture atlas.
//
// [ui thread]

#include <cstdint>
#include <optional>

#include "ostrel/primitives/atlas.h"
#include "ui/geometry.h"

namespace ui {
class Context;
class Painter;
}  // namespace ui

namespace nattle::views {

inline constexpr std::uint32_t kInkBandCount = 8;
inline constexpr float kArtworkSide = 1254.0f;  // image pixels

// The pictures as atlases: the ink as one column of eight bands, the orbit whole.
const ostrel::IconAtlas& ink_atlas();
const ostrel::IconAtlas& orbit_atlas();

// Band `band` (0..7) stretched over `rect`, tinted white at `opacity`. Nothing for a
// rectangle outside the painter's clip, a band past 7 or a picture that did not decode.
void draw_ink_band(const ui::Painter& painter, ui::Rect rect, std::uint32_t band, float opacity);

// The orbit's texture and the crop of it that fills `rect` (the crop widens with the
// rectangle's aspect); none for a rectangle without area or outside `clip`.
std::optional<ostrel::AtlasImage> orbit_image(ui::Context& ctx, ui::Rect clip, ui::Rect rect);
// The crop's texture coordinates alone, for a rectangle of this size. [any thread]
ui::Rect orbit_crop(float width, float height) noexcept;

}  // namespace nattle::views
