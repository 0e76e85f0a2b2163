// One frame of a hosted editor window: settings sync, entrance, placement, chrome, the
// editor image and the input forwarded to the editor.

#include "ostrel/hosted/window.h"

#include <algorithm>
#include <cmath>

#include "base/utf8.h"
#include "ostrel/i18n/window.h"
#include "ostrel/theme/theme.h"
#include "ui/area.h"
#include "ui/containers.h"
#include "ui/context.h"
#include "ui/frame_output.h"
#include "ui/painter.h"
#include "ui/shapes.h"
#include "ui/ui.h"

namespace ostrel {
namespace {

constexpr double kEntranceSeconds = 0.16;
constexpr ui::Vec2 kMinEditorArea{320.0f, 220.0f};
constexpr float kResizeGrip = 14.0f;

std::optional<std::uint8_t> button_index(ui::PointerButton b) {
  switch (b) {
    case ui::PointerButton::primary: return 0;
    case ui::PointerButton::secondary: return 1;
    case ui::PointerButton::middle: return 2;
    default: return std::nullopt;
  }
}

// The frame's pixels premultiplied, as the toolkit's textures hold them; none for a frame
// that is empty or shorter than its sides say.
std::optional<ui::ColorImage> frame_image(const HostedFrame& frame) {
  if (frame.width == 0 || frame.height == 0) return std::nullopt;
  const std::size_t count = static_cast<std::size_t>(frame.width) * frame.height;
  if (frame.rgba.size() / 4 < count) return std::nullopt;
  ui::ColorImage image(frame.width, frame.height);
  const std::uint8_t* p = frame.rgba.data();
  for (std::size_t i = 0; i < count; ++i, p += 4)
    image.pixels[i] = ui::Color32::from_rgba_unmultiplied(p[0], p[1], p[2], p[3]);
  return image;
}

void upload_frame(ui::Context& ctx, HostedWindowSlot& slot, const HostedFrame& frame) {
  auto image = frame_image(frame);
  if (!image) return;  // the previous image stays
  const std::uint32_t w = image->width, h = image->height;
  if (slot.texture) {
    // A whole image replaces the texture's pixels (and its size when that changed).
    if (!ctx.set_texture(*slot.texture, ui::ImageDelta{std::move(*image), {}, std::nullopt}))
      return;
  } else {
    slot.texture = ctx.load_texture(std::move(*image));
    if (!slot.texture) return;
  }
  slot.texture_width = w;
  slot.texture_height = h;
}

void paint_texture(const ui::Painter& painter, ui::TextureId texture, ui::Rect r) {
  auto mesh = std::make_shared<ui::Mesh>();
  mesh->texture_id = texture;
  const ui::Color32 white = ui::Color32::white();
  mesh->vertices = {{r.min, {0, 0}, white},
                    {{r.max.x, r.min.y}, {1, 0}, white},
                    {r.max, {1, 1}, white},
                    {{r.min.x, r.max.y}, {0, 1}, white}};
  mesh->indices = {0, 1, 2, 0, 2, 3};
  painter.add(ui::MeshShape{std::move(mesh)});
}

ui::Rect round_to_pixels(ui::Rect r, float ppp) {
  auto rd = [ppp](float v) { return std::round(v * ppp) / ppp; };
  return {{rd(r.min.x), rd(r.min.y)}, {rd(r.max.x), rd(r.max.y)}};
}

// Entrance value 0..1 (1 − (1 − t)³ over 0.16 s); asks for frames while it moves.
float entrance_value(ui::Context& ctx, HostedWindowSlot& slot) {
  const double now = ctx.input().time;
  if (!slot.entrance_start) slot.entrance_start = now;
  if (!(ctx.style()->animation_time > 0.0f)) return 1.0f;
  const double t = std::clamp((now - *slot.entrance_start) / kEntranceSeconds, 0.0, 1.0);
  if (t < 1.0) ctx.request_repaint();
  const double u = 1.0 - t;
  return static_cast<float>(1.0 - u * u * u);
}

void sync_settings(ui::Context& ctx, HostedWindowSlot& slot, const HostedWindowParams& params,
                   HostedEditorSurface& surface) {
  const bool dark = Theme::for_ctx(ctx).dark;
  if (slot.sent_dark != dark) {
    HostedEvent e;
    e.kind = HostedEventKind::Theme;
    e.pressed = dark;
    e.x = dark ? 1.0f : 0.0f;
    surface.post(e);
    slot.sent_dark = dark;
  }
  const Language language = params.language.value_or(active_language(ctx));
  if (slot.sent_language != language) {
    HostedEvent e;
    e.kind = HostedEventKind::Language;
    e.value = static_cast<std::int32_t>(language.index());
    surface.post(e);
    slot.sent_language = language;
  }
}

struct AreaMapping {
  ui::Rect area;
  ui::Vec2 factor;  // editor units per point
  ui::Vec2 to_editor(ui::Vec2 p) const {
    return {(p.x - area.min.x) * factor.x, (p.y - area.min.y) * factor.y};
  }
};

// Keyboard focus: a press into the area (or a drag, or a keyboard activation) takes it;
// a press elsewhere, or another widget taking the toolkit's focus, gives it up.
void update_keyboard_focus(ui::Context& ctx, HostedWindowSlot& slot, HostedEditorSurface& surface,
                           const AreaMapping& map, const ui::Response& area, ui::LayerId layer) {
  bool focus = slot.keyboard_focus;
  bool pressed_inside = false, pressed_outside = false;
  for (const ui::Event& e : ctx.input().events) {
    if (e.kind != ui::EventKind::pointer_button || !e.pressed) continue;
    if (map.area.contains(e.pos) && ctx.layer_at(e.pos) == layer)
      pressed_inside = true;
    else
      pressed_outside = true;
  }
  if (pressed_inside || area.clicked() || area.drag_started) {
    focus = true;
    if (!area.has_focus) ctx.request_focus(area.id);
  } else if (pressed_outside) {
    focus = false;
  } else if (const auto f = ctx.focused(); focus && f && *f != area.id) {
    focus = false;
  }
  if (focus) ctx.set_focus_lock_filter(area.id, ui::EventFilter{true, true, true, true});
  if (focus != slot.keyboard_focus) {
    surface.set_focus(focus);
    slot.keyboard_focus = focus;
    if (!focus && ctx.has_focus(area.id)) ctx.surrender_focus(area.id);
  }
}

// A pointer event in editor units: moves over the area (or while it drags or captures),
// presses inside it and the releases of a captured pointer, wheels over it.
void post_pointer_event(ui::Context& ctx, HostedWindowSlot& slot, HostedEditorSurface& surface,
                        const AreaMapping& map, const ui::Response& area, ui::LayerId layer,
                        const ui::Event& e, bool over_now, std::uint32_t held_mods) {
  switch (e.kind) {
    case ui::EventKind::pointer_moved: {
      if (map.area.contains(e.pos) || slot.pointer_capture || area.dragged) {
        HostedEvent out;
        out.kind = HostedEventKind::PointerMove;
        out.modifiers = held_mods;
        const ui::Vec2 p = map.to_editor(e.pos);
        out.x = p.x;
        out.y = p.y;
        surface.post(out);
      }
      return;
    }
    case ui::EventKind::pointer_button: {
      const auto b = button_index(e.button);
      if (!b) return;
      const bool inside = map.area.contains(e.pos) && ctx.layer_at(e.pos) == layer;
      if (e.pressed ? !inside : !slot.pointer_capture) return;
      HostedEvent out;
      out.kind = HostedEventKind::PointerButton;
      out.button = *b;
      out.pressed = e.pressed;
      out.modifiers = hosted_modifier_bits(e.modifiers);
      const ui::Vec2 p = map.to_editor(e.pos);
      out.x = p.x;
      out.y = p.y;
      surface.post(out);
      slot.pointer_capture = e.pressed;
      return;
    }
    case ui::EventKind::wheel: {
      if (!over_now) return;
      // Points first (a line is 48, a page 240), then editor units, then the lines in
      // which the editor reads a wheel.
      const float per = e.wheel_unit == ui::WheelUnit::point  ? 1.0f
                        : e.wheel_unit == ui::WheelUnit::page ? 240.0f
                                                              : 48.0f;
      HostedEvent out;
      out.kind = HostedEventKind::Wheel;
      out.modifiers = hosted_modifier_bits(e.modifiers);
      out.x = e.delta.x * per * map.factor.x / 48.0f;
      out.y = e.delta.y * per * map.factor.y / 48.0f;
      surface.post(out);
      return;
    }
    default:
      return;
  }
}

// The editor owns the keys and text it is given: nothing behind it acts on them too.
// Keys it is never given stay for the program's own shortcuts.
void hand_over_keys(ui::Context& ctx, HostedEditorSurface& surface, std::uint32_t held_mods) {
  std::vector<ui::Event>& events = ctx.input_mut().events;
  for (auto it = events.begin(); it != events.end();) {
    const ui::Event& e = *it;
    if (e.kind == ui::EventKind::key) {
      const auto code = hosted_key_code(e.key);
      if (!code) {
        ++it;
        continue;
      }
      HostedEvent out;
      out.kind = HostedEventKind::Key;
      out.pressed = e.pressed;
      out.value = *code;
      out.modifiers = hosted_modifier_bits(e.modifiers);
      surface.post(out);
    } else if (e.kind == ui::EventKind::text) {
      for (std::size_t i = 0; i < e.text.size();) {
        const base::Utf8Step step = base::decode_utf8_step(e.text, i);
        i += step.length;
        HostedEvent out;
        out.kind = HostedEventKind::Character;
        out.value = static_cast<std::int32_t>(step.code_point);
        out.modifiers = held_mods;
        surface.post(out);
      }
    } else {
      ++it;
      continue;
    }
    it = events.erase(it);
  }
}

void forward_input(ui::Context& ctx, HostedWindowSlot& slot, HostedEditorSurface& surface,
                   const AreaMapping& map, const ui::Response& area, ui::LayerId layer) {
  const std::uint32_t held_mods = hosted_modifier_bits(ctx.input().modifiers);
  update_keyboard_focus(ctx, slot, surface, map, area, layer);

  const std::optional<ui::Vec2> hover = ctx.pointer_hover_pos();
  const bool over_now = hover && map.area.contains(*hover) && ctx.layer_at(*hover) == layer;
  if (over_now) ctx.set_cursor_icon(hosted_cursor_icon(surface.cursor_kind()));
  for (const ui::Event& e : ctx.input().events)
    post_pointer_event(ctx, slot, surface, map, area, layer, e, over_now, held_mods);
  if (slot.pointer_was_over && !over_now) {
    HostedEvent out;
    out.kind = HostedEventKind::PointerLeft;
    surface.post(out);
  }
  slot.pointer_was_over = over_now;

  if (slot.keyboard_focus) {
    // The window delivers typed text only while a text field asks for it; the editor's
    // own fields cannot ask, so its focused area keeps text input on for them.
    ctx.set_ime_rect(map.area);
    hand_over_keys(ctx, surface, held_mods);
  }
}

}  // namespace

void reset_hosted_window_slot(ui::Context& ctx, HostedWindowSlot& slot) {
  if (slot.texture) ctx.free_texture(*slot.texture);
  slot = HostedWindowSlot{};
}

std::uint32_t show_hosted_plugin_window(ui::Context& ctx, HostedWindowSlot& slot,
                                        const HostedWindowParams& params,
                                        HostedEditorSurface& surface) {
  if (!surface.visible()) return 0;
  sync_settings(ctx, slot, params, surface);
  const float entrance = entrance_value(ctx, slot);

  const ui::Rect content = params.content.value_or(ui::available_rect(ctx));
  const ui::Vec2 preferred = surface.preferred_size();
  const HostedGeometry geometry =
      hosted_window_geometry(content, preferred, params.default_size, params.offset);
  if (!slot.rect || slot.reset_geometry) {
    slot.rect = geometry.rect;
    slot.reset_geometry = false;
  }
  const ui::Id id = ui::Id::from("ostrel-hosted-window").with(params.identity);
  const ui::Area area =
      ui::Area(id).order(ui::Order::middle).fixed_pos(slot.rect->min).fixed_size(
          slot.rect->size()).constrain(false);
  if (params.keep_on_top) ctx.move_to_top(area.layer());

  std::uint32_t answer = 0;
  const Language language = params.language.value_or(active_language(ctx));
  const HostedChromeTexts& texts = hosted_chrome_texts(language);
  area.show(ctx, [&](ui::Ui& ui) {
    if (entrance < 0.999f) ui.set_opacity(0.68f + 0.32f * entrance);
    const Theme theme = Theme::for_ui(ui);
    const ui::Rect frame = ui::Rect::from_min_size(ui.max_rect().min, slot.rect->size());
    const float radius = rounded_radius(ui, 10.0f);
    ui.painter().shadow(frame, ui::CornerRadius::same(radius),
                        ui::Shadow{{0.0f, 8.0f}, 24.0f, 0.0f,
                                   ui::Color32::from_rgba_unmultiplied(0, 0, 0, 70)});
    ui.painter().rect(frame, ui::CornerRadius::same(radius), theme.raised,
                      ui::Stroke{1.0f, theme.border});
    ui::Ui inner = ui.child(frame, ui::Layout::top_down(), "hosted-frame");

    ui::Response drag;
    const std::uint32_t header =
        editor_header(inner, params.title, params.bypassed, params.playing, texts, &drag);
    answer |= header & (kHostedAnswerClose | kHostedAnswerBypass | kHostedAnswerPlayPause);
    if (header & kEditorHeaderReset) slot.reset_geometry = true;
    if (drag.dragged) *slot.rect = slot.rect->translate(drag.drag_delta);

    // The editor area: the content region below the header, at least 320 × 220.
    const ui::Rect region{{frame.min.x, frame.min.y + kHostedChromeHeight}, frame.max};
    const ui::Rect area_rect = ui::Rect::from_min_size(
        region.min, {std::max(region.width(), kMinEditorArea.x),
                     std::max(region.height(), kMinEditorArea.y)});
    const ui::Response editor =
        inner.interact(area_rect, id.with("editor-area"), ui::Sense::click_and_drag());

    const float ppp = ctx.pixels_per_point();
    const HostedEditorSizing sizing = hosted_editor_sizing(preferred, area_rect.size(), ppp);
    if (sizing.width != slot.requested_width || sizing.height != slot.requested_height ||
        std::fabs(sizing.scale - slot.requested_scale) > 0.01f) {
      surface.resize(sizing.width, sizing.height, sizing.scale);
      slot.requested_width = sizing.width;
      slot.requested_height = sizing.height;
      slot.requested_scale = sizing.scale;
    }
    if (auto f = surface.take_frame()) upload_frame(ctx, slot, *f);
    const ui::Painter clipped = inner.painter().with_clip_rect(area_rect.intersect(frame));
    if (slot.texture)
      paint_texture(clipped, *slot.texture, round_to_pixels(area_rect, ppp));
    else
      editor_placeholder(inner, area_rect, texts.connecting);

    // Resizing from the lower right corner, between the placement's least and most.
    const ui::Rect grip{frame.max - ui::Vec2{kResizeGrip, kResizeGrip}, frame.max};
    const ui::Response resize = inner.interact(grip, id.with("resize"), ui::Sense::drag_only());
    if (resize.hovered || resize.dragged) ctx.set_cursor_icon(ui::CursorIcon::resize_nw_se);
    if (resize.dragged) {
      const ui::Vec2 size = slot.rect->size() + resize.drag_delta;
      slot.rect = ui::Rect::from_min_size(
          slot.rect->min,
          {std::clamp(size.x, geometry.min_size.x, std::max(geometry.min_size.x, geometry.max_size.x)),
           std::clamp(size.y, geometry.min_size.y, std::max(geometry.min_size.y, geometry.max_size.y))});
    }

    const AreaMapping map{area_rect, {static_cast<float>(sizing.width) / area_rect.width(),
                                      static_cast<float>(sizing.height) / area_rect.height()}};
    forward_input(ctx, slot, surface, map, editor, area.layer());
  });
  return answer;
}

}  // namespace ostrel
