/*
 * Lays out one octave of piano keys and paints it as a small glyph with chosen pitch classes lit.
 * The painter takes a single cached layout at the smallest size and stretches it to the target
 * rectangle, so positions are worked out once and scaled at each call.
 */
#include "ostrel/studio/glyph/octave_keys.h"

#include <algorithm>
#include <cmath>

#include "ostrel/primitives/color.h"

namespace ostrel::studio {
namespace {

constexpr ui::Color32 kInk = ui::Color32::from_rgb(0x14, 0x1A, 0x24);
constexpr ui::Color32 kWhiteDark = ui::Color32::from_rgb(0x80, 0x92, 0x9B);
constexpr ui::Color32 kWhiteLight = ui::Color32::from_rgb(0xC2, 0xCC, 0xD1);
constexpr int kWhiteKeys = 7;

constexpr bool is_black(int pc) {
  return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}

const OctaveKeyLayout& glyph_layout() {
  static const OctaveKeyLayout layout = octave_key_layout(140.0f, 96.0f);
  return layout;
}

}  // namespace

OctaveKeyLayout octave_key_layout(float width, float height) {
  OctaveKeyLayout l;
  // Too small, NaN or infinite sizes fall back to the minimum of 140 by 96.
  l.width = std::isfinite(width) && width >= 20.0f * kWhiteKeys ? width : 20.0f * kWhiteKeys;
  l.height = std::isfinite(height) && height > 96.0f ? height : 96.0f;
  l.white_width = l.width / kWhiteKeys;
  l.black_width = 0.62f * l.white_width;
  l.black_height = 0.62f * l.height;
  int whites_below = 0;
  for (int pc = 0; pc < 12; ++pc) {
    KeyShape& k = l.keys[static_cast<std::size_t>(pc)];
    k.pitch_class = static_cast<std::uint8_t>(pc);
    k.black = is_black(pc);
    // For a black key this is the boundary between its two white neighbours, on which it is
    // centred. At width 140, pitch class 1 has one white key below, so edge = 20, black width =
    // 12.4 and x = 13.8.
    const float edge = l.white_width * static_cast<float>(whites_below);
    if (k.black) {
      k.x = edge - l.black_width / 2.0f;
      k.width = l.black_width;
      k.height = l.black_height;
    } else {
      k.x = edge;
      k.width = l.white_width;
      k.height = l.height;
      ++whites_below;
    }
  }
  return l;
}

void paint_octave_keys(const ui::Painter& painter, ui::Rect rect, std::uint16_t pitch_classes,
                       ui::Color32 lit, bool dark) {
  if (!rect.is_finite() || !(rect.width() >= 42.0f) || !(rect.height() >= 17.0f)) return;
  const OctaveKeyLayout& layout = glyph_layout();
  const float sx = rect.width() / layout.width;
  const float sy = rect.height() / layout.height;
  const ui::Color32 base = dark ? kWhiteDark : kWhiteLight;
  const ui::Color32 lit_black = ensure_contrast(lit, kInk);
  const ui::Color32 marker = ensure_contrast(kInk, lit);
  const ui::CornerRadius square = ui::CornerRadius::same(0.0f);
  painter.rect_filled(rect, square, kInk);
  // White keys go first because the black ones overlap them.
  for (const bool black_pass : {false, true}) {
    for (const KeyShape& k : layout.keys) {
      if (k.black != black_pass) continue;
      // Half a unit comes off each side, so the ink background shows as a one-unit gap between
      // white keys.
      const float left = rect.min.x + k.x * sx + 0.5f;
      const ui::Rect key{{left, rect.min.y},
                         {left + k.width * sx - 1.0f, rect.min.y + k.height * sy}};
      if (k.black) {
        // Separates a black key from lit or pale neighbours. Black keys start at the top edge, so
        // the outline is cut to `rect` to keep it from sticking out above.
        const ui::Rect outline{{key.min.x - 0.85f, key.min.y - 0.8f},
                               {key.max.x + 0.85f, key.max.y + 0.8f}};
        painter.rect_filled(outline.intersect(rect), square, kInk);
      }
      // Bit n stands for pitch class n: 0x91 lights 0, 4 and 7.
      const bool on = (pitch_classes >> k.pitch_class) & 1u;
      painter.rect_filled(key, square, on ? (k.black ? lit_black : lit) : (k.black ? kInk : base));
      if (on) {
        const float inset = std::min(0.16f * key.width(), 1.0f);
        const float y = key.max.y - 2.0f;
        painter.line_segment({key.min.x + inset, y}, {key.max.x - inset, y},
                             ui::Stroke{1.0f, k.black ? kInk : marker});
      }
    }
  }
}

}  // namespace ostrel::studio
