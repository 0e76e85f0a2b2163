/*
 * Picks a font that can draw a given text, then lays the text out so that it fits its space.
 * paint_nameplate runs the whole path: it takes a base size from the family, font_for_text swaps
 * in a fallback family for text outside the Latin set, and fit_text_in_rect shrinks or wraps the
 * result and paints it centred. layout_fitted_label is a separate route that returns a label of
 * one or two rows, possibly elided, and paints nothing.
 */
#include "ostrel/studio/analysis/fitted_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "base/utf8.h"
#include "ui/fonts.h"

namespace ostrel::studio {
namespace {

constexpr float kNoWrap = std::numeric_limits<float>::infinity();

// Calls f(code point, its bytes) for each character; malformed bytes come as U+FFFD
// with the bytes of their maximal subpart.
template <class F>
void for_each_char(std::string_view text, F&& f) {
  // f returns false to stop the walk early. The loop ends only as long as each decoded step has a
  // nonzero length.
  for (std::size_t i = 0; i < text.size();) {
    const base::Utf8Step step = base::decode_utf8_step(text, i);
    if (!f(step.valid ? step.code_point : base::kReplacementCharacter, text.substr(i, step.length),
           step.valid))
      return;
    i += step.length;
  }
}

std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  for_each_char(text, [&](char32_t, std::string_view, bool) { return ++n, true; });
  return n;
}

// Stops at the first character outside the set, so the flag holds the last verdict. Empty text
// counts as Latin; a malformed byte does not, because it arrives as U+FFFD.
bool is_latin(std::string_view text) {
  bool latin = true;
  for_each_char(text, [&](char32_t c, std::string_view, bool) {
    latin = c < 0x250 || c == 0x2011 || c == 0x2013 || c == 0x2019;
    return latin;
  });
  return latin;
}

bool any_char(std::string_view text, bool (*pred)(char32_t)) {
  bool found = false;
  for_each_char(text, [&](char32_t c, std::string_view, bool) {
    found = pred(c);
    return !found;
  });
  return found;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// The heading font stands in for "ui" and for families the fonts lack.
constexpr std::string_view kUi = "ui";

struct Choice {
  std::string_view family;
  float size;
};

// A matching glyph list replaces the caller's size with a fixed one; only the kUi fallback passes
// the size on, and font_for_text caps it later.
Choice block_test(std::string_view text, float size, bool compact) {
  if (text_uses_only(text, kBlockGlyphs)) return {"block", compact ? 14.0f : 19.0f};
  return {kUi, size};
}
Choice engraved_test(std::string_view text, float size, bool compact) {
  if (text_uses_only(text, kEngravedGlyphs)) return {"engraved", compact ? 15.0f : 21.0f};
  return block_test(text, size, compact);
}

// The order of the tests is the fallback order. Latin text keeps its family, so the glyph lists
// matter only for other text. For "script" the chain is brush, engraved, block, then kUi; each
// step is taken only if its list covers the whole text, so one label never mixes fallback
// families.
Choice choose(std::string_view family, std::string_view text, float size, bool compact) {
  if (is_latin(text)) return {family == "mono" ? std::string_view(ui::kMonospaceFamily) : family, size};
  if (family == "script") {
    // Greek and Cyrillic lie below U+0530: Lobster draws them.
    if (!any_char(text, [](char32_t c) { return c >= 0x530; })) return {family, size};
    if (text_uses_only(text, kBrushGlyphs)) return {"brush", compact ? 17.5f : 27.0f};
    return engraved_test(text, size, compact);
  }
  if (family == "barlow") {
    if (text_uses_only(text, kStampGlyphs)) return {"stamp", compact ? 17.0f : 26.0f};
    return block_test(text, size, compact);
  }
  if (family == "serif") return engraved_test(text, size, compact);
  return block_test(text, size, compact);
}

LaidOutText two_rows(ui::Context& ctx, std::string_view text, const ui::FontId& font,
                     float max_width) {
  ui::LayoutJob job;
  job.text = std::string(text);
  job.font = font;
  job.wrap_width = max_width;
  job.max_rows = 2;
  job.overflow = "\u2026";
  return ctx.layout_job(job).galley;
}

}  // namespace

// The glyph list is one flat UTF-8 string. ASCII is looked up as a byte, anything else as a byte
// sequence; a valid UTF-8 sequence cannot match across two neighbouring characters. Malformed
// input fails, and empty text passes.
bool text_uses_only(std::string_view text, std::string_view glyph_list) {
  bool all = true;
  for_each_char(text, [&](char32_t c, std::string_view bytes, bool valid) {
    if (!valid) all = false;
    else if (c < 0x80) all = glyph_list.find(bytes[0]) != std::string_view::npos;
    else all = glyph_list.find(bytes) != std::string_view::npos;
    return all;
  });
  return all;
}

// The cap applies only to the heading font: a "barlow" request at 26.5 that ends in kUi is drawn
// at 18, or at most 14 when compact.
ui::FontId font_for_text(const ui::Ui& ui, std::string_view family, std::string_view text,
                         float size, bool compact) {
  const Choice c = choose(family, text, size, compact);
  if (c.family == kUi || !ui.ctx().has_font_family(c.family))
    return heading_font(ui, std::min(c.size, compact ? 14.0f : 18.0f));
  return ui::FontId{c.size, std::string(c.family)};
}

void fit_text_in_rect(const ui::Painter& painter, ui::Rect box, std::string_view text,
                      const ui::FontId& font, ui::Color32 colour) {
  const float bw = box.width();
  const float bh = box.height();
  // The negated comparisons also turn away NaN sizes, which a plain "less than" test would let
  // through.
  if (!(bw >= 2.0f) || !(bh >= 3.0f) || text.empty()) return;
  ui::Context& ctx = painter.ctx();
  ui::GalleyPtr g = ctx.layout_text(text, font, colour, kNoWrap);
  const float scale = std::min(bw / g->size.x, bh / g->size.y);
  if (scale < 1.0f) {
    // Rounds down to half steps with a floor of 6: size 21 at scale 0.7 gives 14.7, then 14.5. At
    // the floor the text may still be larger than the box, and the clip below cuts it.
    const float s = std::max(std::floor(2.0f * scale * font.size), 12.0f) / 2.0f;
    bool wrapped = false;
    // Wrapping is tried only when one line would become small, the box is tall enough and there
    // are at least 7 characters. A box 24 high gives 24 / 2.42, about 9.9. The wrapped galley is
    // kept only if it fits both ways; otherwise the single shrunk line is used.
    if (bh >= 21.0f && s < 9.5f && char_count(text) >= 7) {
      ui::FontId small = font;
      small.size = std::clamp(bh / 2.42f, 8.0f, 10.5f);
      ui::GalleyPtr w = ctx.layout_text(text, small, colour, bw);
      if (w->size.y <= bh && w->size.x <= bw + 0.5f) {
        g = std::move(w);
        wrapped = true;
      }
    }
    if (!wrapped) {
      ui::FontId shrunk = font;
      shrunk.size = s;
      g = ctx.layout_text(text, shrunk, colour, kNoWrap);
    }
  }
  const ui::Painter clipped = painter.with_clip_rect(box.expand(0.75f));
  const ui::Vec2 c = box.center();
  clipped.galley({c.x - g->size.x / 2.0f, c.y - g->size.y / 2.0f}, g, colour);
}

LaidOutText layout_fitted_label(ui::Context& fonts, std::string_view text, const ui::FontId& font,
                                float max_width, bool allow_wrap) {
  LaidOutText line = layout_single_line(fonts, text, font);
  if (line->size.x <= max_width + 0.25f) return line;
  if (!allow_wrap) return layout_elided(fonts, text, font, max_width).text;
  // Ideographs, kana and Hangul syllables skip the longest-word search below, since such text can
  // break between characters and has few spaces to split on.
  if (any_char(text, [](char32_t c) {
        return (c >= 0x3000 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF);
      }))
    return two_rows(fonts, text, font, max_width);
  // The longest word (by characters; the last among equals); no white space: the text.
  std::string_view word = text;
  std::size_t word_chars = 0;
  bool spaced = false;
  std::size_t start = 0;
  auto close = [&](std::size_t end) {
    const std::string_view piece = text.substr(start, end - start);
    const std::size_t n = char_count(piece);
    // Empty pieces between adjacent spaces are ignored. In "ab  cd" both words have 2 characters,
    // and >= makes "cd" win.
    if (n > 0 && n >= word_chars) word = piece, word_chars = n;
  };
  std::size_t i = 0;
  for_each_char(text, [&](char32_t c, std::string_view bytes, bool) {
    if (is_white_space(c)) {
      spaced = true;
      close(i);
      start = i + bytes.size();
    }
    // Must follow the white-space branch, which needs i to be the offset of the space itself, not
    // the byte after it.
    i += bytes.size();
    return true;
  });
  if (spaced) close(text.size());
  else word = text;
  const float word_width = layout_single_line(fonts, word, font)->size.x;
  if (word_width <= max_width) return two_rows(fonts, text, font, max_width);
  ui::FontId shrunk = font;
  // Shrinks until the longest word fits, in half steps and not below 9. Width 60, font 14 and a
  // word 80 wide give 2 * 59 * 14 / 80 = 20.65, so size 10. The outer min keeps a font already
  // under 9 from growing.
  shrunk.size = std::min(
      font.size, std::max(9.0f, std::floor(2.0f * (max_width - 1.0f) * font.size / word_width) / 2.0f));
  // A text that is a single word gains nothing from a second row, so it is elided, as is one whose
  // longest word is too wide even at the shrunk size.
  if (word.size() != text.size() &&
      layout_single_line(fonts, word, shrunk)->size.x <= max_width + 0.25f)
    return two_rows(fonts, text, shrunk, max_width);
  return layout_elided(fonts, text, shrunk, max_width).text;
}

void paint_nameplate(ui::Ui& ui, const NameplateStyle& style, ui::Rect rect, std::string_view text,
                     bool compact) {
  const ui::Painter painter = ui.painter().with_clip_rect(rect);
  const float side = compact ? 3.0f : 6.0f;
  const ui::Rect inner{{rect.min.x + side, rect.min.y + 1.0f}, {rect.max.x - side, rect.max.y - 1.0f}};
  const std::string_view family = style.family;
  // Only a starting size: font_for_text may replace or cap it, and fit_text_in_rect may shrink it
  // further.
  float base = 21.0f;
  if (compact) base = family == "digital" ? 13.0f : 16.5f;
  else if (family == "mono" || family == "digital") base = 17.5f;
  else if (family == "script") base = 24.5f;
  else if (family == "barlow") base = 26.5f;
  const ui::FontId font = font_for_text(ui, family, text, base, compact);
  fit_text_in_rect(painter, inner, text, font, style.text_colour);
}

}  // namespace ostrel::studio
