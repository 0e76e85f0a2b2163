/*
 * Paints the waveform rows and the empty canvas of the timeline from a session, a window in
 * milliseconds and a playhead given as a fraction. The stem path cuts one rectangle into six equal
 * rows, draws the name cell, the rules and then the waveform of a row, and reports a click by
 * appending a command, leaving the session as it is. The mix path picks an overview level by pixel
 * width, splits it into minima, maxima and RMS arrays kept in the context's memory between frames,
 * and hands them to the column painter. Both paths divide the window by a duration before drawing,
 * so the painters work in fractions. The empty canvas lays out its text first, because the deck's
 * width and the logotype's place follow from the text's size.
 */
#include "views/timeline/lanes/lanes.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "i18n/catalog.h"
#include "ostrel/primitives/atlas.h"
#include "ostrel/primitives/color.h"
#include "ostrel/studio/colour.h"
#include "ostrel/studio/tape/deck.h"
#include "ostrel/studio/waveform_preview/widget.h"
#include "ostrel/theme/theme.h"
#include "tamblin/language.h"
#include "ui/area.h"
#include "ui/context.h"
#include "ui/frame_output.h"
#include "ui/painter.h"
#include "ui/response.h"
#include "ui/shapes.h"
#include "ui/ui.h"
#include "views/menus.h"

namespace tamblin::views {
namespace {

using ostrel::studio::LaneColourSet;
using ostrel::studio::mix;
using ui::Color32;

// Has to equal the timeline's kHeaderWidth: the name cells are drawn at lanes.min.x minus this, in
// the room the timeline leaves free there.
constexpr float kNameColumn = 100.0f;  // points left of the lanes
// The name starts 9 points into the 100-point cell, so 85 points of text leave 6 free before the
// lanes.
constexpr float kNameMaxWidth = 85.0f;
constexpr std::size_t kMaxColumns = 8192;

Color32 rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return Color32::from_rgba_premultiplied(r, g, b, 255);
}

// The lanes' horizontal line of one point.
void hline(const ui::Painter& p, float x0, float x1, float y, Color32 colour) {
  p.line_segment({x0, y}, {x1, y}, ui::Stroke{1.0f, colour});
}

// The minima, maxima and RMS values of one points list, made once per list: the mix
// lane reads the same overview level frame after frame.
struct MixExtents {
  WaveformPoints keep;  // the list they were made of, kept alive so its identity holds
  std::vector<float> minima;
  std::vector<float> maxima;
  std::vector<float> rms;
};

// Keeps the three arrays at one length, index for index with the points. Resizing in place lets a
// cached entry be refilled for another list without stale values at its end.
void fill_extents(MixExtents& e, std::span<const WaveformPoint> points) {
  e.minima.resize(points.size());
  e.maxima.resize(points.size());
  e.rms.resize(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    const WaveformPoint& p = points[i];
    e.minima[i] = p.min;
    e.maxima[i] = p.max;
    // A point without an RMS value takes its larger peak instead: a minimum of -0.6 and a maximum
    // of 0.4 give 0.6.
    e.rms[i] = p.rms ? *p.rms : std::max(std::fabs(p.min), std::fabs(p.max));
  }
}

// A textured rectangle in one tint (the logotype is white on transparency).
void paint_tinted_image(const ui::Painter& p, const ostrel::AtlasImage& image, ui::Rect rect,
                        Color32 tint) {
  auto mesh = std::make_shared<ui::Mesh>();
  mesh->texture_id = image.texture;
  const ui::Rect uv = image.uv;
  // The corners run from the top left through top right and bottom right to bottom left, each
  // paired with the same corner of the atlas region; the index list below relies on this order.
  mesh->vertices = {{{rect.min.x, rect.min.y}, {uv.min.x, uv.min.y}, tint},
                    {{rect.max.x, rect.min.y}, {uv.max.x, uv.min.y}, tint},
                    {{rect.max.x, rect.max.y}, {uv.max.x, uv.max.y}, tint},
                    {{rect.min.x, rect.max.y}, {uv.min.x, uv.max.y}, tint}};
  // Two triangles that share the diagonal from corner 0 to corner 2.
  mesh->indices = {0, 1, 2, 0, 2, 3};
  p.add(ui::MeshShape{std::move(mesh)});
}

// The one way to the column painter for both the cached and the uncached mix waveform. The window
// is in fractions of the song here, no longer in milliseconds.
void paint_extents(const MixColours& colours, const ui::Painter& painter, ui::Rect rect,
                   const MixExtents& e, double window_start, double window_end, float playhead) {
  ostrel::studio::paint_lane_columns(colours.played, colours.unplayed, window_start, window_end,
                                     playhead, painter, rect, {e.minima, e.maxima, e.rms});
}

}  // namespace

LanePalette lane_palette(const ostrel::Theme& t) {
  LanePalette p;
  p.base = t.background;
  p.faint = ostrel::mix_colors(t.background, t.text_muted, 0.072f);
  p.link = t.accent_text;
  p.label = ostrel::mix_colors(t.text, t.text_muted, 0.29f);
  p.rule = ostrel::mix_colors(t.background, t.text_muted, 0.36f);
  p.playhead = t.dark ? Color32::white() : t.text;
  p.halo = ostrel::scale_color(t.background, 0.45f);
  p.loop = t.warning;
  // The letters stand on tags filled with the loop's colour, so they need the opposite brightness:
  // the dark background in a dark theme, white in a light one.
  p.tag_text = t.dark ? t.background : Color32::white();
  return p;
}

// A lane 20 points high gives 11, one of 15 gives 8.25 raised to 9.5, and one of 40 gives 22 cut
// to 12.5. The finite test is needed because clamp would pass NaN through.
float stem_name_size(float lane_height) {
  const float size = 0.55f * lane_height;
  return std::isfinite(size) ? std::clamp(size, 9.5f, 12.5f) : 9.5f;
}

void paint_stem_lanes(ui::Ui& ui, const PracticeSession& session, base::Language language,
                      ui::Rect lanes, std::uint64_t window_start_ms, std::uint64_t window_end_ms,
                      float playhead, editor::CommandList& commands) {
  if (!session.stemOverviews || !lanes.is_finite()) return;
  const StemOverviews overviews = session.stemOverviews;
  bool solo_active = false;
  // Gathered over the whole set before the first row is drawn, since a solo on the last stem
  // changes how the first one looks.
  for (const StemKind kind : kAllStemKinds) solo_active |= session.stem_state(kind).soloed;

  const ostrel::Theme t = ostrel::Theme::for_ui(ui);
  const ui::Painter painter = ui.painter();
  const float h = lanes.height() / 6.0f;
  const ui::FontId font{stem_name_size(h), "proportional"};
  const Color32 neutral = t.dark ? mix(t.text_muted, t.accent_text, 0.28f) : t.accent_text;
  const Color32 centre_line = ostrel::scale_color(t.border, 0.45f);

  for (const StemKind kind : kAllStemKinds) {
    const std::size_t k = stem_index(kind);
    const StemOverview& overview = (*overviews)[k];
    const StemState state = session.stem_state(kind);
    // With one stem soloed, the unsoloed ones count as silent even when unmuted. A soloed stem
    // that is muted or at volume 0 is silent too.
    const bool audible = !state.muted && (!solo_active || state.soloed) && state.volume > 0.0f;
    const bool has_waveform = !overview.peaks.empty();
    const Color32 stem = stem_color(static_cast<std::uint8_t>(k), t.dark);
    Color32 lane = state.soloed ? stem : mix(neutral, stem, 0.21f);
    // Comes after the solo colour and replaces it, so a soloed but muted stem is shown dimmed.
    if (!audible) lane = mix(t.background, neutral, 0.31f);

    // The row follows the stem's index, not the loop's order. Both edges are multiples of h, so
    // the bottom of row 2 and the top of row 3 are the same number and no seam opens between them.
    const float y0 = lanes.min.y + static_cast<float>(k) * h;
    const float y1 = lanes.min.y + static_cast<float>(k + 1) * h;
    const float cy = (y0 + y1) * 0.5f;

    // The name cell.
    const ui::Rect cell{{lanes.min.x - kNameColumn, y0}, {lanes.min.x, y1}};
    // The id carries the stem's index, which keeps the six cells apart. A stem without a waveform
    // senses hovering alone, so it cannot be soloed from here.
    const ui::Response r = ui.interact(cell, ui.id().with("stem-label", k),
                                       has_waveform ? ui::Sense::click_only() : ui::Sense::hover());
    const std::string label(stem_kind_localized_label(language, kind));
    r.widget_info([&] {
      ui::WidgetInfo info;
      info.kind = ui::Role::selectable_item;
      info.label = label;
      info.enabled = has_waveform;
      info.selected = state.soloed;
      return info;
    });
    const float fill_t = state.soloed ? 0.21f : r.hovered ? 0.13f : 0.026f;
    const Color32 fill = mix(t.surface, stem, fill_t);
    painter.rect_filled(cell, ui::CornerRadius::same(0.0f), fill);
    painter.rect_filled({cell.min, {cell.min.x + 3.0f, cell.max.y}}, ui::CornerRadius::same(0.0f),
                        stem);
    // Contrast is measured against the cell's actual fill, which is why the fill, with its solo
    // and hover tint, is worked out first.
    const Color32 text_colour = audible && state.soloed ? ostrel::ensure_contrast(stem, fill)
                                : audible               ? t.text
                                                        : t.text_muted;
    // Without a text layouter the name is left out and the rest of the row is still drawn.
    if (const auto& layouter = ui.ctx().text_layouter()) {
      const ui::ElidedText name =
          ui::layout_elided(*layouter, label, font, text_colour, kNameMaxWidth);
      if (name.galley) {
        const ui::Vec2 size = name.galley->size;
        painter.galley({cell.min.x + 9.0f, cy - size.y * 0.5f}, name.galley);
      }
    }
    if (r.has_focus)
      painter.rect_stroke(cell, ui::CornerRadius::same(0.0f), ui::Stroke{1.5f, t.accent_text});
    if (has_waveform) {
      ui::show_tooltip_text(
          r, label + " \u00B7 " + std::string(tamblin_text(language, "mixer.solo_tip")));
      // The command carries the index, while the row goes on with the state read at the top of the
      // loop; the new solo state shows once the session has changed.
      if (r.clicked())
        commands.push_back(editor::command::ToggleSolo{static_cast<std::uint8_t>(k)});
    }

    hline(painter, lanes.min.x - kNameColumn, lanes.max.x, y1, t.border);
    hline(painter, lanes.min.x, lanes.max.x, cy, centre_line);

    // The cell and its rules are already drawn, so a stem without a waveform still shows an empty
    // row. The zero test also protects the divisions by the duration below.
    if (!has_waveform || overview.durationMs == 0) continue;
    const double d = static_cast<double>(overview.durationMs);
    // Scales how far the colours lean towards the text colour: an audible played lane reaches 1.25
    // * 0.42 = 0.525, a silent one 0.0625.
    const float q = audible ? 0.42f : 0.05f;
    const LaneColourSet played{mix(t.background, lane, 0.62f), lane, mix(lane, t.text, q),
                               mix(lane, t.text, 1.25f * q)};
    Color32 f;
    // In a light theme an unsoloed stem's unplayed part is drawn in a greyed tone of its own,
    // while the other cases reuse the lane colour at 0.75.
    if (!t.dark && !state.soloed) {
      f = audible ? mix(t.background, mix(t.text_muted, stem, 0.24f), 0.66f)
                  : mix(t.background, t.text_muted, 0.2f);
    } else {
      f = mix(t.background, lane, 0.75f);
    }
    const LaneColourSet unplayed{mix(t.background, f, 0.62f), f, mix(f, t.text, 0.34f * q),
                                 mix(f, t.text, 0.425f * q)};
    // The window is divided by this stem's own overview length, not the session's: 45000 to 90000
    // ms of a 180000 ms overview become 0.25 to 0.5.
    ostrel::studio::WaveformPreview(ui.id().with("stem-lane", k), overview.peaks)
        .rms_samples(overview.rms)
        .window(static_cast<double>(window_start_ms) / d, static_cast<double>(window_end_ms) / d)
        .playhead(playhead)
        .paint_lane(painter, {{lanes.min.x, y0}, {lanes.max.x, y1}}, played, unplayed);
  }
}

MixColours mix_lane_colours(const ostrel::Theme& t) {
  // The unplayed set is mixed from this muted tone and the played set mainly from the accent tone
  // below it, so the two sides of the playhead differ in hue as well as in strength.
  const Color32 o =
      t.dark ? mix(t.text_muted, t.accent_text, 0.18f) : mix(t.background, t.text_muted, 0.72f);
  const Color32 r = t.dark ? t.accent_text : t.accent;
  MixColours c;
  c.played = {mix(t.background, r, 0.5f), mix(t.background, r, 0.69f), mix(r, t.text, 0.23f),
              mix(t.accent_text, t.text, 0.34f)};
  c.unplayed = {mix(t.background, o, 0.39f), mix(t.background, o, 0.67f), mix(o, t.text, 0.14f),
                mix(o, t.text, 0.15f)};
  return c;
}

void build_mix_waveform_mesh(const MixColours& colours, const ui::Painter& painter, ui::Rect rect,
                             std::span<const WaveformPoint> points, double window_start,
                             double window_end, float playhead) {
  if (points.empty()) return;
  // Works the extents out anew on each call and keeps nothing; paint_mix_lane is the path with the
  // cache.
  MixExtents extents;
  fill_extents(extents, points);
  paint_extents(colours, painter, rect, extents, window_start, window_end, playhead);
}

void paint_mix_lane(const ui::Painter& painter, const PracticeSession& session, ui::Rect lanes,
                    std::uint64_t window_start_ms, std::uint64_t window_end_ms, float playhead,
                    const ostrel::Theme& theme) {
  if (!lanes.is_finite()) return;
  const float ppp = painter.ctx().pixels_per_point();
  // Counted in physical pixels: 900 points at 2 pixels per point ask for 1800 columns. A width
  // that is not finite becomes 1 before the cast, where converting it to an integer would be
  // undefined.
  const double wanted = std::ceil(static_cast<double>(lanes.width()) * ppp);
  const auto columns = static_cast<std::uint32_t>(
      std::isfinite(wanted) ? std::clamp(wanted, 1.0, static_cast<double>(kMaxColumns)) : 1.0);
  // A reversed window has length 0; the plain unsigned subtraction would wrap to a huge number.
  const std::uint64_t length =
      window_end_ms > window_start_ms ? window_end_ms - window_start_ms : 0;
  const WaveformPoints points = session.overview_for_view(length, columns);
  const double d = static_cast<double>(std::max<std::uint64_t>(session.duration_ms(), 1));

  const float inset = 0.078f * lanes.height();
  const ui::Rect wave{{lanes.min.x, lanes.min.y + inset}, {lanes.max.x, lanes.max.y - inset}};
  if (points && !points->empty()) {
    // The extents of the list last drawn, made again only for another list: the lane
    // shows the same overview level frame after frame.
    auto& cache = painter.ctx().memory().get_or_insert<std::shared_ptr<MixExtents>>(
        ui::Id::from("tmb-mix-lane-extents"), std::make_shared<MixExtents>());
    // Compares the list's identity, not its values. Since the cache holds the old list, a new one
    // cannot be allocated at the same address and be taken for it.
    if (cache->keep != points) {
      cache->keep = points;
      fill_extents(*cache, *points);
    }
    paint_extents(mix_lane_colours(theme), painter, wave, *cache,
                  static_cast<double>(window_start_ms) / d, static_cast<double>(window_end_ms) / d,
                  playhead);
  }
  const float cy = (lanes.min.y + lanes.max.y) * 0.5f;
  // Drawn after the waveform and also without one, so a song whose overview is not there yet shows
  // a centre line.
  hline(painter, lanes.min.x, lanes.max.x, cy, ostrel::scale_color(theme.background, 0.45f));
}

void paint_empty_canvas(const ui::Painter& painter, const ui::Response& canvas,
                        const ostrel::Theme& theme, bool interactive, bool plugin,
                        base::Language language) {
  ui::Context& ctx = painter.ctx();
  const ui::Rect rect = canvas.rect;
  if (!rect.is_finite() || !rect.is_positive()) return;
  const bool dragging = !ctx.input().hovered_files.empty();
  const float width = rect.width();
  const std::string_view key = interactive && dragging ? "canvas.release" : "canvas.drop_cta";
  const ui::FontId font{width < 720.0f || rect.height() < 124.0f ? 11.5f : 12.0f, "proportional"};
  // A canvas 1000 points wide wraps at 340 and one of 600 at 222, the lower bound. At 200 the
  // width less 12 wins and gives 188.
  const float wrap = std::min(std::clamp(0.34f * width, 222.0f, 400.0f), width - 12.0f);
  const ui::GalleyPtr text =
      ctx.layout_text(tamblin_text(language, key), font, Color32::white(), std::max(wrap, 1.0f));
  const ui::Vec2 text_size = text ? text->size : ui::Vec2{};

  ostrel::studio::TapeDeck deck(ostrel::studio::product_reel_image());
  if (plugin) deck.with_frame_interval(std::chrono::milliseconds(34));
  const bool wanted = interactive && (canvas.hovered || canvas.has_focus || dragging);
  // The deck is at least as wide as its text: a text of 210 points widens it to 210, past the 188
  // of the clamp.
  const float deck_width = std::max(std::clamp(0.175f * width, 143.0f, 188.0f), text_size.x);
  const ostrel::studio::DeckLayout layout =
      deck.show(painter, canvas.id.with("deck"), theme, rect, deck_width, wanted);

  Color32 colour = theme.accent_text;
  if (!dragging && !canvas.has_focus)
    colour = mix(theme.dark ? rgb(0x8F, 0xA2, 0xA4) : rgb(0x54, 0x64, 0x64), theme.accent_text,
                 0.38f * layout.caption_opacity);

  const ui::Rect caption = layout.caption_rect;
  const float w = std::min(caption.width(), deck_width);
  const float k = 0.18f * w;
  float text_top = caption.center().y - text_size.y * 0.5f;
  // The logotype is 0.18 of its width high. At 150 points wide it takes 27, so with a 15-point
  // text the caption needs 15 + 27 + 14 = 56 points. Moving the text down by half of 8 + 27
  // centres the pair, logotype above text, in the caption.
  if (caption != rect && caption.height() >= text_size.y + k + 14.0f && w > 0.0f) {
    text_top += (8.0f + k) * 0.5f;
    if (const auto image = ostrel::tamblin_logotype_atlas().icon_image(ctx, 0, 0.0f, 800.0f / w)) {
      const float left = caption.center().x - w * 0.5f;
      const float bottom = text_top - 8.0f;
      paint_tinted_image(painter, *image, {{left, bottom - k}, {left + w, bottom}},
                         theme.dark ? rgb(0xFF, 0xEF, 0xD0) : rgb(0x18, 0x2F, 0x3D));
    }
  }
  const ui::Vec2 text_pos{caption.center().x - text_size.x * 0.5f, text_top};
  const ui::Rect text_rect{text_pos, text_pos + text_size};
  if (interactive && !dragging && canvas.hovered) {
    const std::optional<ui::Vec2> pointer = ctx.pointer_hover_pos();
    // The response covers the whole canvas, so the pointer is tested against the text itself, with
    // 4 points to spare, before the file types are shown.
    if (pointer && text_rect.expand(4.0f).contains(*pointer))
      ui::show_tooltip_text(canvas, tamblin_text(language, "canvas.types"));
  }
  if (text) painter.galley(text_pos, text, colour);
}

}  // namespace tamblin::views
