/*
 * Paints a two-reel tape deck into a rectangle and reports where a caption fits between the reels.
 * TapeDeck::show sizes the drawing, obtains the reel face, asks reel_motion for a position, and
 * hands the resulting DeckGeometry to the paint helpers from back to front. The rotations and the
 * moving highlight all derive from that one position. The helpers rely on the clip rectangle that
 * show sets, because some shapes reach past the deck's sides.
 */
#include "ostrel/studio/tape/deck.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "../texture_quad.h"
#include "ostrel/primitives/color.h"
#include "ostrel/studio/tape/motion.h"
#include "ostrel/theme/theme.h"
#include "ui/context.h"
#include "ui/frame_output.h"
#include "ui/shapes.h"

namespace ostrel::studio {
namespace {

using ui::Color32;
using ui::Vec2;

constexpr Color32 rgb(std::uint32_t v) {
  return Color32::from_rgb(static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
                           static_cast<std::uint8_t>(v));
}

constexpr Color32 kTape = rgb(0xD87B49);
constexpr Color32 kHighlight = rgb(0xFFEDC9);
constexpr Color32 kInk = rgb(0x0C1B24);
constexpr Color32 kRim = rgb(0x79CBB4);
constexpr Color32 kFlange = rgb(0x205253);
constexpr Color32 kPack = rgb(0x783F2F);
constexpr Color32 kPackRing = rgb(0x442B2A);
constexpr Color32 kPackRingLight = rgb(0xAA5A39);
constexpr Color32 kPackEdge = rgb(0xEE7747);
constexpr std::uint32_t kPaperWidth = 192;
constexpr std::uint32_t kPaperHeight = 120;
constexpr float kPi = std::numbers::pi_v<float>;

void disc(const ui::Painter& p, Vec2 c, float r, Color32 fill) {
  p.circle(c, r, fill, ui::Stroke{0.0f, Color32::transparent()});
}
void ring(const ui::Painter& p, Vec2 c, float r, float width, Color32 colour) {
  p.circle(c, r, Color32::transparent(), ui::Stroke{width, colour});
}
// With y growing downwards, a larger angle turns clockwise on screen; a negative r gives the
// opposite side of c.
Vec2 polar(Vec2 c, float r, float angle) {
  return {c.x + r * std::cos(angle), c.y + r * std::sin(angle)};
}

void paint_roller(const ui::Painter& p, Vec2 c, float r, float angle) {
  disc(p, c, r, kInk);
  disc(p, c, 0.8f * r, kRim);
  disc(p, c, 0.58f * r, kInk);
  disc(p, c, 0.27f * r, kHighlight);
  p.line_segment(polar(c, 0.49f * r, angle), polar(c, 0.84f * r, angle),
                 ui::Stroke{0.25f * r, kInk});
}

void paint_body(const ui::Painter& p, ui::Rect rect, const TapePalette& pal, float cx, float cy,
                float d, float r) {
  const float w = rect.width();
  for (const float s : {-1.0f, 1.0f}) {
    const float x = cx + s * d;
    const float edge = x + s * w / 2.0f;
    const float hy = 1.8f * r * s;
    p.polygon({{edge, cy - hy},
               {x - 0.18f * r * s, cy - hy},
               {x - 0.75f * r * s, cy + hy},
               {edge, cy + hy}},
              pal[0], ui::Stroke{0.0f, Color32::transparent()});
    // Covers the outer part of the polygon before it, leaving a slanted band of pal[0] that is
    // 1.06 r wide at both ends: 0.88 + 0.18 and 0.31 + 0.75.
    p.polygon({{edge, cy - hy},
               {x + 0.88f * r * s, cy - hy},
               {x + 0.31f * r * s, cy + hy},
               {edge, cy + hy}},
              pal[1], ui::Stroke{0.0f, Color32::transparent()});
    for (int j = 0; j < 12; ++j) {
      const float rho = (1.02f + 0.052f * static_cast<float>(j)) * r;
      std::vector<Vec2> arc;
      arc.reserve(37);
      for (int i = 0; i <= 36; ++i) {
        const float phi = static_cast<float>(i - 18) * 0.085f;
        arc.push_back({x + s * rho * std::cos(phi), cy + s * rho * std::sin(phi)});
      }
      p.polyline(std::move(arc), ui::Stroke{1.0f, pal[3]});
    }
    for (int k = -2; k <= 2; ++k) {
      const float y = cy + 0.073f * r * static_cast<float>(k);
      if (s < 0.0f) {
        p.line_segment({rect.min.x, y}, {x + 1.0f, y}, ui::Stroke{1.0f, pal[2]});
      } else {
        p.line_segment({x - 1.0f, y}, {rect.max.x, y}, ui::Stroke{1.0f, pal[2]});
      }
    }
  }
  if (auto texture = atlas_texture_for_scale(reel_paper(), p.ctx(), 1.0f)) {
    const float tw = static_cast<float>(kPaperWidth);
    const float th = static_cast<float>(kPaperHeight);
    for (float y = rect.min.y; y < rect.max.y; y += th) {
      for (float x = rect.min.x; x < rect.max.x; x += tw) {
        // Tiles at the right and bottom are cropped, and their uv shrinks by the same ratio to
        // keep the grain's scale. A 500 wide deck ends with a 116 wide tile, where u stops at
        // 0.604.
        const float x1 = std::min(x + tw, rect.max.x);
        const float y1 = std::min(y + th, rect.max.y);
        paint_texture_quad(p, *texture, rect_corners({{x, y}, {x1, y1}}),
                           {{0.0f, 0.0f}, {(x1 - x) / tw, (y1 - y) / th}});
      }
    }
  }
}

}  // namespace

// The painters pick colours by index, so the order is fixed: 0 and 1 body bands, 2 straight lines,
// 3 arcs, 4 background, 5 head plate, 6 head strip, 7 reel shadow. Both themes must fill the same
// slots.
TapePalette tape_palette(bool dark) {
  if (dark)
    return {rgb(0x15353B), rgb(0x185053),
            rgb(0x327772), Color32::from_rgba_unmultiplied(0x76, 0xCD, 0xBB, 39),
            rgb(0x101E23), rgb(0x529D91),
            rgb(0xFF9965), rgb(0x081319)};
  return {rgb(0x80BDAC), rgb(0x155359),
          rgb(0x6BA89A), Color32::from_rgba_unmultiplied(0xFF, 0xF9, 0xDB, 56),
          rgb(0xFBF4DF), rgb(0x29746D),
          rgb(0xB9452A), rgb(0x748F84)};
}

ReelImage product_reel_image() {
  return [](ui::Context& ctx, float diameter) -> std::optional<AtlasImage> {
    // Written as a negated comparison so NaN is refused too; zero and infinity must not reach the
    // division below. A diameter of 160 gives a factor of 4.
    if (!(diameter > 0.0f) || !std::isfinite(diameter)) return std::nullopt;
    return tamblin_reel_atlas().icon_image(ctx, 0, 0.0f, 640.0f / diameter);
  };
}

ui::ColorImage make_reel_paper() {
  ui::ColorImage image(kPaperWidth, kPaperHeight);
  // A fixed non-zero start makes the grain identical on each run; from zero these shifts and xors
  // would yield zero for ever.
  std::uint32_t x = 0x8F87A513u;
  auto next_byte = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return static_cast<int>(x >> 24);
  };
  for (std::uint32_t row = 0; row < kPaperHeight; ++row) {
    int b = 0;
    for (std::uint32_t col = 0; col < kPaperWidth; ++col) {
      // Three quarters of the last value carries over, so neighbours along a row are alike, while
      // b restarts at 0 for each row. Values stay within -128 to 127.
      b = (next_byte() + 3 * b - 128) / 4;
      const int s = b + next_byte() - 128;
      const int v = s / 16;
      // Positive noise becomes faint white and negative noise faint black. For s = 100 the pixel
      // is (6, 6, 6, 6), for s = -100 it is black at alpha 6, and from -15 to 15 it is fully
      // transparent.
      const auto u = static_cast<std::uint8_t>(s >= 16 ? v : 0);
      image.pixels[row * kPaperWidth + col] =
          s >= 16 ? Color32::from_rgba_premultiplied(u, u, u, u)
                  : Color32::from_rgba_premultiplied(0, 0, 0,
                                                     static_cast<std::uint8_t>(v < 0 ? -v : 0));
    }
  }
  return image;
}

const Print& reel_paper() {
  static const Print paper("reel paper", 1, make_reel_paper());
  return paper;
}

TapeDeck& TapeDeck::with_frame_interval(std::chrono::duration<double> interval) {
  // Intervals of 16 ms or less, and NaN, become 16 ms, which limits how soon reel_motion asks for
  // the next repaint.
  frame_interval_ = interval.count() > 0.016 ? interval : std::chrono::duration<double>(0.016);
  return *this;
}

namespace {

// The deck's geometry this frame: reel radius r and spacing d about (cx, cy), the
// tape's line and the transport's travel.
struct DeckGeometry {
  float cx = 0.0f, cy = 0.0f;
  float r = 0.0f;   // reel radius
  float d = 0.0f;   // reel centre to deck centre
  float a = 0.0f;   // the tape line's half length
  float gr = 0.0f;  // guide roller radius
  float yt = 0.0f;  // the tape line's height
  float w = 0.0f;   // tape width
  double pos = 0.0;
  float travel = 0.0f;
};

// The tape line across the deck, with its moving highlight.
void paint_tape_line(const ui::Painter& p, const DeckGeometry& g) {
  p.line_segment({g.cx - g.a, g.yt}, {g.cx + g.a, g.yt}, ui::Stroke{g.w, kTape});
  // The line is 2a long, so this counts passes of the highlight, and its fraction is the place in
  // the current pass. A raw value of 1.75 gives f = 0.75 and u = 0.5a.
  const float raw = g.r * g.travel / (2.0f * g.a) + 0.135f;
  const float f = raw - std::floor(raw);
  const float u = (2.0f * f - 1.0f) * g.a;
  p.line_segment({g.cx + std::clamp(u - 0.065f * g.r, -g.a, g.a), g.yt},
                 {g.cx + std::clamp(u + 0.065f * g.r, -g.a, g.a), g.yt},
                 ui::Stroke{g.w, kHighlight});
}

// The tape from the reel's pack to its guide roller, wrapped round it.
void paint_tape_to_guide(const ui::Painter& p, const DeckGeometry& g, float s, Vec2 centre,
                         Vec2 guide, float pack_radius, float guide_angle) {
  const float dist = std::hypot(guide.x - centre.x, guide.y - centre.y);
  // Both touching points of the outer tangent lie at the same angle phi from their centres. A
  // right-hand pack of 0.7 r gives 0.727 - 1.179 = -0.452 radians, so the tape leaves the outer
  // side slightly above the centre.
  const float phi =
      std::atan2(guide.y - g.cy, guide.x - centre.x) -
      s * (kPi / 2.0f - std::asin(std::clamp((pack_radius - g.gr) / dist, -1.0f, 1.0f)));
  p.line_segment(polar(centre, pack_radius, phi), polar(guide, g.gr, phi), ui::Stroke{g.w, kTape});
  // Undoes the mirroring, so that both sides sweep from beta to a quarter turn, the guide's lowest
  // point, where the wrap meets the tape line.
  const float beta = std::atan2(std::sin(phi), s * std::cos(phi));
  std::vector<Vec2> wrap;
  wrap.reserve(17);
  for (int i = 0; i <= 16; ++i) {
    const float bi = beta + static_cast<float>(i) * (kPi / 2.0f - beta) / 16.0f;
    wrap.push_back({guide.x + s * g.gr * std::cos(bi), guide.y + g.gr * std::sin(bi)});
  }
  p.polyline(std::move(wrap), ui::Stroke{g.w, kTape});
  paint_roller(p, guide, g.gr, guide_angle);
}

// One reel (s = -1 left, 1 right): shadow, flange, the wound pack with its rings,
// the turning face and the hub.
void paint_reel(const ui::Painter& p, const TapePalette& pal, const DeckGeometry& g, float s,
                const AtlasImage& face, float guide_angle) {
  const float r = g.r;
  const Vec2 centre{g.cx + s * g.d, g.cy};
  const Vec2 guide{g.cx + s * g.a, g.cy + 1.04f * r};
  // The left reel supplies and the right one takes up. At position 0 the fills are 0.772 and
  // 0.228, giving pack radii of about 0.827 and 0.541.
  const ReelPack pack = reel_pack(410.0 + 0.54 * g.pos, 1800.0, s < 0.0f);
  const float big_p = pack.radius * r;
  const float reel_angle = pack.angle + 0.8f * s;
  disc(p, {centre.x + 0.036f * r, g.cy + 0.055f * r}, 0.99f * r, pal[7]);
  paint_tape_to_guide(p, g, s, centre, guide, big_p, guide_angle);

  disc(p, centre, 0.947f * r, kInk);
  disc(p, centre, 0.831f * r, kFlange);
  for (int i = 0; i <= 8; ++i) {
    const float rho = 0.81f - 0.034f * static_cast<float>(i);
    if (rho > pack.radius) ring(p, centre, rho * r, 0.9f, kInk);
  }
  disc(p, centre, big_p, kPack);
  for (int j = 1; j < 16 && pack.radius - 0.032f * static_cast<float>(j) >= 0.33f; ++j)
    ring(p, centre, (pack.radius - 0.032f * static_cast<float>(j)) * r, std::min(0.011f * r, 1.4f),
         j % 4 == 3 ? kPackRingLight : kPackRing);
  ring(p, centre, big_p, std::max(0.02f * r, 1.0f), kPackEdge);

  std::array<Vec2, 4> corners{};
  const std::array<Vec2, 4> unit{Vec2{-1, -1}, Vec2{1, -1}, Vec2{1, 1}, Vec2{-1, 1}};
  const float ca = std::cos(reel_angle);
  const float sa = std::sin(reel_angle);
  for (std::size_t i = 0; i < 4; ++i)
    corners[i] = {centre.x + r * (unit[i].x * ca - unit[i].y * sa),
                  centre.y + r * (unit[i].x * sa + unit[i].y * ca)};
  paint_texture_quad(p, face.texture, corners, face.uv);

  const float hub = 0.087f * r;
  disc(p, centre, hub, kRim);
  p.line_segment(polar(centre, -0.6f * hub, reel_angle), polar(centre, 0.6f * hub, reel_angle),
                 ui::Stroke{0.44f * hub, kInk});
}

// The head block between the reels, lit by the caption's opacity, with the pinch
// rollers and posts.
void paint_head_block(const ui::Painter& p, const TapePalette& pal, const DeckGeometry& g,
                      float opacity, float pinch_angle) {
  const float r = g.r, cx = g.cx;
  const float yh = g.yt - 0.022f * r;
  auto block = [&](float bw, float bh, Color32 colour, float radius) {
    p.rect_filled({{cx - bw / 2.0f, yh - bh / 2.0f}, {cx + bw / 2.0f, yh + bh / 2.0f}},
                  ui::CornerRadius::same(radius), colour);
  };
  block(1.02f * r, 0.18f * r, kInk, 1.0f);
  block(1.02f * r - 0.044f * r, 0.18f * r - 0.044f * r, pal[5], 1.0f);
  block(0.67f * r, 0.16f * r, kInk, 0.0f);
  block(0.5f * r, 0.046f * r, mix_colors(pal[6], kHighlight, 0.53f * opacity), 0.0f);
  for (const float k : {-1.0f, 1.0f}) {
    paint_roller(p, {cx + 0.68f * r * k, yh - 0.038f * r}, 0.06f * r, pinch_angle + 0.6f * k);
    p.line_segment({cx + 0.449f * r * k, yh - 0.09f * r}, {cx + 0.449f * r * k, yh},
                   ui::Stroke{0.023f * r, kRim});
  }
}

}  // namespace

DeckLayout TapeDeck::show(const ui::Painter& outer, ui::Id id, const Theme& theme, ui::Rect rect,
                          float caption_width, bool caption_wanted) const {
  // Returned whenever the deck isn't fully painted: the caption gets the whole rectangle with no
  // fade.
  DeckLayout result{rect, active_ && caption_wanted ? 1.0f : 0.0f};
  if (!rect.is_positive() || !rect.is_finite() || !std::isfinite(caption_width) ||
      !rect.intersects(outer.clip_rect()))
    return result;
  const ui::Painter p = outer.with_clip_rect(rect.intersect(outer.clip_rect()));
  const TapePalette pal = tape_palette(theme.dark);
  p.rect_filled(rect, ui::CornerRadius::same(0.0f), pal[4]);

  const float half = rect.width() / 2.0f;
  // Half the width kept free for the caption: at least 120, plus 18 on each side.
  const float c = std::max(caption_width, 120.0f) / 2.0f + 18.0f;
  // The tightest limit wins. For a 900 by 300 deck and a 200 wide caption, the candidates are
  // 126.8, 116.1, 98.1 and 224, so r is 98.1.
  const float r =
      std::min({(half - c - 10.0f) / 2.54f, 0.387f * rect.height(), 0.218f * half, 224.0f});
  // Also catches NaN; a deck too small for reels keeps just its background.
  if (!(r >= 30.0f)) return result;
  const std::optional<AtlasImage> face =
      reel_image_ ? reel_image_(p.ctx(), 2.0f * r) : std::nullopt;
  if (!face) return result;

  // Comes after the early returns, so a deck that isn't painted neither advances its position nor
  // asks for repaints here.
  const ReelMotionFrame motion =
      reel_motion(p.ctx(), id, active_, theme.reduced_motion, caption_wanted, frame_interval_);
  DeckGeometry g;
  g.r = r;
  g.pos = motion.position;
  // The radius limit above guarantees that c + r fits below the first bound, so the reels never
  // enter the caption's space. In the example, d is 229.5.
  g.d = std::min(half - 8.0f - 1.5f * r, std::max(c + r, 0.51f * half));
  g.cx = rect.center().x;
  g.cy = rect.center().y - 0.11f * r;
  paint_body(p, rect, pal, g.cx, g.cy, g.d, r);

  // Uses the same 0.54 and 0.7 as the reel angle, so tape and pack edge move at one speed.
  g.travel = static_cast<float>(g.pos * 0.54 / 0.7);
  // Travel is in reel radii, so dividing by a roller's radius gives radians; 0.102 and 0.06 must
  // match the radii the rollers are drawn with.
  const float guide_angle = g.travel / 0.102f;
  const float pinch_angle = g.travel / 0.06f;
  g.w = std::clamp(0.026f * r, 1.4f, 4.0f);
  g.a = g.d + 1.17f * r;
  g.gr = 0.102f * r;
  g.yt = g.cy + 1.142f * r;
  paint_tape_line(p, g);
  for (const float s : {-1.0f, 1.0f}) paint_reel(p, pal, g, s, *face, guide_angle);
  paint_head_block(p, pal, g, motion.caption_opacity, pinch_angle);

  const float hw = g.d - r - 10.0f;
  result.caption_rect = {{g.cx - hw, g.cy - 0.9f * r}, {g.cx + hw, g.cy + 0.9f * r}};
  result.caption_opacity = motion.caption_opacity;
  return result;
}

}  // namespace ostrel::studio
