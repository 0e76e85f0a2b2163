#pragma once
// Fine surface textures laid over the faces of studio hardware: grain, brushed metal,
// woven cloth, a grid, waves, a perforated sheet and a mottled finish. Each kind's
// image is generated once per GUI context (kept in that context's temporary memory,
// never shared between contexts) and tiled one texel per point.
//
// [ui thread]

#include <cstdint>
#include <memory>

#include "ostrel/primitives/print.h"
#include "ui/geometry.h"
#include "ui/painter.h"

namespace ui {
class Context;
}

namespace ostrel::studio {

// 0 fine grain, 1 brushed, 2 weave, 3 grid, 4 wave, 5 perforated, 6 mottled; any other
// value names no texture and paints nothing.
using SurfaceKind = std::uint8_t;

inline constexpr SurfaceKind kSurfaceKinds = 7;
inline constexpr std::uint32_t kSurfaceHeight = 96;  // texels (= points) of every image

// Image width in texels: 96 for weave, grid and perforated, 256 for the others; 0 for
// a value that names no kind.
std::uint32_t surface_width(SurfaceKind kind);

// The kind's image (premultiplied RGBA, width x 96), the same pixels on every call:
// the generator is reseeded for each image and advances for every pixel of every kind.
// An empty image for a value that names no kind. [any thread]
ui::ColorImage generate_surface_image(SurfaceKind kind);

// The kind's picture in this context, generated and stored on first use under the id
// ("studio-hardware", "surface", kind); nothing for a value that names no kind.
std::shared_ptr<const Print> surface_print(ui::Context& ctx, SurfaceKind kind);

// Tiles the kind's image over `rect` from its top-left corner, cropping (not scaling)
// the last column and row, as one textured mesh in white. Only the tiles that meet the
// painter's clip are emitted, so a huge rectangle costs what the clip shows. An empty,
// inverted or non-finite rectangle adds an empty mesh.
void paint_surface_texture(SurfaceKind kind, const ui::Painter& painter, ui::Rect rect);

}  // namespace ostrel::studio
