/*
 * Shows a trigger with the chosen option's label and, while open, a popup listing the options,
 * with a search field above them if the caller gave a query string. Select::show() handles the
 * click, passes a PopupList through show_select_popup() to popup_list(), and paints the trigger
 * last, when the popup's open state is settled. Filtering hides options but keeps their original
 * indexes, so row ids, cursor and selection all refer to the same positions. The cursor and the
 * open state are kept in the context between frames.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "components/control_common.h"
#include "ostrel/accessibility/descriptions.h"
#include "ostrel/components/search_field.h"
#include "ostrel/components/select.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/i18n/window.h"
#include "ostrel/primitives/face.h"
#include "ostrel/primitives/surface.h"
#include "ostrel/primitives/text.h"
#include "ui/area.h"
#include "ui/containers.h"
#include "ui/fonts.h"
#include "ui/unicode.h"

namespace ostrel {
namespace {

constexpr float kMinTriggerWidth = 72.0f;
// The floor for the popup's height, used by the setter and again when the height is fitted to the
// screen.
constexpr float kMinPopupHeight = 28.0f;
constexpr float kRowSpacing = 2.0f;

ui::FontId font(float size) {
  return ui::FontId{size, std::string(ui::kProportionalFamily)};
}

// The form labels and queries are compared in: white space trimmed, capitals by
// Unicode's case mapping.
std::string normalized(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  // Text made only of white space becomes empty, which the popup takes as no filter.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  // White space inside the text is kept. For "  ab " first is 2 and last is 3, so the length is 2.
  return ui::to_upper(text.substr(first, last - first + 1));
}

// Removes the first press of `key` held without Ctrl or Command.
bool take_plain_key(ui::Context& ctx, ui::Key key) {
  // Shift and Alt do not prevent a match, and each call takes one press, leaving any further ones
  // in the queue.
  auto& events = ctx.input_mut().events;
  const auto it = std::find_if(events.begin(), events.end(), [&](const ui::Event& e) {
    return e.kind == ui::EventKind::key && e.pressed && e.key == key &&
           !e.modifiers.command_held() && !e.modifiers.ctrl;
  });
  if (it == events.end()) return false;
  events.erase(it);
  return true;
}

// What the popup list needs from the control.
struct PopupList {
  ui::Id popup_id;
  // Whether opening the popup hands the keys to the list: the trigger gives up focus and the
  // cursor starts afresh.
  bool keyboard = false;
  bool opened_now = false;  // the popup opened in this pass
  // Borrowed from the caller; null means the popup has no search field and does not filter.
  std::string* query = nullptr;
  std::string search_placeholder;
  std::string clear_label;
  std::string empty_text;
  std::span<const SelectOption> options;
  // Points at the working copy in Select::show(), which has to outlive the popup pass. It is
  // dereferenced without a check.
  std::optional<std::size_t>* selection = nullptr;
  float width = 220.0f;
  float max_height = 340.0f;
};

// The separator strip before an option: 5 high, a 1-point line inset 6 at both ends.
void separator_strip(ui::Ui& ui, const Theme& theme) {
  // The space is taken even when the strip is out of view, so the list's height does not depend on
  // the scroll position.
  const ui::Rect r = ui.allocate_space({ui.available_size().x, 5.0f});
  if (!detail::visible_in(ui, r)) return;
  const float y = r.center().y;
  ui.painter().line_segment({r.min.x + 6.0f, y}, {r.max.x - 6.0f, y}, {1.0f, theme.border});
}

// Returns whether this pass changed the selection. Keys are handled before the rows are shown, so
// the rows already draw the moved cursor and the new choice.
bool popup_list(ui::Ui& ui, const Theme& theme, const PopupList& list) {
  ui::Context& ctx = ui.ctx();
  const Language language = active_language(ctx);
  const ui::Id list_id = list.popup_id;
  bool changed = false;
  ui.style_mut().spacing.item_spacing.y = 0.0f;  // the list's own spaces only

  if (list.query) {
    ui.add_space(2.0f);
    // An empty text here stands for the kit's own wording in the active language; the clear label
    // and the empty-list text follow the same rule.
    const std::string placeholder = list.search_placeholder.empty()
                                        ? std::string(kit_text(language, "search.placeholder"))
                                        : list.search_placeholder;
    const ui::Id search_id = list_id.with("search");
    // Focus is requested before the field is shown, through the id it will use. Doing so on later
    // frames too would pull the focus back each time the user moved it.
    if (list.opened_now) ctx.request_focus(search_input_id(search_id));
    // The empty id source has no effect because id() replaces the derived id.
    SearchField(std::string_view{}, *list.query)
        .id(search_id)
        .size(SearchFieldSize::Small)
        .width(std::max(ui.available_size().x - 4.0f, 72.0f))
        .label(placeholder)
        .clear_label(list.clear_label.empty() ? std::string(kit_text(language, "search.clear"))
                                              : list.clear_label)
        .show(ui);
    ui.add_space(3.0f);
    divider(ui, theme);
    ui.add_space(2.0f);
  }

  // The options that match the query, in order.
  const std::string query = list.query ? normalized(*list.query) : std::string();
  // Filled after the search field has run, so a letter typed in this frame already filters the
  // list. The query " ap " is compared as "AP" and matches both "Apple" and "Grape".
  std::vector<std::size_t> visible;
  for (std::size_t i = 0; i < list.options.size(); ++i) {
    if (query.empty() || normalized(list.options[i].label).find(query) != std::string::npos)
      visible.push_back(i);
  }

  // The keyboard cursor: cleared when a keyboard opening hands the list the keys,
  // otherwise following the row that has keyboard focus.
  const ui::Id cursor_key = key_child(list_id, keys::kOptionCursor);
  OptionCursor cursor = state::read_or<OptionCursor>(ctx, cursor_key, OptionCursor{});
  if (list.keyboard && list.opened_now) {
    cursor = OptionCursor{};
  } else if (const std::optional<ui::Id> focus = ctx.focused()) {
    for (std::size_t i : visible) {
      // Disabled rows cannot take the cursor, and rows hidden by the filter are not looked at.
      if (list.options[i].enabled && option_row_id(list_id, i) == *focus) {
        cursor.active = true;
        cursor.index = i;
      }
    }
  }
  // Kept to tell a real move from a step that wraps onto the same row, as happens with a single
  // enabled option; only a real move or a first step asks for scrolling.
  const OptionCursor before = cursor;
  const CursorStep step = step_option_cursor(ctx, visible, list.options, cursor);
  if (step.moved) {
    cursor.scroll_request = !before.active || before.index != cursor.index;
    ctx.request_repaint();
  }
  if (step.activate && cursor.active) {
    std::optional<std::size_t>& selection = *list.selection;
    // Choosing the option that is already selected closes the popup without reporting a change.
    if (!selection || *selection != cursor.index) {
      selection = cursor.index;
      changed = true;
    }
    ctx.close_popup();
  }

  if (visible.empty()) {
    ui.add_space(8.0f);
    const std::string& empty =
        list.empty_text.empty() ? std::string(kit_text(language, "select.empty")) : list.empty_text;
    const LaidOutText text = layout_single_line(ctx, empty, font(12.0f));
    // Text that could not be laid out still takes 12 points of height.
    const ui::Rect r = ui.allocate_space({ui.available_size().x, text ? text->size.y : 12.0f});
    if (text && detail::visible_in(ui, r))
      paint_laid_out_text(ui.painter(), {r.center().x - text->size.x * 0.5f, r.min.y}, text,
                          theme.text_muted);
    ui.add_space(8.0f);
  } else {
    bool rows_changed = false;
    ui::ScrollArea::vertical()
        .id_salt("options-scroll")
        .max_height(list.max_height)
        .show(ui, [&](ui::Ui& rows) {
          rows.style_mut().spacing.item_spacing.y = kRowSpacing;
          bool first = true;
          for (std::size_t i : visible) {
            // The first visible row gets no strip, even when the filter has hidden the options
            // that came before it.
            if (!first && list.options[i].separator_before == 1) separator_strip(rows, theme);
            first = false;
            // `|=` evaluates its right side in any case, so the rows after a clicked one are still
            // shown in this pass.
            rows_changed |=
                show_option_row(rows, list_id, i, list.options[i], *list.selection, theme, cursor);
          }
        });
    changed |= rows_changed;
  }
  // A scroll request lasts for one pass. If it were stored, the list would be pulled back to the
  // cursor on each frame and could not be scrolled away from it.
  cursor.scroll_request = false;
  state::write(ctx, cursor_key, cursor);
  return changed;
}

}  // namespace

// ---- the cursor and the rows ----

CursorStep step_option_cursor(ui::Context& ctx, std::span<const std::size_t> visible,
                              std::span<const SelectOption> options, OptionCursor& cursor) {
  std::vector<std::size_t> enabled;
  for (std::size_t i : visible)
    if (i < options.size() && options[i].enabled) enabled.push_back(i);
  // With nothing to choose, the keys are left in the queue.
  if (enabled.empty()) return {};
  // A cursor on a row that the filter has hidden is not found and counts as no cursor below.
  const auto at =
      cursor.active ? std::find(enabled.begin(), enabled.end(), cursor.index) : enabled.end();
  if (take_plain_key(ctx, ui::Key::enter)) {
    // Enter without a usable cursor takes the first enabled match, so typing a query and pressing
    // Enter picks the top hit.
    if (at == enabled.end()) cursor = OptionCursor{true, enabled.front(), cursor.scroll_request};
    return {false, true};
  }
  int step = 0;
  // Enter comes before the arrows and Down before Up; whichever is not taken stays in the queue.
  if (take_plain_key(ctx, ui::Key::arrow_down)) {
    step = 1;
  } else if (take_plain_key(ctx, ui::Key::arrow_up)) {
    step = -1;
  }
  if (step == 0) return {};
  const std::size_t n = enabled.size();
  std::size_t next;
  if (at == enabled.end()) {
    // Without a cursor, Down enters the list at the first enabled option and Up at the last.
    next = step > 0 ? 0 : n - 1;
  } else {
    const auto k = static_cast<std::size_t>(at - enabled.begin());
    // Both directions wrap. Adding n first keeps the unsigned value from going below zero: k = 0
    // of 3 moving up gives (0 + 3 - 1) % 3 = 2.
    next = step > 0 ? (k + 1) % n : (k + n - 1) % n;
  }
  cursor.active = true;
  // `enabled` holds option indexes, so the cursor stores a position in the full list and not one
  // in the filtered list.
  cursor.index = enabled[next];
  return {true, false};
}

// Built from the option's original index, so a row keeps its id, and with it its focus, while the
// filter changes around it.
ui::Id option_row_id(ui::Id list_id, std::size_t row) {
  return list_id.with("option", row);
}

// Shows one row and returns whether a click on it changed the selection. It only reads the cursor;
// moving it is step_option_cursor()'s work.
bool show_option_row(ui::Ui& ui, ui::Id list_id, std::size_t row, const SelectOption& option,
                     std::optional<std::size_t>& selection, const Theme& theme,
                     const OptionCursor& cursor) {
  ui::Context& ctx = ui.ctx();
  const bool described = option.description.has_value();
  const ui::Vec2 size{ui.available_size().x, described ? 40.0f : 28.0f};
  ui::Response r;
  ui.add_enabled_ui(option.enabled, [&](ui::Ui& scope) {
    const ui::Rect rect = scope.allocate_space(size);
    // A disabled row still gets a response, which its description and tooltip need, but it does
    // not sense clicks.
    r = scope.interact(rect, option_row_id(list_id, row),
                       option.enabled ? ui::Sense::click_only() : ui::Sense::hover());
  });
  const ui::Rect rect = r.rect;
  const bool selected = selection && *selection == row;
  const bool under_cursor = cursor.active && cursor.index == row;
  // Done outside the visibility check below, because a row that is out of view is the one that
  // needs scrolling to.
  if (under_cursor && cursor.scroll_request) ctx.scroll_to_rect(rect);
  describe(r, [&] { return select_row_info(option.enabled, option.label, selected); });

  const bool flat = flat_controls(ctx);
  const float content_x = rect.min.x + 8.0f + (detail::has_icon(option.icon) ? 22.0f : 0.0f);
  // The 24 points on the right are kept for the check mark, which covers 5.75 to 20.25 points from
  // the edge. The floor of 8 keeps the room positive in a very narrow list.
  const float text_room = std::max(rect.max.x - 24.0f - content_x, 8.0f);
  // Both texts are laid out even for rows out of view, since their widths also decide about the
  // tooltip further down.
  const LaidOutText label = layout_single_line(ctx, option.label, font(13.0f));
  const LaidOutText description =
      described ? layout_single_line(ctx, *option.description, font(11.0f)) : nullptr;
  if (detail::visible_in(ui, rect)) {
    ui::Painter painter = ui.painter().with_clip_rect(ui.clip_rect().intersect(rect));
    if (!option.enabled) painter.set_opacity(0.45f);
    const ui::CornerRadius radius = ui::CornerRadius::same(flat ? 5.0f : 3.0f);
    const float cy = rect.center().y;
    if (selected) {
      painter.rect_filled(rect, radius, theme.accent_soft);
    } else if (r.hovered || r.has_focus || under_cursor) {
      painter.rect_filled(rect, radius,
                          flat ? mix_colors(theme.raised, theme.text, 0.08f) : theme.hover);
      if (under_cursor)
        painter.line_segment({rect.min.x + 1.0f, rect.min.y + 6.0f},
                             {rect.min.x + 1.0f, rect.max.y - 6.0f}, {2.0f, theme.accent_text});
    }
    if (r.has_focus)
      painter.rect_stroke(rect.shrink(0.5f), ui::CornerRadius::same(3.0f), {1.0f, theme.accent},
                          ui::StrokeKind::inside);
    if (detail::has_icon(option.icon))
      paint_icon(option.icon, painter,
                 detail::rect_around({rect.min.x + 15.5f, cy}, {15.0f, 15.0f}),
                 selected ? theme.accent_text : theme.text_muted);
    // Text that is too long is cut at this clip without an ellipsis; the tooltip then gives it in
    // full.
    const ui::Painter text_painter = painter.with_clip_rect(painter.clip_rect().intersect(
        ui::Rect{{content_x, rect.min.y}, {rect.max.x - 24.0f, rect.max.y}}));
    const ui::Color32 label_colour = selected ? theme.accent_text : theme.text;
    if (label) {
      const float y = described ? rect.min.y + 5.0f : cy - label->size.y * 0.5f;
      paint_laid_out_text(text_painter, {content_x, y}, label, label_colour);
    }
    if (description)
      paint_laid_out_text(text_painter, {content_x, rect.min.y + 22.0f}, description,
                          theme.text_muted);
    if (selected)
      paint_icon(Icon::Check, painter,
                 detail::rect_around({rect.max.x - 13.0f, cy}, {14.5f, 14.5f}), theme.accent_text);
  }

  bool changed = false;
  if (r.clicked() && option.enabled) {
    // Compared before the selection is overwritten, so clicking the selected row closes the popup
    // but returns false.
    changed = !selection || *selection != row;
    if (changed) selection = row;
    ctx.close_popup();
    // Uses up the key press that activated the row, so that it does not activate anything else in
    // this frame.
    if (r.has_focus) detail::consume_activation_keys(ctx);
  }
  const bool cut =
      (label && label->size.x > text_room) || (description && description->size.x > text_room);
  if (cut)
    ui::show_tooltip_text(r, described ? option.label + "\n" + *option.description : option.label);
  return changed;
}

// ---- the trigger ----

void paint_select_trigger(ui::Ui& ui, const Theme& theme, const SelectTrigger& t) {
  ui::Context& ctx = ui.ctx();
  const ui::Rect rect = t.rect;
  const bool enabled = ui.is_enabled();
  const bool flat = flat_controls(ctx);
  // An open trigger keeps its hover look wherever the pointer is, unless it is disabled.
  const float h = detail::hover_amount(theme, ctx, t.popup_id, t.open ? enabled : t.hovered);
  // The variant is the style plus one, so style 0 gives the variant with value 1. The sum is cut
  // to a byte, which turns 255 into 0, and values beyond Danger fall back to Secondary.
  const auto variant_byte = static_cast<std::uint8_t>(t.style + 1);
  const ControlVariant v = variant_byte <= static_cast<std::uint8_t>(ControlVariant::Danger)
                               ? static_cast<ControlVariant>(variant_byte)
                               : ControlVariant::Secondary;
  const ControlPalette on = control_palette(theme, v, true, std::nullopt);
  const ControlPalette off = control_palette(theme, v, false, std::nullopt);
  const ui::Painter painter = ui.painter().with_clip_rect(ui.clip_rect().intersect(rect));
  // Clamped first because converting a float outside the byte's range is undefined.
  const auto radius = static_cast<std::uint8_t>(std::clamp(t.radius, 0.0f, 255.0f));
  const ui::Color32 fill = t.open ? on.fill : mix_colors(off.fill, off.hover_fill, h);
  paint_control_face(painter, rect, radius, fill, off.border, FaceState{t.open, v, std::nullopt},
                     t.open);
  const float cy = rect.center().y;
  // Styles with the lowest bit set get a line along the bottom edge while closed, except in the
  // flat look.
  if ((t.style & 1) && !t.open && !flat) {
    painter.line_segment({rect.min.x + 7.0f, rect.max.y - 1.0f},
                         {rect.max.x - 7.0f, rect.max.y - 1.0f},
                         {1.0f, scale_color(theme.border, 0.43f + 0.32f * h)});
  }
  if (t.focused && enabled) {
    painter.rect_stroke(rect.expand(0.75f), ui::CornerRadius::same(t.radius), {1.5f, theme.accent},
                        ui::StrokeKind::inside);
  }
  // The label starts 10 points in, or 31 with an icon, which itself covers 9.5 to 24.5 points.
  float start = rect.min.x + 10.0f;
  if (detail::has_icon(t.icon)) {
    paint_icon(t.icon, painter, detail::rect_around({rect.min.x + 17.0f, cy}, {15.0f, 15.0f}),
               t.open ? on.content : theme.text_muted);
    start = rect.min.x + 31.0f;
  }
  // The room left before the arrow: a trigger 200 wide with an icon in the non-flat look leaves
  // 200 - 30 - 31 = 139 points.
  const float limit = std::max(rect.max.x - (flat ? 25.0f : 30.0f) - start, 8.0f);
  const ElidedLine label = layout_elided(ctx, t.label, font(t.font_size), limit);
  if (label.text) {
    const ui::Color32 colour = t.open ? on.content : t.chosen ? theme.text : theme.text_muted;
    paint_laid_out_text(painter, {start, cy - label.text->size.y * 0.5f}, label.text, colour);
  }
  if (!flat) {
    const float x = rect.max.x - 25.0f;
    painter.line_segment({x, cy - 5.5f}, {x, cy + 5.5f},
                         {1.0f, t.open ? theme.border : scale_color(theme.border, 0.76f)});
  }
  const float u = animate_bool_themed(theme, ctx, key_child(t.popup_id, keys::kUnfold), t.open,
                                      detail::kHoverSeconds, Easing::EaseOutCubic);
  const float c = rect.max.x - 14.0f;
  // The arrow turns over by changing the sign of d: at u = 0 it is 1.65 and the tip points down,
  // at 0.5 the line is flat, and at 1 it is -1.65 and the tip points up.
  const float d = 1.65f * (1.0f - 2.0f * u);
  painter.polyline({{c - 3.75f, cy - d}, {c, cy + d}, {c + 3.75f, cy - d}},
                   {1.5f, t.open ? on.content : mix_colors(theme.text_muted, theme.text, h)},
                   ui::LineCap::round, ui::LineJoin::round);
}

// ---- the popup ----

SelectPopupLimits select_popup_limits(ui::Rect screen, ui::Rect trigger, float popup_width,
                                      float max_height, bool with_query) {
  // The height is fitted to the larger of the two gaps, since the popup can open on either side of
  // the trigger.
  const float below = screen.max.y - trigger.max.y;
  const float above = trigger.min.y - screen.min.y;
  // Rounding to 1/32 of a point stops tiny layout differences from changing the height: 300.01
  // becomes 300.
  const float space = std::round(std::max(below, above) * 32.0f) / 32.0f;
  // Room set aside for what surrounds the list, with more of it when there is a search field.
  const float usable = space - (with_query ? 60.0f : 18.0f);
  const float limit =
      std::isfinite(max_height) ? std::max(max_height, kMinPopupHeight) : kMinPopupHeight;
  // On a screen 800 high with the trigger from 100 to 128, the gap below is 672. With a search
  // field 612 of it is usable, so a limit of 340 holds; a gap of 200 would give 140 instead. A
  // popup 400 wide on a screen 320 wide is cut to 296.
  return {std::min(limit, std::max(kMinPopupHeight, usable)),
          std::min(popup_width, std::max(screen.width() - 24.0f, 140.0f))};
}

// Runs `add` inside the popup while it is open and returns whether it was shown. With the popup
// closed `add` is not called, so results it writes keep their starting values.
bool show_select_popup(ui::Ui& ui, const ui::Response& trigger, ui::Id popup_id, const Theme& theme,
                       float width, const std::function<void(ui::Ui&)>& add) {
  ui::Context& ctx = ui.ctx();
  if (!ctx.is_popup_open(popup_id)) return false;
  const bool flat = flat_controls(ctx);
  // Changes go into a copy, so the menu look stays within the popup and the caller's style is
  // untouched.
  auto style = std::make_shared<ui::Style>(ui.style());
  style->spacing.menu_margin = ui::Margin::same(5.0f);
  style->spacing.menu_width = width;
  ui::Visuals& v = style->visuals;
  v.window_fill = theme.raised;
  v.window_stroke = {1.0f, theme.border};
  const std::uint8_t shadow_alpha = flat ? (theme.dark ? 90 : 35) : (theme.dark ? 168 : 36);
  const ui::Color32 shadow_colour(0, 0, 0, shadow_alpha);
  if (flat) {
    v.menu_corner_radius = ui::CornerRadius::same(8.0f);
    v.popup_shadow = ui::Shadow{{0.0f, 5.0f}, 16.0f, 0.0f, shadow_colour};
  } else {
    v.menu_corner_radius = ui::CornerRadius::same(6.0f);
    v.popup_shadow = theme.dark ? ui::Shadow{{0.0f, 18.0f}, 44.0f, 0.0f, shadow_colour}
                                : ui::Shadow{{0.0f, 14.0f}, 36.0f, 0.0f, shadow_colour};
  }
  const float margin = 10.0f;  // both sides of the menu margin
  const std::optional<ui::AreaResponse> shown = ui::show_popup_below_or_above(
      ui, popup_id, trigger, ui::PopupCloseBehavior::close_on_click_outside,
      [&](ui::Ui& p) {
        // The body is exactly as wide as the popup leaves inside its margin.
        const float w = std::max(width - margin, 80.0f);
        // The huge height lets the content grow freely; only the width is fixed, for example 210
        // for a popup of 220.
        ui::Ui body = p.child(ui::Rect::from_min_size(p.cursor(), {w, 1e30f}),
                              ui::Layout::top_down(), "select-body");
        body.set_min_width(w);
        with_scoped_theme(body, theme, add);
        // Claims the space the body really used in the popup's own layout, in place of the huge
        // rectangle it was given.
        p.allocate_rect(body.min_rect(), ui::Sense::hover());
      },
      style);
  if (!shown) return false;
  // In a sizing pass the rectangle is not final yet, so a highlight would be painted in the wrong
  // place.
  if (!flat && !shown->sizing_pass) {
    const ui::Color32 highlight =
        theme.dark ? ui::Color32(24, 24, 24, 24) : ui::Color32(150, 150, 150, 150);
    // Painted on the popup's own layer; the painter of `ui` belongs to the layer that holds the
    // trigger.
    paint_inset_highlight(
        ui::Painter(ctx, ui::LayerId{ui::Order::foreground, popup_id}, ctx.screen_rect()),
        shown->rect, ui::CornerRadius::same(6.0f), highlight);
  }
  return true;
}

// ---- the control ----

Select::Select(std::string_view id_source) : id_source_(id_source) {}

Select& Select::min_width(float width) {
  // Sets the width show() asks for. With less room the trigger shrinks to fit, but not below 72
  // points, and a non-finite value changes nothing.
  if (std::isfinite(width)) {
    width_ = std::max(width, kMinTriggerWidth);
  }
  return *this;
}
Select& Select::popup_width(float width) {
  if (std::isfinite(width)) popup_width_ = width;
  return *this;
}
Select& Select::placeholder(std::string text) {
  placeholder_ = std::move(text);
  return *this;
}
Select& Select::query(std::string& text) {
  // Keeps a pointer, so the string has to live as long as show() may be called. Having one is also
  // what turns the search field on.
  query_ = &text;
  return *this;
}
Select& Select::search_placeholder(std::string text) {
  search_placeholder_ = std::move(text);
  return *this;
}
Select& Select::clear_label(std::string text) {
  clear_label_ = std::move(text);
  return *this;
}
Select& Select::empty_text(std::string text) {
  empty_text_ = std::move(text);
  return *this;
}
Select& Select::max_popup_height(float height) {
  // Unlike the width setters, a non-finite value is not ignored here: it sets the smallest height.
  max_popup_height_ = std::isfinite(height) ? std::max(height, kMinPopupHeight) : kMinPopupHeight;
  return *this;
}
Select& Select::keyboard(bool on) {
  keyboard_ = on;
  return *this;
}
Select& Select::trigger_style(std::uint8_t style) {
  trigger_style_ = style;
  return *this;
}
Select& Select::size(ButtonSize size) {
  size_ = size;
  return *this;
}
Select& Select::default_icon(Icon icon) {
  default_icon_ = icon;
  return *this;
}

ui::Response Select::show(ui::Ui& ui, std::optional<std::size_t>& selection,
                          std::span<const SelectOption> options) const {
  const Theme theme = Theme::for_ui(ui);
  ui::Context& ctx = ui.ctx();
  const ui::Id control_id = ui.id().with(id_source_);
  const ui::Id popup_id = ui::popup_id_of(control_id);
  const bool enabled = ui.is_enabled();
  // A control that becomes disabled while open closes its popup, which could otherwise still
  // change the selection.
  if (!enabled && ctx.is_popup_open(popup_id)) ctx.close_popup(popup_id);

  const detail::SizeClassMetrics m =
      detail::size_class_metrics(static_cast<std::uint8_t>(size_), theme.comfortable);
  const float avail = ui.available_size().x;
  // A NaN width means that the trigger fills the available width.
  const float unclamped = std::isnan(width_) ? avail : std::min(width_, avail);
  const float width = std::max(unclamped, kMinTriggerWidth);
  ui::Response response =
      ui.interact(ui.allocate_space({width, m.height}), control_id, ui::Sense::click_only());

  const Language language = active_language(ctx);
  // A selection past the end of the options is treated as none and shows the prompt.
  const bool chosen = selection && *selection < options.size();
  // Views text owned by the option, the placeholder or the catalog. It is taken before the popup
  // runs, so in the frame of a pick the trigger still shows the old choice.
  std::string_view label;
  Icon icon = default_icon_;
  if (chosen) {
    const SelectOption& o = options[*selection];
    label = o.label;
    // An option without an icon leaves the control's default one in place.
    if (detail::has_icon(o.icon)) icon = o.icon;
  } else {
    label = placeholder_ ? std::string_view(*placeholder_) : kit_text(language, "select.prompt");
  }
  describe(response, [&] { return select_info(response.enabled, label); });

  bool opened_now = false;
  if (enabled && response.clicked()) {
    // Read before the toggle, because only a click that opens the popup should run the setup
    // below.
    const bool was_open = ctx.is_popup_open(popup_id);
    ctx.toggle_popup(popup_id);
    if (response.key_activated) detail::consume_activation_keys(ctx);
    if (!was_open) {
      opened_now = true;
      if (keyboard_) {
        response.surrender_focus();
        // Without this, the Enter that opened the popup would reach step_option_cursor() in the
        // same frame and pick the first enabled option at once.
        ctx.input_mut().consume_key_presses(ui::Key::enter);
      }
      // Each opening starts from the full list and not from the last search.
      if (query_) query_->clear();
    }
  }

  const SelectPopupLimits limits = select_popup_limits(
      ctx.screen_rect(), response.rect, popup_width_.value_or(std::max(unclamped, 220.0f)),
      max_popup_height_, query_ != nullptr);
  bool changed = false;
  // The popup works on a copy, and the caller's selection is written only when a change is
  // reported.
  std::optional<std::size_t> picked = selection;
  PopupList list;
  list.popup_id = popup_id;
  list.keyboard = keyboard_;
  list.opened_now = opened_now;
  list.query = query_;
  list.search_placeholder = search_placeholder_.value_or(std::string());
  list.clear_label = clear_label_.value_or(std::string());
  list.empty_text = empty_text_.value_or(std::string());
  list.options = options;
  list.selection = &picked;
  list.width = limits.width;
  list.max_height = limits.max_height;
  // The callback captures locals by reference, which works because the popup body runs within this
  // call.
  show_select_popup(ui, response, popup_id, theme, limits.width,
                    [&](ui::Ui& p) { changed = popup_list(p, theme, list); });
  if (changed) {
    selection = picked;
    response.mark_changed();
  }

  if (detail::visible_in(ui, response.rect)) {
    SelectTrigger t;
    t.rect = response.rect;
    t.popup_id = popup_id;
    t.radius = rounded_radius(ui, size_ == ButtonSize::Large ? 5.0f : 4.0f);
    t.font_size = m.text_size;
    t.style = trigger_style_;
    // Asked again after the popup has run, since a pick may have closed it in this frame.
    t.open = ctx.is_popup_open(popup_id);
    t.hovered = response.hovered;
    t.focused = response.has_focus;
    t.chosen = chosen;
    t.icon = icon;
    t.label = label;
    paint_select_trigger(ui, theme, t);
  }
  return response;
}

// Wraps show() for callers that keep a plain index. With no options nothing is selected and the
// index is left alone.
ui::Response Select::show_index(ui::Ui& ui, std::size_t& index,
                                std::span<const SelectOption> options) const {
  std::optional<std::size_t> selection;
  // An index past the end is shown as the last option: 9 with three options appears as 2. The
  // limited value is not written back by itself.
  if (!options.empty()) selection = std::min(index, options.size() - 1);
  const std::optional<std::size_t> shown = selection;
  ui::Response r = show(ui, selection, options);
  // The change mark is worked out afresh, so that it is set exactly when the index is written,
  // that is when the pick differs from the option shown.
  r.changed = false;
  if (selection && selection != shown) {
    index = *selection;
    r.mark_changed();
  }
  return r;
}

}  // namespace ostrel
