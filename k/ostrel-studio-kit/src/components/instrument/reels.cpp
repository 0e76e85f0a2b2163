/*
 * Paints a tape machine: two reels with tape running down to rollers, a head block between them
 * and two rows of level lamps on it. paint_tape_reels checks the rectangle, derives one scale s
 * and passes it on, so every part grows together. For each side it asks reel_pack for the pack's
 * radius and angle at the current position and gives them to paint_reel. Nothing is stored between
 * calls, and the order of painting decides what covers what.
 */
#include "ostrel/studio/instrument/reels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

#include "ostrel/primitives/color.h"
#include "ostrel/studio/analysis/panel.h"
#include "ostrel/studio/colour.h"
#include "ostrel/studio/instrument/caps.h"
#include "ostrel/studio/tape/motion.h"
#include "ui/frame_output.h"
#include "ui/shapes.h"
#include "ui/style.h"

namespace ostrel::studio {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

void disc(const ui::Painter& p, ui::Vec2 c, float r, ui::Color32 fill) {
  p.circle(c, r, fill, ui::Stroke{});
}
void ring(const ui::Painter& p, ui::Vec2 c, float r, float width, ui::Color32 colour) {
  p.circle(c, r, ui::Color32::transparent(), ui::Stroke{width, colour});
}
ui::Color32 black_at(std::uint8_t a) {
  return ui::Color32::from_rgba_premultiplied(0, 0, 0, a);
}

// The metal's brightness around the ring: a broad light and two glints.
float metal_shade(float theta) {
  // The sine term is brightest at the top, since y grows downwards. Even powers make each glint
  // appear on both opposite sides of the ring, and the higher power gives the narrower glint.
  return std::clamp(0.24f - 0.16f * std::sin(theta) + 0.32f * std::pow(std::cos(theta - 0.73f), 8.0f) +
                        0.53f * std::pow(std::cos(theta + 0.63f), 10.0f),
                    0.0f, 1.0f);
}
ui::Color32 metal(float theta) {
  return mix(rgb_hex(0x9DA4AB), rgb_hex(0xFFFBED), metal_shade(theta));
}

// Builds the ring as one mesh of 84 segments. Each angle adds four vertices from inner to outer
// edge, forming three bands: a dark inner bevel, flat metal and a darker outer bevel.
void metal_ring(const ui::Painter& p, ui::Vec2 c, float s) {
  auto mesh = std::make_shared<ui::Mesh>();
  mesh->vertices.reserve(85 * 4);
  mesh->indices.reserve(84 * 18);
  // Column 84 repeats the angle of column 0, so the ring closes without wrapping any index.
  for (std::uint32_t j = 0; j <= 84; ++j) {
    const float theta = 2.0f * kPi * static_cast<float>(j) / 84.0f;
    const ui::Vec2 d{std::cos(theta), std::sin(theta)};
    const ui::Color32 m = metal(theta);
    mesh->vertices.push_back({c + d * (0.79f * s), {}, rgb_hex(0x323338)});
    mesh->vertices.push_back({c + d * (0.82f * s), {}, m});
    mesh->vertices.push_back({c + d * (0.97f * s), {}, m});
    mesh->vertices.push_back({c + d * s, {}, rgb_hex(0x606870)});
    // The first column has no predecessor to join to.
    if (j == 0) continue;
    const std::uint32_t prev = 4 * (j - 1), cur = 4 * j;
    for (std::uint32_t k = 0; k < 3; ++k)
      for (std::uint32_t i : {prev + k, prev + k + 1, cur + k, prev + k + 1, cur + k, cur + k + 1})
        mesh->indices.push_back(i);
  }
  p.add(ui::MeshShape{std::move(mesh)});
}

void paint_reel(const ui::Painter& p, float side, ui::Vec2 c, ui::Vec2 roller, float s,
                const ReelPack& pack, ui::Color32 accent) {
  // The opposite offsets keep the two reels from showing their spokes at the same angle.
  const float phi = pack.angle + 0.61f * side;
  const float e = pack.radius * s;
  const float tape_r = 0.13f * s;
  // Tape from the pack to its roller, leaving both tangentially.
  const float dist = std::hypot(roller.x - c.x, roller.y - c.y);
  // For an outer tangent, the sine of the tilt is the difference of the radii over the distance
  // between centres. The clamp keeps asin within its domain.
  const float q = std::clamp((e - tape_r) / dist, -1.0f, 1.0f);
  // The same direction serves both circles because their radii to a common outer tangent are
  // parallel. Multiplying by side selects the tangent on the outer side of each reel. On the
  // right, a pack radius of 0.8 gives q = 0.46 and f = 0.64 radians, pointing right and down.
  const float f = std::atan2(roller.y - c.y, roller.x - c.x) - side * (kPi / 2.0f - std::asin(q));
  const ui::Vec2 dir{std::cos(f), std::sin(f)};
  p.line_segment(c + dir * e, roller + dir * tape_r, ui::Stroke{2.0f, rgb_hex(0x201011)});
  p.line_segment(c + dir * e, roller + dir * tape_r, ui::Stroke{0.9f, rgb_hex(0x9E5C35)});

  disc(p, {roller.x, roller.y + 0.04f * s}, 0.16f * s, black_at(127));
  disc(p, roller, 0.14f * s, rgb_hex(0x12161C));
  paint_knob_cap(p, roller.x, roller.y, 0.106f * s, 9, 0.0f, 0.0f, ui::Color32::white());
  disc(p, roller, 0.04f * s, rgb_hex(0x24252B));

  // The shadows shrink and darken in painting order, so the edge of the drop stays soft.
  for (auto [dy, k, a] : {std::tuple{0.11f, 1.06f, 28}, {0.085f, 1.025f, 70}, {0.06f, 1.0f, 152}})
    disc(p, {c.x, c.y + dy * s}, k * s, black_at(static_cast<std::uint8_t>(a)));
  disc(p, c, s, rgb_hex(0x0B1218));
  disc(p, c, e, rgb_hex(0x513023));
  for (int k = 1; k <= 10; ++k) {
    const float at = 0.32f + 0.056f * static_cast<float>(k);
    // Winding lines appear only where tape covers them: a pack radius of 0.7 shows the six from
    // 0.376 to 0.656.
    if (pack.radius > at) ring(p, c, at * s, 0.72f, rgb_hex(0x311F19));
  }
  metal_ring(p, c, s);

  for (int k = 0; k < 3; ++k) {
    // u points along the spoke and n across it, both scaled by s, so the shape below is written in
    // fractions of the reel's radius.
    const float a = phi + 2.0f * kPi * static_cast<float>(k) / 3.0f;
    const ui::Vec2 u = ui::Vec2{std::cos(a), std::sin(a)} * s;
    const ui::Vec2 n = ui::Vec2{-std::sin(a), std::cos(a)} * s;
    p.polygon({c + u * 0.21f + n * 0.29f, c + u * 0.81f + n * 0.215f, c + u * 0.925f,
               c + u * 0.81f - n * 0.215f, c + u * 0.21f - n * 0.29f},
              metal(a), ui::Stroke{});
    p.line_segment(c + u * 0.42f + n * 0.235f, c + u * 0.74f + n * 0.18f, ui::Stroke{0.75f, rgb_hex(0xF6F5F0)});
    disc(p, c + u * 0.6f, 0.062f * s, rgb_hex(0x252328));
    disc(p, c + u * 0.6f, 0.034f * s, rgb_hex(0x7D7776));
    // A single accented spoke makes the rotation visible, as the three are otherwise alike.
    if (k == 0) p.line_segment(c + u * 0.76f, c + u * 0.97f, ui::Stroke{0.088f * s, accent});
  }

  ring(p, c, 0.99f * s, 0.9f, rgb_hex(0xE8E7E3));
  paint_knob_cap(p, c.x, c.y, 0.46f * s, 4, 0.0f, 0.0f, ui::Color32::white());
  disc(p, c, 0.315f * s, rgb_hex(0x35383A));
  disc(p, c, 0.277f * s, rgb_hex(0x0B1215));
  for (int l = 0; l < 3; ++l) {
    const float a = phi + 2.0f * kPi * static_cast<float>(l) / 3.0f;
    disc(p, c + ui::Vec2{std::cos(a), std::sin(a)} * (0.207f * s), 0.047f * s, rgb_hex(0xD7D1C2));
  }
  paint_knob_cap(p, c.x, c.y, 0.139f * s, 9, 0.0f, 0.0f, ui::Color32::white());
}

void lamps(const ui::Painter& p, ui::Rect head, float s, ui::Color32 accent, float upper, float lower) {
  // The factors 1.26 and 0.46 are the head's width and height in units of s, as set in
  // paint_tape_reels, and must follow any change there.
  const float pw = 0.76f * 1.26f * s, ph = 0.43f * 0.46f * s;
  const ui::Vec2 hc = head.center();
  const ui::Rect panel{{hc.x - pw / 2.0f, hc.y - ph / 2.0f}, {hc.x + pw / 2.0f, hc.y + ph / 2.0f}};
  p.rect_filled(panel.expand(1.0f), ui::CornerRadius{}, rgb_hex(0x080D12));
  // Roughly one lamp for every 3 units: s = 30 gives a width of 28.7 and 9 lamps, while s = 60
  // reaches the limit of 16.
  const int n = std::clamp(static_cast<int>(std::floor(pw / 3.0f)), 4, 16);
  const float cell = pw / static_cast<float>(n);
  const float h = std::clamp(0.36f * ph, 1.0f, 2.5f);
  const std::array<float, 2> levels = {upper, lower};
  for (int row = 0; row < 2; ++row) {
    const float y = hc.y + (row == 0 ? -1.0f : 1.0f) * (h + 1.0f) / 2.0f;
    for (int i = 0; i < n; ++i) {
      // Each lamp is compared with its lower bound, so a level of 0 lights none and 0.5 lights 8
      // of 16.
      const float frac = static_cast<float>(i) / static_cast<float>(n);
      const float x = panel.min.x + (static_cast<float>(i) + 0.5f) * cell;
      const float lw = cell - 0.85f;
      const ui::Rect lamp{{x - lw / 2.0f, y - h / 2.0f}, {x + lw / 2.0f, y + h / 2.0f}};
      if (levels[row] > frac) {  // false for NaN
        p.rect_filled(lamp.expand(0.76f * h), ui::CornerRadius{}, scale_color(accent, 0.095f));
        p.rect_filled(lamp, ui::CornerRadius{}, mix(accent, rgb_hex(0xFFF1BD), 0.68f * (1.0f - frac)));
      } else {
        p.rect_filled(lamp, ui::CornerRadius{}, rgb_hex(0x32261D));
      }
    }
  }
}

}  // namespace

void paint_tape_reels(const TapeReelState& state, const ui::Painter& painter, ui::Rect rect,
                      ui::Color32 accent, float upper_level, float lower_level) {
  // The drawing needs 2.18 by 1.43 units of fit, and the tighter side decides: 218 by 143 gives
  // fit = 100 and a reel radius s of 50.
  const float fit = std::min(rect.width() / 2.18f, rect.height() / 1.43f);
  if (!rect.is_finite() || !std::isfinite(fit) || fit < 22.0f) return;
  const ui::Painter p = painter.with_clip_rect(rect);
  const float s = 0.5f * fit;
  const ui::Vec2 m = rect.center();
  // The reels sit above the middle to leave room for the rollers and head below.
  const float axis = m.y - 0.35f * s;
  const float y = axis + 1.43f * s;
  const ui::Rect head{{m.x - 0.63f * s, axis + 1.15f * s}, {m.x + 0.63f * s, axis + 1.61f * s}};

  p.rect_filled(head.translate({0.0f, 2.0f}).expand(1.0f), ui::CornerRadius::same(1.0f), rgb_hex(0x090F13));
  // The tape between the rollers is drawn before the reels and the head, which then cover parts of
  // it.
  p.line_segment({m.x - 0.82f * s, y + 0.129f * s}, {m.x + 0.82f * s, y + 0.129f * s},
                 ui::Stroke{1.5f, rgb_hex(0x281817)});
  // With nothing loaded, reel_pack receives no duration rather than a meaningless one.
  const std::optional<double> duration =
      state.loaded ? std::optional<double>(state.duration_s) : std::nullopt;
  for (float side : {-1.0f, 1.0f}) {
    const ReelPack pack = reel_pack(state.position_s, duration, side < 0.0f);
    paint_reel(p, side, {m.x + side * 1.05f * s, axis}, {m.x + side * 0.82f * s, y}, s, pack, accent);
  }
  const GradientStop face[] = {{0.0f, rgb_hex(0xE8ECE8)}, {0.1f, rgb_hex(0xADB1B5)},
                               {0.15f, rgb_hex(0x222933)}, {0.8f, rgb_hex(0x0D151E)},
                               {0.86f, rgb_hex(0x949698)}, {1.0f, rgb_hex(0x515458)}};
  paint_gradient_rect(p, head, false, face);
  // Lamps are left out when the head is 22 units wide or less.
  if (1.26f * s > 22.0f) lamps(p, head, s, accent, upper_level, lower_level);
}

}  // namespace ostrel::studio
