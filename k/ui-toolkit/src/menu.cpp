#include "ui/menu.h"

#include <algorithm>
#include <vector>

#include "context_impl.h"
#include "ui/containers.h"
#include "ui/widgets.h"

namespace ui {
namespace {

MenuState& state_of(Context& ctx, Id menu) {
  return ctx.memory().get_or_insert<MenuState>(menu_state_id(menu), MenuState{});
}

// The open item of a menu, forgotten when the menu was not shown in the previous pass
// (a menu shown again starts with its submenus closed) or the item was not shown in this
// or the previous pass.
std::optional<Id> live_open_item(Context& ctx, Id menu) {
  MenuState& st = state_of(ctx, menu);
  if (st.open_item) {
    const std::uint64_t pass = ctx.cumulative_pass_nr();
    auto sub = ctx.memory().read<MenuState>(menu_state_id(*st.open_item));
    if (st.last_visible_pass + 1 < pass || !sub || sub->last_visible_pass + 1 < pass)
      st.open_item.reset();
  }
  return st.open_item;
}

// A menu popup's style: the opener's, with the menu look, then the configuration's.
StylePtr popup_style(const Style& opener, const MenuConfig& config) {
  auto s = std::make_shared<Style>(opener);
  menu_style(*s);
  if (config.style) config.style(*s);
  return s;
}

// Rows of a menu: top-down, stretched to the menu width.
void menu_rows(Ui& ui, const std::function<void(Ui&)>& add) {
  const float width = ui.style().spacing.menu_width;
  Ui rows = ui.child(Rect{ui.cursor(), {ui.cursor().x + width, ui.max_rect().max.y}},
                     Layout{Direction::top_down, Align::min, true});
  if (add) add(rows);
  Rect used = rows.min_rect();
  used.max.x = std::max(used.max.x, used.min.x + width);
  ui.allocate_rect(used, Sense::hover());
}

AreaResponse show_menu_area(Context& ctx, Id popup_id, Vec2 pos, const MenuConfig& config,
                            StylePtr style, bool enabled, const std::function<void(Ui&)>& add) {
  MenuConfig inner = config;
  inner.is_bar = false;
  auto inner_ptr = std::make_shared<const MenuConfig>(std::move(inner));
  AreaResponse r = Area(popup_id)
                       .order(Order::foreground)
                       .fixed_pos(pos)
                       .kind(UiKind::popup)
                       .enabled(enabled)
                       .style(std::move(style))
                       .show(ctx, [&](Ui& pui) {
                         pui.set_menu_config(inner_ptr);
                         Frame::popup(pui.style()).show(pui, [&](Ui& f) { menu_rows(f, add); });
                       });
  state_of(ctx, popup_id).last_visible_pass = ctx.cumulative_pass_nr();
  return r;
}

bool point_in_triangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
  auto cross = [](Vec2 u, Vec2 v) { return u.x * v.y - u.y * v.x; };
  const float d1 = cross(b - a, p - a), d2 = cross(c - b, p - b), d3 = cross(a - c, p - c);
  const bool neg = d1 < 0 || d2 < 0 || d3<0, pos = d1> 0 || d2 > 0 || d3 > 0;
  return !(neg && pos);
}

Rect area_rect(Context& ctx, Id id) {
  auto st = ctx.memory().read<AreaState>(id);
  if (!st || !st->size) return Rect::nothing();
  return Rect::from_min_size(st->pos, *st->size);
}

// Escape (after the contents, which may handle it themselves) closes an open menu, and so
// do clicks by the configuration: inside the menu (the popup or any submenu of its open
// chain) they close it only when its rows close on click; a click on the opener or on a
// submenu row never closes it, a secondary click only when outside.
void close_by_keys_and_clicks(Context& ctx, Id popup_id, const AreaResponse& r,
                              const MenuConfig& config, Id opener) {
  if (ctx.input_mut().consume_key(Modifiers::none(), Key::escape)) {
    ctx.close_popup(popup_id);
    return;
  }
  ContextImpl& impl = ctx.impl();
  if (config.close_behavior == PopupCloseBehavior::ignore_clicks || impl.clicked_submenu_row)
    return;
  auto inside = [&](Vec2 at) {
    if (r.rect.contains(at)) return true;
    std::vector<Id> seen{popup_id};
    for (std::optional<Id> item = live_open_item(ctx, popup_id); item;
         item = live_open_item(ctx, *item)) {
      if (std::find(seen.begin(), seen.end(), *item) != seen.end()) break;
      seen.push_back(*item);
      if (area_rect(ctx, *item).contains(at)) return true;
    }
    return false;
  };
  const bool on_opener = !opener.is_null() && impl.clicked_id[0] == opener;
  if (impl.click_pos && !on_opener &&
      (config.close_behavior == PopupCloseBehavior::close_on_click || !inside(*impl.click_pos)))
    ctx.close_popup(popup_id);
  else if (impl.secondary_click_pos && !inside(*impl.secondary_click_pos))
    ctx.close_popup(popup_id);
}

// How long a submenu stays open while the pointer heads for it across its parent.
constexpr double kHoverIntentSeconds = 0.3;

// Since when, and from where, the pointer has been heading for an open submenu.
struct HoverIntent {
  double since = 0.0;
  Vec2 apex;
};

// Where a context menu opens: kept under its popup id while it is open.
struct ContextMenuPlace {
  Vec2 pos;
};

}  // namespace

void menu_style(Style& style) {
  style.spacing.button_padding = {2.0f, 0.0f};
  Widgets& w = style.visuals.widgets;
  for (WidgetVisuals* v : {&w.inactive, &w.hovered, &w.active, &w.open}) v->bg_stroke = Stroke{};
  w.inactive.weak_bg_fill = Color32::transparent();
}

std::optional<Id> menu_open_item(Context& ctx, Id menu) {
  return live_open_item(ctx, menu);
}

void set_menu_open_item(Context& ctx, Id menu, std::optional<Id> item) {
  state_of(ctx, menu).open_item = item;
}

void mark_menu_shown(Context& ctx, Id menu) {
  state_of(ctx, menu).last_visible_pass = ctx.cumulative_pass_nr();
}

bool is_in_menu(const Ui& ui) {
  for (const Ui* u = &ui; u; u = u->parent()) {
    if (u->menu_config()) return true;
    if (u->kind() == UiKind::menu || u->kind() == UiKind::popup || u->kind() == UiKind::root) break;
  }
  return false;
}

std::optional<AreaResponse> context_menu(const Response& widget,
                                         const std::function<void(Ui&)>& add) {
  if (!widget.ctx) return std::nullopt;
  Context& ctx = *widget.ctx;
  ContextImpl& impl = ctx.impl();
  const Id popup_id = context_menu_id(widget.id);
  // A widget with a context menu takes clicks (a label among them): from the next pass on
  // a secondary press lands on it.
  impl.add_click_sense(widget.id);
  const bool by_key =
      widget.has_focus && ctx.input_mut().consume_key(Modifiers::none(), Key::context_menu);
  if (widget.enabled && (widget.clicked_secondary || widget.long_touched || by_key)) {
    // At the pointer (a touch screen's long touch counts as a secondary click); from the
    // keyboard with the pointer away, at the widget.
    std::optional<Vec2> at = widget.clicked_secondary ? impl.secondary_click_pos : std::nullopt;
    if (!at) at = ctx.pointer_hover_pos();
    if (!at) at = ctx.layer_transform(widget.layer).apply(widget.rect.center());
    impl.context_menu_request = ContextImpl::ContextMenuRequest{popup_id, *at};
  }
  if (!ctx.is_popup_open(popup_id)) return std::nullopt;
  const auto place = ctx.memory().read<ContextMenuPlace>(popup_id);
  if (!place) {
    ctx.close_popup(popup_id);
    return std::nullopt;
  }
  // The context's style and the default menu behaviour: rows close it when clicked.
  const MenuConfig config;
  AreaResponse r = show_menu_area(ctx, popup_id, place->pos, config,
                                  popup_style(*ctx.style(), config), true, add);
  if (ctx.is_popup_open(popup_id)) impl.popups().last_shown_pass = ctx.cumulative_pass_nr();
  close_by_keys_and_clicks(ctx, popup_id, r, config, Id::null());
  return r;
}

bool is_context_menu_open(const Response& widget) {
  return widget.ctx && widget.ctx->is_popup_open(context_menu_id(widget.id));
}

void open_requested_context_menu(Context& ctx) {
  ContextImpl& impl = ctx.impl();
  if (!impl.context_menu_request) return;
  const auto [popup_id, pos] = *impl.context_menu_request;
  impl.context_menu_request.reset();
  ctx.open_popup(popup_id);
  ctx.memory().write(popup_id, ContextMenuPlace{pos});
  // Shown from the pass run again (a menu opened before is shown at once, a new one
  // measured first); with no pass left, from the next frame.
  ctx.request_discard("open the requested context menu");
  ctx.request_repaint();
}

MenuConfig menu_config_of(const Ui& ui) {
  for (const Ui* u = &ui; u; u = u->parent()) {
    if (u->menu_config()) return *u->menu_config();
    if (u->kind() == UiKind::menu || u->kind() == UiKind::popup || u->kind() == UiKind::root) break;
  }
  return MenuConfig{};
}

Id enclosing_menu_id(const Ui& ui) {
  for (const Ui* u = &ui; u; u = u->parent())
    if (u->kind() == UiKind::popup || u->kind() == UiKind::menu) return u->id();
  return Id::null();
}

const Ui& menu_root(const Ui& ui) {
  const Ui* u = &ui;
  while (u->parent() && !u->menu_config() && u->kind() != UiKind::menu &&
         u->kind() != UiKind::popup && u->kind() != UiKind::root)
    u = u->parent();
  return *u;
}

void close_menu(Context& ctx) {
  ctx.close_popup();
}

Response menu_bar(Ui& ui, MenuConfig config, const std::function<void(Ui&)>& add) {
  config.is_bar = true;
  const float h = ui.style().spacing.interact_size.y;
  const Rect rect = Rect::from_min_size(ui.cursor(), {ui.available_size().x, h});
  Ui bar = ui.child(rect, Layout::left_to_right(Align::center), "menu_bar");
  bar.set_kind(UiKind::menu);
  bar.set_menu_config(std::make_shared<const MenuConfig>(std::move(config)));
  if (add) add(bar);
  return ui.allocate_rect(rect.union_with(bar.min_rect()), Sense::hover());
}

std::optional<AreaResponse> menu_popup(Ui& ui, const Response& opener,
                                       const std::function<void(Ui&)>& add) {
  return menu_popup(ui, menu_config_of(ui), opener, add);
}

std::optional<AreaResponse> menu_popup(Ui& ui, const MenuConfig& config, const Response& opener,
                                       const std::function<void(Ui&)>& add, bool force_shown) {
  Context& ctx = ui.ctx();
  const Id popup_id = opener.id.with("popup");
  if (!force_shown && !ctx.is_popup_open(popup_id)) return std::nullopt;
  const Vec2 pos = opener.rect.is_finite() && opener.rect.width() >= 0.0f
                       ? Vec2{opener.rect.min.x, opener.rect.max.y}
                       : ui.cursor();
  AreaResponse r = show_menu_area(ctx, popup_id, pos, config, popup_style(ui.style(), config),
                                  ui.is_enabled(), add);
  if (ctx.is_popup_open(popup_id)) ctx.impl().popups().last_shown_pass = ctx.cumulative_pass_nr();

  close_by_keys_and_clicks(ctx, popup_id, r, config, opener.id);
  return r;
}

std::pair<Response, bool> menu_button(Ui& ui, std::string_view label,
                                      const std::function<void(Ui&)>& add) {
  const Response b = button(ui, label);
  if (b.clicked()) ui.ctx().toggle_popup(b.id.with("popup"));
  const bool shown = menu_popup(ui, b, add).has_value();
  return {b, shown};
}

std::optional<AreaResponse> submenu(Ui& ui, const Response& row,
                                    const std::function<void(Ui&)>& add) {
  return submenu(ui, menu_config_of(ui), row, add);
}

std::optional<AreaResponse> submenu(Ui& ui, const MenuConfig& config, const Response& row,
                                    const std::function<void(Ui&)>& add) {
  Context& ctx = ui.ctx();
  const Id parent = enclosing_menu_id(ui);
  const Id menu = parent.is_null() ? ui.id() : parent;
  const Id sub_id = row.id.with("submenu");
  const std::optional<Id> open_item = live_open_item(ctx, menu);
  bool open = open_item == sub_id;

  const Vec2 half_spacing = ui.item_spacing() * 0.5f;
  const Rect hover_rect{row.rect.min - half_spacing, row.rect.max + half_spacing};
  const auto& pointer = ctx.input().pointer;
  const bool over_row =
      pointer.pos && hover_rect.contains(*pointer.pos) && ctx.layer_at(*pointer.pos) == row.layer;
  if (ui.is_enabled() && row.enabled) {
    if ((row.clicked() && !open) || (over_row && !open_item)) {
      state_of(ctx, menu).open_item = sub_id;
      state_of(ctx, sub_id).open_item.reset();
      open = true;
    }
    if (row.clicked()) ctx.impl().clicked_submenu_row = true;
    if (row.clicked() || row.pressed) ctx.move_to_top(LayerId{Order::foreground, sub_id});
  }
  if (!open) return std::nullopt;

  // To the right of the row, its first row level with the row.
  const StylePtr style = popup_style(ui.style(), config);
  const Frame frame = Frame::popup(*style);
  const float left = frame.inner_margin.left + frame.stroke.width;
  const float right = frame.inner_margin.right + frame.stroke.width;
  const float top = frame.inner_margin.top + frame.stroke.width;
  const float bottom = frame.inner_margin.bottom + frame.stroke.width;
  const Vec2 pos{row.rect.max.x + (left + right) * 0.5f + 2.0f,
                 row.rect.min.y - (top + bottom) * 0.5f};
  AreaResponse r = show_menu_area(ctx, sub_id, pos, config, style, ui.is_enabled(), add);

  // Leaving the row for another part of the enclosing menu closes the submenu, unless
  // the pointer is on its way to it: inside the triangle from where it left towards the
  // submenu's near edge, for at most the hover-intent time.
  const Id intent_id = sub_id.with("hover-intent");
  if (pointer.pos && !r.sizing_pass && !over_row && !r.rect.contains(*pointer.pos) &&
      ctx.layer_at(*pointer.pos) == ui.layer_id()) {
    const float near_x = r.rect.center().x >= row.rect.center().x ? r.rect.min.x : r.rect.max.x;
    const Vec2 top{near_x, r.rect.min.y}, bottom{near_x, r.rect.max.y};
    const double now = ctx.input().time;
    auto intent = ctx.memory().read<HoverIntent>(intent_id);
    if (!intent) {
      const Vec2 from = *pointer.pos - pointer.delta;
      if (pointer.moved && (pointer.delta.x != 0.0f || pointer.delta.y != 0.0f) &&
          point_in_triangle(*pointer.pos, from, top, bottom))
        intent = HoverIntent{now, from};
    }
    const double left = intent ? kHoverIntentSeconds - (now - intent->since) : -1.0;
    if (intent && left >= 0.0 && point_in_triangle(*pointer.pos, intent->apex, top, bottom)) {
      ctx.memory().write(intent_id, *intent);
      ctx.request_repaint_after(left);  // a pointer that stops there closes it on time
    } else {
      state_of(ctx, menu).open_item.reset();
      ctx.memory().remove<HoverIntent>(intent_id);
      // The row under a resting pointer opens its own submenu in the next pass.
      ctx.request_repaint();
    }
  } else {
    ctx.memory().remove<HoverIntent>(intent_id);
  }
  return r;
}

}  // namespace ui
