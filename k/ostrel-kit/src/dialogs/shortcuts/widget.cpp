// The shortcuts sheet and its key-chord painting.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ostrel/components/button.h"
#include "ostrel/components/chip.h"
#include "ostrel/components/list_rows.h"
#include "ostrel/components/search_field.h"
#include "ostrel/dialogs/error.h"
#include "ostrel/dialogs/motion.h"
#include "ostrel/dialogs/sheet.h"
#include "ostrel/dialogs/shortcuts.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/i18n/catalog_format.h"
#include "ostrel/i18n/window.h"
#include "ostrel/primitives/color.h"
#include "ostrel/primitives/text.h"
#include "ostrel/state/keys.h"
#include "ostrel/state/kit_memory.h"
#include "ostrel/theme/theme.h"
#include "ui/containers.h"
#include "ui/context.h"
#include "ui/fonts.h"
#include "ui/painter.h"
#include "ui/ui.h"

namespace ostrel {
namespace {

constexpr std::string_view kAlternativeSeparator = " / ";
constexpr float kCapHeight = 24.0f;
constexpr float kChordSpacing = 4.0f;

ui::FontId font(float size, std::string_view family = ui::kProportionalFamily) {
  return ui::FontId{size, std::string(family)};
}

std::vector<std::string_view> alternatives(std::string_view chord) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (std::size_t at; (at = chord.find(kAlternativeSeparator, start)) != std::string_view::npos;
       start = at + kAlternativeSeparator.size())
    out.push_back(chord.substr(start, at - start));
  out.push_back(chord.substr(start));
  return out;
}

// One piece of a drawn chord: a key cap, or a "/" or "+" between them.
struct ChordPiece {
  enum class Kind { Cap, Slash, Plus } kind;
  LaidOutText text;
  float width;
};

std::vector<ChordPiece> chord_pieces(ui::Context& ctx, std::string_view chord) {
  std::vector<ChordPiece> pieces;
  bool first_alt = true;
  for (std::string_view alt : alternatives(chord)) {
    if (!first_alt) {
      LaidOutText t = layout_single_line(ctx, "/", font(11.0f));
      pieces.push_back({ChordPiece::Kind::Slash, t, t->size.x});
    }
    first_alt = false;
    bool first_key = true;
    for (const std::string& key : split_chord_keys(alt)) {
      if (!first_key) {
        LaidOutText t = layout_single_line(ctx, "+", font(10.5f));
        pieces.push_back({ChordPiece::Kind::Plus, t, t->size.x});
      }
      first_key = false;
      LaidOutText t = layout_single_line(ctx, key, font(11.0f, ui::kMonospaceFamily));
      pieces.push_back({ChordPiece::Kind::Cap, t, std::max(t->size.x + 16.0f, 26.0f)});
    }
  }
  return pieces;
}

float pieces_width(const std::vector<ChordPiece>& pieces) {
  float w = 0.0f;
  for (const ChordPiece& p : pieces) w += p.width;
  return w + kChordSpacing * static_cast<float>(pieces.size() > 0 ? pieces.size() - 1 : 0);
}

void paint_cap(const ui::Painter& painter, const Theme& theme, ui::Rect cap,
               const LaidOutText& text, float b) {
  const ui::Color32 white = ui::Color32::from_rgb(255, 255, 255);
  const ui::Color32 base = theme.dark ? shade_color(theme.background, false, 0.25f)
                                      : mix_colors(theme.border, theme.text, 0.10f);
  painter.rect_filled(cap, ui::CornerRadius::same(6.0f), base);
  const ui::Rect face{cap.min, {cap.max.x, cap.max.y - 2.0f}};
  const ui::Color32 f = theme.dark ? mix_colors(theme.hover, theme.text, 0.07f)
                                   : mix_colors(theme.surface, white, 0.72f);
  const float a = theme.dark ? 0.14f : 0.08f;
  const ui::Color32 e = mix_colors(theme.border, theme.text, theme.dark ? 0.16f : 0.09f);
  painter.rect(face, ui::CornerRadius::same(5.0f), mix_colors(f, theme.accent, a * b),
               {1.0f, mix_colors(e, theme.accent_text, 0.65f * b)}, ui::StrokeKind::inside);
  const std::uint8_t glow = theme.dark ? 24 : 210;
  painter.line_segment({cap.min.x + 5.0f, cap.min.y + 1.0f}, {cap.max.x - 5.0f, cap.min.y + 1.0f},
                       {1.0f, ui::Color32::from_rgba_premultiplied(glow, glow, glow, glow)});
  const ui::Vec2 c = face.center();
  paint_laid_out_text(painter, {c.x - text->size.x * 0.5f, c.y - text->size.y * 0.5f}, text,
                      mix_colors(theme.text, theme.accent_text, 0.45f * b));
}

}  // namespace

float key_chord_width(ui::Context& ctx, std::string_view chord) {
  return pieces_width(chord_pieces(ctx, chord));
}

void paint_key_chord(ui::Ui& ui, std::string_view chord, const Theme& theme, float hover) {
  const std::vector<ChordPiece> pieces = chord_pieces(ui.ctx(), chord);
  const ui::Response r =
      ui.allocate_response({pieces_width(pieces), kCapHeight}, ui::Sense::hover());
  if (!ui.is_visible()) return;
  const ui::Painter painter = ui.painter();
  const float b = std::clamp(std::isfinite(hover) ? hover : 0.0f, 0.0f, 1.0f);
  const float cy = r.rect.center().y;
  float x = r.rect.min.x;
  for (const ChordPiece& p : pieces) {
    switch (p.kind) {
      case ChordPiece::Kind::Cap:
        paint_cap(painter, theme, {{x, r.rect.min.y}, {x + p.width, r.rect.min.y + kCapHeight}},
                  p.text, b);
        break;
      case ChordPiece::Kind::Slash:
        paint_laid_out_text(painter, {x, cy - p.text->size.y * 0.5f}, p.text,
                            scale_color(theme.text_muted, 0.60f));
        break;
      case ChordPiece::Kind::Plus:
        paint_laid_out_text(painter, {x, cy - p.text->size.y * 0.5f}, p.text,
                            scale_color(theme.text_muted, 0.75f));
        break;
    }
    x += p.width + kChordSpacing;
  }
}

namespace {

struct ListMetrics {
  float key_column;  // k
};

void category_heading(ui::Ui& ui, const Theme& theme, const FilteredShortcutCategory& c) {
  const ui::Response row = ui.horizontal([&](ui::Ui& r) {
    r.style_mut().spacing.item_spacing.x = 0.0f;
    r.set_min_width(ui.available_size().x);
    r.add_space(8.0f);
    const ui::Rect box = r.allocate_space({13.0f, 13.0f});
    paint_icon(c.icon, r.painter(), box, theme.accent_text);
    r.add_space(6.0f);
    text_block(r, c.title, font(11.5f), theme.text_muted, INFINITY);
  });
  ui.painter().text({row.rect.max.x - 8.0f, row.rect.center().y},
                    ui::Align2{ui::Align::max, ui::Align::center}, std::to_string(c.rows.size()),
                    font(10.5f), scale_color(theme.text_muted, 0.72f));
}

void shortcut_row(ui::Ui& ui, const Theme& theme, ui::Id row_id, const FilteredShortcutRow& row,
                  float k) {
  ui::Context& ctx = ui.ctx();
  const float w = std::max(ui.available_size().x, 220.0f);
  const float wrap = std::max(w - 16.0f - k - 20.0f, 100.0f);
  const ui::GalleyPtr label = ctx.layout_text(row.label, font(12.5f), theme.text, wrap);
  const float h = std::max(label->size.y + 12.0f, 32.0f);
  const ui::Response r = ui.allocate_response({w, h}, ui::Sense::hover());
  const ui::Rect rect = r.rect;
  const float t = dialog_hover(ctx, row_id, r.hovered);
  if (!ui.is_visible()) return;
  const ui::Painter painter = ui.painter();
  if (t > 0.005f) {
    const long alpha = std::clamp(std::lround(t * (theme.dark ? 200.0f : 180.0f)), 0L, 255L);
    if (alpha > 0)
      painter.rect_filled(rect, ui::CornerRadius::same(7.0f),
                          with_alpha(theme.hover, static_cast<std::uint8_t>(alpha)));
  }
  const float label_left = rect.min.x + 8.0f;
  painter.galley({label_left, rect.center().y - label->size.y * 0.5f}, label);

  const float natural = key_chord_width(ctx, row.keys);
  const float right = rect.max.x - 8.0f;
  float left = right - std::min(k + 8.0f, natural);
  left = std::max(left, label_left + wrap + 10.0f);
  const float box_w = std::max(right - left, 40.0f);
  const ui::Rect box{{left, rect.center().y - 12.0f}, {left + box_w, rect.center().y + 12.0f}};
  ui::Ui keys = ui.child(box, ui::Layout::left_to_right());
  keys.set_clip_rect(box.intersect(ui.clip_rect()));
  paint_key_chord(keys, row.keys, theme, t);
}

void shortcut_list(ui::Ui& ui, const Theme& theme, ui::Id id, const FilteredShortcuts& view) {
  ui::Context& ctx = ui.ctx();
  const float w = std::clamp(std::max(ui.available_size().x, 240.0f) * 0.46f, 156.0f, 276.0f);
  float widest = 0.0f;
  for (const auto& c : view.categories)
    for (const auto& r : c.rows) widest = std::max(widest, key_chord_width(ctx, r.keys));
  const float k = std::clamp(widest, 80.0f, w);
  const float max_h = std::clamp(ctx.screen_rect().height() - 250.0f, 320.0f, 560.0f);
  ui::ScrollArea::vertical()
      .id_salt(keys::kShortcutsList)
      .max_height(max_h)
      .show(ui, [&](ui::Ui& list) {
        list.set_min_width(list.available_size().x);
        for (std::size_t ci = 0; ci < view.categories.size(); ++ci) {
          const FilteredShortcutCategory& c = view.categories[ci];
          if (ci > 0) {
            list.add_space(8.0f);
            menu_separator(list);
            list.add_space(10.0f);
          }
          category_heading(list, theme, c);
          list.add_space(4.0f);
          list.vertical([&](ui::Ui& rows) {
            rows.style_mut().spacing.item_spacing.y = 2.0f;
            for (std::size_t ri = 0; ri < c.rows.size(); ++ri)
              shortcut_row(rows, theme,
                           key_child_indexed(id, keys::kShortcutsRow, c.index).with_index(ri),
                           c.rows[ri], k);
          });
        }
      });
}

// Returns true when its Clear button was pressed.
bool empty_state(ui::Ui& ui, const Theme& theme, const DialogTexts& texts, std::string_view query,
                 bool filtered) {
  bool clear = false;
  const std::string_view q = trim_white_space(query);
  ui.with_layout(ui::Layout::top_down(ui::Align::center), [&](ui::Ui& col) {
    col.add_space(28.0f);
    const ui::Rect r = col.allocate_space({22.0f, 22.0f});
    paint_icon(Icon::Search, col.painter(), r, scale_color(theme.text_muted, 0.65f));
    col.add_space(8.0f);
    const std::string message = q.empty() ? std::string(texts.no_matching_results)
                                          : fill_placeholder(texts.shortcuts_no_match, "query", q);
    text_block(col, message, font(12.5f), theme.text_muted, col.available_size().x);
    if (!q.empty() || filtered) {
      col.add_space(10.0f);
      clear = Button::ghost(std::string(texts.clear)).size(ButtonSize::Small).show(col).clicked();
    }
    col.add_space(24.0f);
  });
  return clear;
}

}  // namespace

bool ShortcutsDialog::show(ui::Context& ctx) const {
  const Theme theme = Theme::for_ctx(ctx);
  const DialogTexts& texts = dialog_texts(active_language(ctx));
  const ui::Id query_key = key_child(id, keys::kShortcutsQuery);
  const ui::Id category_key = key_child(id, keys::kShortcutsCategory);
  using Filter = std::optional<std::size_t>;

  const SheetSpec spec = headed_sheet(id, std::string(title.value_or(texts.shortcuts_title)),
                                      std::string(subtitle.value_or(texts.shortcuts_subtitle)),
                                      Icon::Keyboard, BadgeTone::Neutral, texts.close, width);

  const auto shown = show_sheet_with(ctx, spec, [&](ui::Ui& body, const DialogMotion&) {
    body.set_min_width(body.available_size().x);
    std::string query = state::read_or<std::string>(ctx, query_key, std::string());
    Filter filter = state::read_or<Filter>(ctx, category_key, Filter());
    if (filter && *filter >= categories.size()) filter.reset();
    FilteredShortcuts view = filter_shortcuts(categories, query, filter);

    const SearchResponse search = SearchField(keys::kShortcutsSearch, query)
                                      .id(key_child(id, keys::kShortcutsSearch))
                                      .label(std::string(texts.shortcuts_filter))
                                      .clear_label(std::string(texts.clear))
                                      .width(std::max(body.available_size().x, 180.0f))
                                      .size(SearchFieldSize::Medium)
                                      .show(body);
    if (search.response.changed || search.cleared)
      view = filter_shortcuts(categories, query, filter);

    if (categories.size() >= 2) {
      body.add_space(7.0f);
      std::optional<std::size_t> activated;
      body.horizontal_wrapped([&](ui::Ui& chips) {
        chips.style_mut().spacing.item_spacing = {6.0f, 6.0f};
        for (std::size_t i = 0; i < categories.size(); ++i)
          if (Chip::show(chips, categories[i].title, filter == i).clicked()) activated = i;
      });
      if (activated) {
        filter = filter == activated ? Filter() : activated;
        view = filter_shortcuts(categories, query, filter);
        ctx.request_repaint();
      }
    }
    body.add_space(10.0f);
    menu_separator(body);
    body.add_space(8.0f);
    if (!view.categories.empty()) {
      shortcut_list(body, theme, id, view);
    } else if (empty_state(body, theme, texts, query, filter.has_value())) {
      query.clear();
      filter.reset();
      ctx.request_repaint();
    }
    state::write<std::string>(ctx, query_key, std::move(query));
    state::write<Filter>(ctx, category_key, filter);
    return 0;
  });

  const bool closed =
      resolve_decision(ctx, key_child(id, keys::kShortcutsClose), false, shown.outcome.closing());
  if (closed) {
    state::remove<std::string>(ctx, query_key);
    state::remove<Filter>(ctx, category_key);
  }
  return closed;
}

}  // namespace ostrel
