/*
 * Shows a row of segments with one selected, and lets clicks and keys change the caller's index.
 * One SegmentsFrame carries the state through show(): layout fills in the control's id and
 * rectangle, interaction adds the segments' rectangles, their responses and the list of enabled
 * ones, and key stepping and painting read these. The order is needed: stepping uses the enabled
 * list that interaction has just built, and descriptions and painting come after both so that they
 * show the final selection.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "components/control_common.h"
#include "ostrel/accessibility/descriptions.h"
#include "ostrel/components/segmented_control.h"
#include "ostrel/primitives/face.h"
#include "ostrel/primitives/surface.h"
#include "ostrel/primitives/text.h"
#include "ui/fonts.h"

namespace ostrel {
namespace {

struct SegmentedMetrics {
  float height;
  float label_size;
};

SegmentedMetrics segmented_metrics(SegmentedSize size, bool comfortable) {
  switch (size) {
    case SegmentedSize::Small:
      return {24.0f, 12.0f};
    case SegmentedSize::Medium:
      return {28.0f, 12.5f};
    case SegmentedSize::Large:
      return {34.0f, 12.5f};
    // The one size that looks at the theme's density: it takes Medium's figures when comfortable
    // and Small's otherwise, as does a value outside the enum.
    case SegmentedSize::Standard:
    default:
      return comfortable ? SegmentedMetrics{28.0f, 12.5f} : SegmentedMetrics{24.0f, 12.0f};
  }
}

constexpr float kInset = 2.0f;  // track edge to segments

// The first unconsumed press of a stepping key without Ctrl or Command, taken from the
// frame's input: the position it moves to among n enabled segments from position i.
std::optional<std::size_t> take_step(ui::InputState& input, std::size_t i, std::size_t n) {
  // n must be above zero, since it is used as a divisor and in n - 1; step_focus_by_keys() returns
  // early when no segment is enabled.
  auto& events = input.events;
  for (auto it = events.begin(); it != events.end(); ++it) {
    if (it->kind != ui::EventKind::key || !it->pressed) continue;
    if (it->modifiers.ctrl || it->modifiers.command || it->modifiers.mac_cmd) continue;
    std::size_t to;
    switch (it->key) {
      case ui::Key::arrow_right:
        to = (i + 1) % n;
        break;
      case ui::Key::arrow_left:
        // n is added before 1 is taken away because the type is unsigned: from position 0 of 4
        // this gives (4 + 0 - 1) % 4 = 3, the last one.
        to = (n + i - 1) % n;
        break;
      case ui::Key::home:
        to = 0;
        break;
      case ui::Key::end:
        to = n - 1;
        break;
      default:
        // Goes on to the next event of the outer loop and leaves this one in the queue for others.
        continue;
    }
    // Erasing invalidates the iterator, so the loop has to end here; a second press in the same
    // frame stays in the queue.
    events.erase(it);
    return to;
  }
  return std::nullopt;
}

// One frame of a segmented control: its look, its rectangle and its segments'
// rectangles and responses.
struct SegmentsFrame {
  Theme theme;
  bool flat = false;
  SegmentedMetrics m{};
  ui::FontId font;
  // Whether the surrounding ui is enabled. It is kept apart from each segment's own flag because
  // the two are dimmed differently.
  bool region_enabled = true;
  ui::Id control_id;
  ui::Rect rect;
  // Rectangles and responses are indexed like the segments passed to show().
  std::vector<ui::Rect> rects;
  std::vector<ui::Response> responses;
  // Segment indexes in rising order. Key stepping works on positions in this list: with segments
  // 0, 2 and 3 enabled, position 1 means segment 2.
  std::vector<std::size_t> enabled_segments;
  bool changed = false;
};

// The control's rectangle, and the segments' widths: equal shares of the inner width
// in the flat look when every label fits its share, else shares as their labels'
// natural widths (the label plus room for the icon and padding).
std::vector<float> lay_out_segments(ui::Ui& ui, const SegmentedControl& control,
                                    std::span<const Segment> segments, SegmentsFrame& f) {
  ui::Context& ctx = ui.ctx();
  const std::size_t count = segments.size();
  std::vector<float> natural(count);
  float natural_sum = 0.0f;
  for (std::size_t k = 0; k < count; ++k) {
    const Segment& seg = segments[k];
    natural[k] = text_width(ctx, seg.label, f.font) + (detail::has_icon(seg.icon) ? 38.0f : 22.0f);
    natural_sum += natural[k];
  }
  // A width set by the caller covers the whole track, insets included; without one the track is as
  // wide as its labels need.
  float width = control.width().value_or(natural_sum + 2.0f * kInset);
  const float available = ui.available_size().x;
  // A NaN width from the layout sets no limit.
  if (!std::isnan(available)) width = std::min(width, available);
  // Leaves at least the two insets, so the inner width cannot turn negative.
  width = std::max(width, 2.0f * kInset);

  f.control_id = ui.id().with(control.id_source());
  f.rect = ui.allocate_space({width, f.m.height});

  const float inner = width - 2.0f * kInset;
  std::vector<float> widths(count, count > 0 ? inner / static_cast<float>(count) : 0.0f);
  const bool fits_equal = std::all_of(natural.begin(), natural.end(),
                                      [&](float w) { return count > 0 && w <= widths[0]; });
  // With natural widths 60 and 40 and an inner width of 150, the flat look gives 75 each. At 100 a
  // share of 50 is too narrow for the first label, so the widths become 60 and 40. A zero sum, as
  // with no segments, is kept away from the division.
  if (!((f.flat && fits_equal) || natural_sum == 0.0f)) {
    for (std::size_t k = 0; k < count; ++k) widths[k] = natural[k] / natural_sum * inner;
  }
  return widths;
}

// Each segment's rectangle and response; a click selects it.
void interact_segments(ui::Ui& ui, const SegmentedControl& control,
                       std::span<const Segment> segments, const std::vector<float>& widths,
                       std::size_t& selected, SegmentsFrame& f) {
  ui::Context& ctx = ui.ctx();
  const std::size_t count = segments.size();
  f.rects.resize(count);
  f.responses.resize(count);
  float x = f.rect.min.x + kInset;
  for (std::size_t k = 0; k < count; ++k) {
    f.rects[k] = {{x, f.rect.min.y + kInset}, {x + widths[k], f.rect.max.y - kInset}};
    x += widths[k];
    const ui::Id id = SegmentedControl::segment_id(f.control_id, k);
    const bool enabled = f.region_enabled && segments[k].enabled;
    if (enabled) {
      f.enabled_segments.push_back(k);
      f.responses[k] = ui.interact(f.rects[k], id, ui::Sense::click_only());
    } else {
      // A disabled segment interacts through its own disabled child ui, so its response reports
      // the state while the segments after it stay unaffected.
      ui::Ui scope = ui.child(f.rects[k], ui.layout());
      scope.disable();
      f.responses[k] = scope.interact(f.rects[k], id, ui::Sense::click_only());
    }
    const ui::Response& r = f.responses[k];
    if (!r.clicked()) continue;
    // With focus_on_click off, a pointer click gives the focus up, but activation by key keeps it
    // so that keyboard use can go on.
    if (!control.focus_on_click() && !r.key_activated)
      r.surrender_focus();
    else if (!r.has_focus)
      r.request_focus();
    // Clicking the selected segment still runs the focus handling above but is not reported as a
    // change.
    if (k != selected) {
      selected = k;
      f.changed = true;
    }
    if (r.key_activated && r.has_focus) detail::consume_activation_keys(ctx);
  }
}

// Keys step the focused segment through the enabled ones; the selection follows.
void step_focus_by_keys(ui::Context& ctx, std::size_t& selected, SegmentsFrame& f) {
  const std::optional<ui::Id> focused = ctx.focused();
  // The emptiness check also upholds take_step()'s need for at least one enabled segment.
  if (!focused || f.enabled_segments.empty()) return;
  const std::size_t n = f.enabled_segments.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (SegmentedControl::segment_id(f.control_id, f.enabled_segments[i]) != *focused) continue;
    ui::EventFilter keep_arrows;
    // Claims the left and right arrows for the focused segment, so that they step the selection
    // here instead of moving focus elsewhere.
    keep_arrows.horizontal_arrows = true;
    ctx.set_focus_lock_filter(*focused, keep_arrows);
    if (const auto to = take_step(ctx.input_mut(), i, n)) {
      // Turns a position back into a segment index: with 0, 2 and 3 enabled and focus on 2, Right
      // yields position 2, which is segment 3.
      const std::size_t target = f.enabled_segments[*to];
      // Focus moves even when the target is already selected, which can happen because focus and
      // selection may be on different segments.
      ctx.request_focus(SegmentedControl::segment_id(f.control_id, target));
      if (target != selected) {
        selected = target;
        f.changed = true;
      }
    }
    break;
  }
}

void paint_track(const ui::Ui& ui, const SegmentedControl& control, const ui::Painter& painter,
                 const SegmentsFrame& f) {
  const Theme& theme = f.theme;
  const float track_radius =
      rounded_radius(ui, control.size() == SegmentedSize::Large ? 6.0f : 5.0f);
  const ui::CornerRadius track_corners = ui::CornerRadius::same(track_radius);
  if (f.flat) {
    painter.rect_filled(
        f.rect, track_corners,
        theme.dark ? theme.background : mix_colors(theme.surface, theme.text, 0.055f));
  } else {
    painter.rect_filled(f.rect, track_corners,
                        mix_colors(theme.background, theme.surface, theme.dark ? 0.3f : 0.45f));
    painter.rect_stroke(
        f.rect, track_corners,
        {1.0f, mix_colors(theme.border, theme.text_muted, theme.dark ? 0.16f : 0.12f)});
  }
}

// The selected segment's pill (raised with a shadow, or the flat look's tint) fading
// in with `s`, the hover tint; returns the content colour.
ui::Color32 paint_segment_ground(const ui::Painter& painter, ui::Painter& seg_painter,
                                 const SegmentsFrame& f, ui::Rect r, const ui::Response& resp,
                                 bool enabled, bool is_selected, float s, float radius) {
  const Theme& theme = f.theme;
  const ui::CornerRadius corners = ui::CornerRadius::same(radius);
  if (!f.flat) {
    if (s > 0.0f) {
      // The shadow reaches beyond the segment, so it is clipped to the whole track; seg_painter's
      // clip would cut it off at the pill's edge.
      ui::Painter shadow_painter = painter.with_clip_rect(f.rect);
      // The fade is multiplied into the segment's own opacity, so that a dimmed segment also gets
      // a dimmed pill.
      shadow_painter.set_opacity(seg_painter.opacity() * s);
      paint_shadow(shadow_painter, r, static_cast<std::uint8_t>(radius),
                   elevation_shadow(theme.dark, 0));
      ui::Painter pill = seg_painter;
      pill.set_opacity(seg_painter.opacity() * s);
      pill.rect_filled(r, corners,
                       theme.dark ? mix_colors(theme.raised, theme.hover, 0.65f) : theme.raised);
      paint_inset_highlight(
          pill, r, corners,
          ui::Color32::from_rgba_unmultiplied(255, 255, 255, theme.dark ? 18 : 80));
    }
    // The text colour follows the selection at once, while the pill fades with `s`.
    return enabled && !is_selected ? theme.text_muted : theme.text;
  }
  if (enabled && resp.hovered && !is_selected) seg_painter.rect_filled(r, corners, theme.hover);
  if (s > 0.0f) {
    const ui::Color32 c =
        theme.dark ? mix_colors(theme.accent_soft, theme.accent_text, 0.13f) : theme.raised;
    seg_painter.rect_filled(r, corners, scale_color(c, s));
  }
  // Selected gives the accent colour. Otherwise only an enabled segment without the pointer over
  // it is muted; hovered and disabled ones take the full text colour.
  return is_selected ? theme.accent_text : enabled && !resp.hovered ? theme.text_muted : theme.text;
}

void paint_segment(ui::Ui& ui, const ui::Painter& painter, const Segment& seg, std::size_t k,
                   std::size_t selected, const SegmentsFrame& f) {
  ui::Context& ctx = ui.ctx();
  const float radius = rounded_radius(ui, 4.0f);
  const ui::Rect r = f.rects[k];
  const ui::Response& resp = f.responses[k];
  const ui::Id id = SegmentedControl::segment_id(f.control_id, k);
  const bool enabled = f.region_enabled && seg.enabled;
  const bool is_selected = k == selected;
  // Only a segment that is off inside an enabled region is faded; when the whole region is
  // disabled nothing is added to the painter's own opacity.
  const float dim = f.region_enabled && !seg.enabled ? 0.45f : 1.0f;
  ui::Painter seg_painter = painter.with_clip_rect(r);
  seg_painter.set_opacity(painter.opacity() * dim);
  // The animation is keyed by segment, so the old pill fades out while the new one fades in.
  const float s = animate_bool_themed(f.theme, ctx, key_child(id, keys::kSelection), is_selected,
                                      detail::kToggleSeconds, Easing::Smoothstep);
  const ui::Color32 content =
      paint_segment_ground(painter, seg_painter, f, r, resp, enabled, is_selected, s, radius);

  // Icon and label as one group, centred.
  const float side = r.height() <= 21.0f ? 13.5f : 15.0f;
  const bool with_icon = detail::has_icon(seg.icon);
  const float g = with_icon ? side + 6.0f : 0.0f;
  // Keeps 8 points free beside the group. A segment 90 wide and 20 high with an icon has g = 13.5
  // + 6 = 19.5, which leaves 62.5 for the label; a label 40 wide then puts the group's left edge
  // at 45 - 29.75 = 15.25.
  const ElidedLine label =
      layout_elided(ctx, seg.label, f.font, std::max(r.width() - g - 8.0f, 0.0f));
  // Without laid-out text the width is zero, which shifts the icon by half its gap at most and
  // needs no other case.
  const float label_width = label.text ? label.text->size.x : 0.0f;
  const float group_left = r.center().x - (g + label_width) * 0.5f;
  const float cy = r.center().y;
  if (with_icon)
    paint_icon(seg.icon, seg_painter,
               ui::Rect::from_min_size({group_left, cy - side * 0.5f}, {side, side}), content);
  if (label.text)
    paint_laid_out_text(seg_painter, {group_left + g, cy - label.text->size.y * 0.5f}, label.text,
                        content);
  if (resp.has_focus) {
    seg_painter.rect_stroke(r.shrink(0.75f), ui::CornerRadius::same(5.0f), {1.5f, f.theme.accent},
                            ui::StrokeKind::inside);
  }
}

}  // namespace

SegmentedControl::SegmentedControl(std::string id_source) : id_source_(std::move(id_source)) {}

SegmentedControl& SegmentedControl::width(float w) {
  // Negative widths become zero and non-finite ones are ignored; layout later raises the result to
  // the two insets.
  if (std::isfinite(w)) width_ = std::max(w, 0.0f);
  return *this;
}
SegmentedControl& SegmentedControl::size(SegmentedSize size) {
  size_ = size;
  return *this;
}
SegmentedControl& SegmentedControl::focus_on_click(bool focus) {
  focus_on_click_ = focus;
  return *this;
}

ui::Id SegmentedControl::segment_id(ui::Id control_id, std::size_t index) {
  return control_id.with("seg", index);
}

// An index in `selected` past the last segment is accepted: no segment is drawn as selected, and
// the next click or key step brings it into range.
ui::Response SegmentedControl::show(ui::Ui& ui, std::size_t& selected,
                                    std::span<const Segment> segments) const {
  ui::Context& ctx = ui.ctx();
  SegmentsFrame f;
  f.theme = Theme::for_ui(ui);
  f.flat = flat_controls(ctx);
  f.m = segmented_metrics(size_, f.theme.comfortable);
  f.font = {f.m.label_size, std::string(ui::kProportionalFamily)};
  const std::vector<float> widths = lay_out_segments(ui, *this, segments, f);
  ui::Response response = ui.interact(f.rect, f.control_id, ui::Sense::hover());
  // Has to be set before interact_segments(), which decides from it which segments are enabled.
  f.region_enabled = ui.is_enabled();
  interact_segments(ui, *this, segments, widths, selected, f);
  step_focus_by_keys(ctx, selected, f);
  for (std::size_t k = 0; k < segments.size(); ++k) {
    describe(f.responses[k], [&] {
      return segment_info(f.region_enabled, segments[k].enabled, segments[k].label, k, selected);
    });
  }
  if (detail::visible_in(ui, f.rect)) {
    const ui::Painter painter = ui.painter();
    paint_track(ui, *this, painter, f);
    for (std::size_t k = 0; k < segments.size(); ++k)
      paint_segment(ui, painter, segments[k], k, selected, f);
  }
  // The caller gets one response for the whole control, so a hover or click on any segment shows
  // in it.
  for (const ui::Response& r : f.responses) response = response.union_with(r);
  if (f.changed) response.mark_changed();
  return response;
}

}  // namespace ostrel
