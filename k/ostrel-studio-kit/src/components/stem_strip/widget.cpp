/*
 * Draws a mixer strip and handles its input: a header with title and readout, a vertical fader
 * with level bars, and an optional row of footer buttons. The builder calls check their arguments
 * as they are stored, so show works with bounded levels, a usable print and a minimum size. show
 * sizes the parts from the strip's height, runs the fader's input and only then paints, so the
 * picture holds the value that input left. The header has two styles, chosen by whether there is a
 * print, and paint_fader draws the rest from a FaderFace.
 */
#include "ostrel/studio/stem_strip/widget.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "../texture_quad.h"
#include "base/saturate.h"
#include "ostrel/primitives/atlas.h"
#include "ostrel/primitives/color.h"
#include "ostrel/primitives/icon.h"
#include "ostrel/primitives/text.h"
#include "ostrel/studio/level_meter/stereo.h"
#include "ostrel/theme/theme.h"
#include "ui/area.h"
#include "ui/context.h"
#include "ui/fonts.h"
#include "ui/ui.h"

namespace ostrel::studio::stem {
namespace {

using ui::Color32;

constexpr float kFooterRow = 28.0f;
constexpr float kInset = 7.0f;  // the fader's travel starts this far inside its rect

ui::FontId proportional(float size) {
  return {size, std::string(ui::kProportionalFamily)};
}
ui::FontId mono(float size) {
  return {size, std::string(ui::kMonospaceFamily)};
}

// NaN and infinities become 0, so a bad meter reading shows an empty bar instead of reaching the
// geometry.
float unit_level(float v) {
  return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}

std::string percent(float v) {
  return std::to_string(base::saturating_cast<std::int32_t>(std::round(v * 100.0f)));
}

}  // namespace

std::optional<StripPrint> channel_print(ui::Context& ctx, std::uint32_t cell, float width) {
  // The test is written as a negation so that NaN fails it as well, before 168 is divided by the
  // width. The returned aspect is fixed at 168/136, about 1.24, whatever the width.
  if (!(width > 0.0f) || !std::isfinite(width)) return std::nullopt;
  const std::optional<AtlasImage> image =
      channel_prints_atlas().icon_image(ctx, cell, 0.0f, 168.0f / width);
  if (!image) return std::nullopt;
  return StripPrint{image->texture, image->uv, 168.0f / 136.0f};
}

float strip_header_height(float height, bool compact) {
  // Below 144 the header is 40; from 180 up it is 52 unless compact; everything else gets 45. The
  // 180 limit is the same one show uses for tall, which also picks the wider padding.
  if (height < 144.0f) return 40.0f;
  return height >= 180.0f && !compact ? 52.0f : 45.0f;
}

MixerStrip& MixerStrip::with_levels(float left, float right) {
  level_ = unit_level(left);
  level_right_ = unit_level(right);
  stereo_ = true;
  return *this;
}

MixerStrip& MixerStrip::with_level(float level) {
  level_ = unit_level(level);
  return *this;
}

MixerStrip& MixerStrip::with_print(std::optional<StripPrint> print) {
  // A print with an unusable uv, or an aspect that isn't finite and positive, clears the stored
  // one, and show then falls back to the plain header. paint_print_header divides by the aspect,
  // so it needs this check.
  if (print && print->uv.is_finite() && print->uv.is_positive() && std::isfinite(print->aspect) &&
      print->aspect > 0.0f)
    print_ = print;
  else
    print_.reset();
  return *this;
}

MixerStrip& MixerStrip::min_size(float width, float height) {
  // A non-finite size leaves the earlier one in place and a finite one is raised to the floor, so
  // (30, NaN) sets the width to 46 and keeps the height.
  if (std::isfinite(width)) min_width_ = std::max(width, 46.0f);
  if (std::isfinite(height)) min_height_ = std::max(height, 108.0f);
  return *this;
}

int fader_divisions(float inner_height) {
  // The results must stay even and non-zero: paint_fader takes k % (n / 2) to find the major ticks
  // at the bottom, middle and top.
  if (inner_height < 80.0f) return 4;
  return inner_height < 138.0f ? 8 : 16;
}

void paint_fader(const FaderFace& face, const ui::Painter& painter, ui::Rect rect, float value,
                 float level, float level_right, bool stereo, const Theme& t) {
  const ui::Rect inner{{rect.min.x, rect.min.y + kInset}, {rect.max.x, rect.max.y - kInset}};
  const float h = inner.height();
  const float cx = inner.center().x;
  const float lo = face.range.min;
  const float span = face.range.max - lo;
  // Guards the divisions in y_of; a flat fader, an empty or reversed range and NaN limits all
  // leave before anything is painted.
  if (!(h > 0.0f) || !(span > 0.0f) || !std::isfinite(span)) return;
  // Maps the range onto the travel with the minimum at the bottom: for a range of 0 to 1.5 over
  // 150 units, a value of 1 sits 100 above inner.max.y.
  auto y_of = [&](float v) { return inner.max.y - (v - lo) / span * h; };

  const float tt = t.dark ? (face.interactive ? 0.38f : 0.17f) : (face.interactive ? 0.52f : 0.29f);
  const Color32 track = mix_colors(t.surface, t.text_muted, tt);
  painter.rect_filled({{cx - 1.5f, inner.min.y}, {cx + 1.5f, inner.max.y}},
                      ui::CornerRadius::same(1.0f), track);
  const Color32 fill = stereo ? t.accent_text : mix_colors(t.text_muted, face.accent, 0.51f);
  const float vy = y_of(value);
  if (face.unmuted && value > lo)
    painter.rect_filled({{cx - 1.5f, vy}, {cx + 1.5f, inner.max.y}}, ui::CornerRadius::same(1.0f),
                        fill);

  const int n = fader_divisions(h);
  const bool labels = h >= 42.0f && inner.width() > 98.0f && face.interactive;
  for (int k = 0; k <= n; ++k) {
    const float y = inner.max.y - static_cast<float>(k) / static_cast<float>(n) * h;
    const float tick_value = lo + static_cast<float>(k) / static_cast<float>(n) * span;
    const bool major = k % (n / 2) == 0;
    // The default is marked only if a tick falls on it: a range of 0 to 2 in 8 divisions steps by
    // 0.25, so a default of 1 matches tick 4. The tolerance absorbs rounding in the division.
    const bool at_default = std::fabs(tick_value - face.range.default_value) <= 0.001f;
    const Color32 colour = at_default && face.unmuted ? fill : track;
    painter.line_segment({cx - 10.0f - (major ? 7.0f : 3.0f), y}, {cx - 10.0f, y},
                         ui::Stroke{1.0f, colour});
    if (major && labels)
      painter.text({cx - 21.0f, y}, {ui::Align::max, ui::Align::center}, percent(tick_value),
                   proportional(10.5f), at_default && face.engaged ? t.text : t.text_muted);
  }

  const float hh = face.interactive ? 5.0f : 3.0f;
  const float hw = face.engaged ? 13.0f : 11.5f;
  Color32 thumb;
  if (face.engaged)
    thumb = t.accent_text;
  else if (face.unmuted)
    thumb = t.text;
  else
    thumb = mix_colors(t.surface, t.text_muted, face.interactive ? 0.68f : (t.dark ? 0.4f : 0.57f));
  const ui::Rect knob{{cx - hw, vy - hh}, {cx + hw, vy + hh}};
  // A slightly larger knob in the surface colour goes down first, leaving a 1.25 rim that sets the
  // thumb off from the track.
  painter.rect_filled(knob.expand(1.25f), ui::CornerRadius::same(3.0f), t.surface);
  painter.rect_filled(knob, ui::CornerRadius::same(2.0f), thumb);
  if (face.interactive)
    painter.line_segment({knob.min.x + 4.0f, vy}, {knob.max.x - 4.0f, vy},
                         ui::Stroke{1.0f, mix_colors(thumb, t.surface, 0.78f)});

  // The level bars stand right of the track by 19% of the width, held between 20 and 39. In a
  // stereo strip 150 wide the first starts 28.5 - 2.25 = 26.25 from the centre; the second starts
  // 5.5 further on, leaving a gap of 2.
  const float x0 = cx + std::clamp(0.19f * inner.width(), 20.0f, 39.0f) - (stereo ? 2.25f : 4.5f);
  const float bar = stereo ? 3.5f : 4.5f;
  const float bars[2] = {face.unmuted ? level : 0.0f, face.unmuted ? level_right : 0.0f};
  for (int i = 0; i < (stereo ? 2 : 1); ++i) {
    const float x = x0 + 5.5f * static_cast<float>(i);
    paint_level_bar(bars[i], bars[i], painter, {{x, inner.min.y}, {x + bar, inner.max.y}},
                    BarOrientation::Vertical, t);
  }
}

namespace {

// What a strip's header shows.
struct StripHeader {
  // The reference members borrow from show's locals and from the strip itself, so a header must
  // not outlive the call that built it.
  const Theme& t;
  ui::Rect rect;
  float header = 0.0f;  // its height
  Color32 accent;
  const std::string& title;
  const std::string& readout;
  bool soloed = false;
  bool muted = false;
  bool interactive = true;
  bool compact = false;
  bool finite = true;  // the value is a number
  float value = 0.0f;
  std::uint8_t icon = kNoStripIcon;
};

// The header with the stem's print: the print, then the title over the readout.
void paint_print_header(ui::Context& ctx, const ui::Painter& painter, const StripHeader& s,
                        const StripPrint& print) {
  const Theme& t = s.t;
  const float w = s.rect.width();
  const float cx = s.rect.center().x;
  const float mid = s.rect.min.y + s.header / 2.0f;
  const ui::FontId title_font = proportional(w >= 124.0f ? 12.0f : 11.5f);
  const float tw = text_width(ctx, s.title, title_font);
  const float gap = std::clamp(0.058f * w, 5.0f, 10.0f);
  const float avail = std::max(w - 12.0f, 1.0f);
  // The print takes the smaller of a share of the width and a share of the header's height, then
  // yields to a long title down to 24. On a strip 120 wide with a 52 header, aspect 1.235 and a
  // title 40 wide, min(43.8, 47.8) = 43.8 is kept, since 108 - 40 - 7 = 61 is free.
  float pw = std::min(0.365f * w, 0.745f * s.header * print.aspect);
  pw = std::min(pw, std::max(avail - tw - gap, 24.0f));
  const float group = std::min(gap + pw + std::max(tw, 35.0f), avail);
  // The text's left edge. Print, gap and text are centred as one group; in that example the group
  // is 90.8 wide and k lies about 65.4 from the strip's left edge.
  const float k = cx - group / 2.0f + pw + gap;
  const float ph = std::min(s.header, pw / print.aspect);
  const float py = mid + 0.5f;
  paint_texture_quad(painter, print.texture,
                     rect_corners({{k - gap - pw, py - ph / 2.0f}, {k - gap, py + ph / 2.0f}}),
                     print.uv);
  const ElidedLine title =
      layout_elided(ctx, s.title, title_font, std::max(s.rect.max.x - k - 4.0f, 1.0f));
  if (title.text)
    paint_laid_out_text(painter, {k, mid - 7.0f - title.text->size.y / 2.0f}, title.text,
                        s.soloed ? t.warning : t.text);
  // The accent marks a readout that differs from 100%; muted, non-interactive and non-finite
  // strips stay in the muted text colour.
  const bool accented = s.interactive && !s.muted && s.finite && std::fabs(s.value - 1.0f) > 0.001f;
  painter.text({k, mid + 9.0f}, {ui::Align::min, ui::Align::center}, s.readout, proportional(11.0f),
               accented ? ensure_contrast(s.accent, t.surface) : t.text_muted);
}

// The header without a print: an accent wash and edge, the icon and title, the readout.
void paint_plain_header(ui::Context& ctx, const ui::Painter& painter, const StripHeader& s) {
  const Theme& t = s.t;
  const ui::Rect rect = s.rect;
  const float w = rect.width();
  const float cx = rect.center().x;
  const float head_bottom = rect.min.y + s.header;
  const Color32 wash =
      mix_colors(t.surface, s.accent, s.soloed ? 0.19f : (s.interactive ? 0.1f : 0.055f));
  painter.rect_filled({rect.min, {rect.max.x, head_bottom}}, ui::CornerRadius::same(0.0f), wash);
  painter.rect_filled({rect.min, {rect.max.x, rect.min.y + 2.5f}}, ui::CornerRadius::same(0.0f),
                      s.accent);
  const float slot = s.icon != kNoStripIcon ? 20.0f : 0.0f;
  const ElidedLine title = layout_elided(ctx, s.title, proportional(s.compact ? 12.5f : 14.0f),
                                         std::max(w - slot - 10.0f, 0.0f));
  const float title_w = title.text ? title.text->size.x : 0.0f;
  const float gx = cx - (slot + title_w) / 2.0f;
  const float gy = rect.min.y + 0.36f * s.header;
  if (slot > 0.0f)
    paint_icon(static_cast<Icon>(s.icon), painter,
               {{gx + 7.0f - 7.5f, gy - 7.5f}, {gx + 7.0f + 7.5f, gy + 7.5f}}, s.accent);
  if (title.text)
    paint_laid_out_text(painter, {gx + slot, gy - title.text->size.y / 2.0f}, title.text, t.text);
  // Contrast is judged against the wash, the colour actually behind the readout, not against the
  // surface.
  painter.text({cx, head_bottom - 0.26f * s.header}, ui::Align2::center_center(), s.readout,
               mono(11.5f),
               s.muted || !s.interactive ? t.text_muted : ensure_contrast(s.accent, wash));
  painter.line_segment({rect.min.x, head_bottom}, {rect.max.x, head_bottom},
                       ui::Stroke{1.0f, t.border});
}

// The footer's button bank, split by a line after the print's mute.
void show_footer_bank(ui::Ui& ui, const StripFooter& footer, ui::Rect rect, float pad, ui::Id id,
                      bool interactive, bool with_print, Color32 accent, const Theme& t,
                      StripResponse& out) {
  const ui::Rect row{{rect.min.x + pad, rect.max.y - kFooterRow}, {rect.max.x - pad, rect.max.y}};
  ui::Ui bank = ui.child_with_id(row, ui::Layout::left_to_right(), id.with("bank"));
  bank.style_mut().spacing.item_spacing.x = 4.0f;
  if (!interactive) bank.disable();
  if (with_print && footer.mute && bank.is_visible())
    bank.painter().line_segment({row.center().x, row.center().y - 6.5f},
                                {row.center().x, row.center().y + 6.5f},
                                ui::Stroke{1.0f, t.border});
  // footer_buttons reports through this separate response and only the four clicks are copied, so
  // the fader fields already set in out stay as they are.
  MixerStripResponse flags;
  footer_buttons(bank, footer, accent, row.width(), kFooterRow, StripButtonStyle::Pill, flags);
  out.extra_clicked = flags.extra_clicked;
  out.solo_clicked = flags.solo_clicked;
  out.mute_clicked = flags.mute_clicked;
  out.wide_clicked = flags.custom_clicked;
}

}  // namespace

StripResponse MixerStrip::show(ui::Ui& ui) const {
  StripResponse out;
  const ui::Rect rect = ui.allocate_space({min_width_, min_height_});
  const Theme t = Theme::for_ui(ui);
  ui::Context& ctx = ui.ctx();
  const Color32 accent = accent_.value_or(t.accent_text);
  const float w = rect.width();
  const float h = rect.height();
  const float cx = rect.center().x;
  const bool muted = footer_.mute == true;
  const bool tall = h >= 180.0f && !compact_;
  const float pad = tall ? 9.0f : 5.0f;
  const float header = strip_header_height(h, compact_);
  const float head_bottom = rect.min.y + header;
  const float footer_h = footer_.present() ? kFooterRow + pad : 0.0f;
  const ui::Rect area{{rect.min.x, head_bottom + pad}, {rect.max.x, rect.max.y - footer_h}};
  const float a = area.height();

  // Fader interaction.
  const float thumb_h = std::clamp((a - 14.0f) * 0.223f, 16.0f, 27.0f);
  const float thumb_w = std::clamp(0.174f * w, 24.0f, 28.0f);
  // The grab area grows by what the thumb box overhangs at the ends of its travel. With a = 120
  // the thumb is 23.6 high; half of it is 11.8, of which the inset covers 7, so 4.8 is added at
  // each end, capped at pad.
  const float grab_h = a + 2.0f * std::min(pad, std::max(thumb_h / 2.0f - 7.0f, 0.0f));
  const float grab_w = std::min(w, 74.0f);
  const ui::Rect grab{{cx - grab_w / 2.0f, area.center().y - grab_h / 2.0f},
                      {cx + grab_w / 2.0f, area.center().y + grab_h / 2.0f}};
  const ui::Response cell =
      ui.interact(grab, id_, interactive_ ? ui::Sense::click_and_drag() : ui::Sense::hover());
  // Comparing min < max rejects NaN limits too. 14 is twice kInset, the least height that doesn't
  // turn the travel upside down.
  const bool fader_ok = range_.min < range_.max && std::isfinite(range_.min) &&
                        std::isfinite(range_.max) && a >= 14.0f;
  if (interactive_ && fader_ok) {
    MixerStripResponse flags;
    // The same inset as paint_fader's inner rect, so the pointer's travel and the drawn thumb
    // agree.
    const ui::Rect travel{{area.min.x, area.min.y + kInset}, {area.max.x, area.max.y - kInset}};
    fader_interact(ui, cell, travel,
                   {{-thumb_w / 2.0f, -thumb_h / 2.0f}, {thumb_w / 2.0f, thumb_h / 2.0f}},
                   id_.with("fader-drag"), value_, range_, title_, flags);
    out.changed = flags.changed;
    out.dragging = flags.dragging;
    out.drag_started = flags.drag_started;
    out.drag_stopped = cell.drag_stopped;
  }

  // Read after fader_interact, so the readout, the header's accent and the thumb use the value as
  // it stands after this frame's input.
  const float value = value_;
  const bool finite = std::isfinite(value);
  const std::string readout = interactive_ && finite ? percent(value) + "%" : "\u2014";
  if (ui.is_visible() && rect.intersects(ui.clip_rect())) {
    const ui::Painter painter = ui.painter().with_clip_rect(rect.intersect(ui.clip_rect()));
    const StripHeader look{
        t,     rect,         header,   accent, title_, readout, footer_.solo == true,
        muted, interactive_, compact_, finite, value,  icon_};
    if (print_)
      paint_print_header(ctx, painter, look, *print_);
    else
      paint_plain_header(ctx, painter, look);
    if (fader_ok) {
      // The thumb needs a position even when the value has none, so a non-finite value is drawn at
      // the default; the value itself isn't changed and the readout still shows the dash.
      const float shown = finite ? std::clamp(value, range_.min, range_.max)
                                 : std::clamp(range_.default_value, range_.min, range_.max);
      const FaderFace face{range_, accent, interactive_, interactive_ && !muted,
                           interactive_ && (cell.hovered || cell.has_focus || cell.dragged)};
      paint_fader(face, painter, area, shown, level_, level_right_, stereo_, t);
    }
  }
  if (hover_text_) ui::show_tooltip_text(cell, *hover_text_);
  if (footer_.present())
    show_footer_bank(ui, footer_, rect, pad, id_, interactive_, print_.has_value(), accent, t, out);
  return out;
}

}  // namespace ostrel::studio::stem
