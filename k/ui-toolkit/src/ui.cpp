/*
 * Places widgets in a region by moving a cursor along the layout's main direction, and passes
 * their rectangles to the context for interaction. allocate_space() chooses the rectangle itself,
 * while allocate_rect() takes one already placed and has advance() move the cursor past it. Nested
 * regions go through scope_impl(), which builds a child over the space left, runs the callback and
 * charges what the child covered to the parent. max_rect_ is the room on offer, min_rect_ the part
 * used so far.
 */
#include "ui/ui.h"

#include <algorithm>
#include <cmath>

#include "context_impl.h"

namespace ui {

Ui::Ui(Context& ctx, LayerId layer, Id id, Rect max_rect, Rect clip_rect, UiKind kind)
    : ctx_(&ctx),
      id_(id),
      layer_(layer),
      kind_(kind),
      max_rect_(max_rect),
      clip_rect_(clip_rect),
      style_(ctx.style()) {
  // A region that is not finite collapses to nothing at the origin, since the cursor and every
  // later position are computed from it.
  if (!max_rect_.is_finite()) max_rect_ = Rect{{0, 0}, {0, 0}};
  switch (layout_.main) {
    default:
      cursor_ = max_rect_.min;
  }
  min_rect_ = Rect{cursor_, cursor_};
}

// Only the main axis shrinks as items are placed; the cross axis reports the full region. With y
// from 0 to 100 and the cursor at 30, top_down has 70 left and bottom_up 30. A cursor past the
// edge gives 0, not a negative size.
Vec2 Ui::available_size() const {
  switch (layout_.main) {
    case Direction::top_down:
      return {max_rect_.width(), std::max(0.0f, max_rect_.max.y - cursor_.y)};
    case Direction::bottom_up:
      return {max_rect_.width(), std::max(0.0f, cursor_.y - max_rect_.min.y)};
    case Direction::left_to_right:
      return {std::max(0.0f, max_rect_.max.x - cursor_.x), max_rect_.height()};
    case Direction::right_to_left:
      return {std::max(0.0f, cursor_.x - max_rect_.min.x), max_rect_.height()};
  }
  return {};
}

void Ui::set_tag(std::string key, std::uint64_t value) {
  for (auto& [k, v] : tags_)
    if (k == key) {
      v = value;
      return;
    }
  tags_.emplace_back(std::move(key), value);
}

std::optional<std::uint64_t> Ui::tag(std::string_view key) const {
  // The nearest region holding the key wins. parent_ is a plain pointer, so a parent has to stay
  // in place while its children are in use.
  for (const Ui* u = this; u; u = u->parent_)
    for (const auto& [k, v] : u->tags_)
      if (k == key) return v;
  return std::nullopt;
}

void Ui::set_tag_data_erased(std::string key, detail::TypeKey type,
                             std::shared_ptr<const void> value) {
  for (auto& t : data_tags_)
    if (t.key == key) {
      t.type = type;
      t.value = std::move(value);
      return;
    }
  data_tags_.push_back(DataTag{std::move(key), type, std::move(value)});
}

// The search stops at the nearest entry with this key: if its type differs the result is null,
// even when a region further out holds the key with the right type.
std::shared_ptr<const void> Ui::tag_data_erased(std::string_view key, detail::TypeKey type) const {
  for (const Ui* u = this; u; u = u->parent_)
    for (const auto& t : u->data_tags_)
      if (t.key == key) return t.type == type ? t.value : nullptr;
  return nullptr;
}

// The style is shared with the context and other regions, so it is copied before any change.
// Children made earlier keep the old style, later ones inherit the new.
Style& Ui::style_mut() {
  auto copy = std::make_shared<Style>(*style_);
  Style& ref = *copy;
  style_ = std::move(copy);
  return ref;
}

static float cross_pos(Align a, float lo, float hi, float size) {
  switch (a) {
    case Align::min:
      return lo;
    case Align::center:
      // From 0 to 100 a size of 40 lands at 30; a size of 140 would land at -20 and is held at 0,
      // so oversized items overflow at the far end only.
      return std::max(lo, (lo + hi - size) * 0.5f);
    case Align::max:
      return std::max(lo, hi - size);
  }
  return lo;
}

Rect Ui::allocate_space(Vec2 size) {
  // Refused before the cursor moves, as one NaN or infinity in it would spoil all later positions.
  if (!size.is_finite()) return Rect::nothing();
  size.x = std::max(size.x, 0.0f);
  size.y = std::max(size.y, 0.0f);
  const Vec2 sp = item_spacing();
  Rect r;
  if (layout_.wraps()) {
    r = place_in_row(size);
  } else if (layout_.horizontal()) {
    // Justified items fill the region across the main axis, but one larger than the region keeps
    // its own size.
    float h = layout_.cross_justify ? std::max(size.y, max_rect_.height()) : size.y;
    const float y = layout_.cross_justify
                        ? max_rect_.min.y
                        : cross_pos(layout_.cross, max_rect_.min.y, max_rect_.max.y, h);
    if (layout_.main == Direction::left_to_right) {
      r = Rect{{cursor_.x, y}, {cursor_.x + size.x, y + h}};
      cursor_.x = r.max.x + sp.x;
    } else {
      r = Rect{{cursor_.x - size.x, y}, {cursor_.x, y + h}};
      cursor_.x = r.min.x - sp.x;
    }
  } else {
    float w = layout_.cross_justify ? std::max(size.x, max_rect_.width()) : size.x;
    const float x = layout_.cross_justify
                        ? max_rect_.min.x
                        : cross_pos(layout_.cross, max_rect_.min.x, max_rect_.max.x, w);
    if (layout_.main == Direction::top_down) {
      r = Rect{{x, cursor_.y}, {x + w, cursor_.y + size.y}};
      cursor_.y = r.max.y + sp.y;
    } else {
      r = Rect{{x, cursor_.y - size.y}, {x + w, cursor_.y}};
      cursor_.y = r.min.y - sp.y;
    }
  }
  // Until something is placed, min_rect_ is just the starting point and must not count: an item
  // centred at 30 to 70 in a region from 0 to 100 gives 30 to 70, not 0 to 70.
  min_rect_ = placed_any_ ? min_rect_.union_with(r) : r;
  placed_any_ = true;
  return r;
}

Rect Ui::place_in_row(Vec2 size) {
  const Vec2 sp = item_spacing();
  const bool ltr = layout_.main == Direction::left_to_right;
  constexpr float kSlack = 1e-3f;  // rounding of the caller's widths
  const bool fits = ltr ? cursor_.x + size.x <= max_rect_.max.x + kSlack
                        : cursor_.x - size.x >= max_rect_.min.x - kSlack;
  // The first item of a row stays even when it is too wide, as a new row would give it no more
  // room. With the right edge at 100 and the cursor at 70, an item 40 wide ends at 110 and moves
  // to the next row.
  if (row_has_items_ && !fits) {
    cursor_ = {ltr ? max_rect_.min.x : max_rect_.max.x, row_bottom_ + sp.y};
    row_has_items_ = false;
  }
  const Rect r = ltr ? Rect{cursor_, {cursor_.x + size.x, cursor_.y + size.y}}
                     : Rect{{cursor_.x - size.x, cursor_.y}, {cursor_.x, cursor_.y + size.y}};
  cursor_.x = ltr ? r.max.x + sp.x : r.min.x - sp.x;
  note_in_row(r);
  return r;
}

void Ui::note_in_row(const Rect& item) {
  // For the first item row_bottom_ still belongs to the previous row, so it is replaced, not
  // compared.
  row_bottom_ = row_has_items_ ? std::max(row_bottom_, item.max.y) : item.max.y;
  row_has_items_ = true;
}

// The cursor never moves back: going down from 50 with a spacing of 4, an item ending at 20 leaves
// it at 50, one ending at 60 takes it to 64.
void Ui::advance(const Rect& item) {
  const Vec2 sp = item_spacing();
  if (layout_.wraps()) note_in_row(item);
  switch (layout_.main) {
    case Direction::top_down:
      cursor_.y = std::max(cursor_.y, item.max.y + sp.y);
      break;
    case Direction::bottom_up:
      cursor_.y = std::min(cursor_.y, item.min.y - sp.y);
      break;
    case Direction::left_to_right:
      cursor_.x = std::max(cursor_.x, item.max.x + sp.x);
      break;
    case Direction::right_to_left:
      cursor_.x = std::min(cursor_.x, item.min.x - sp.x);
      break;
  }
  min_rect_ = placed_any_ ? min_rect_.union_with(item) : item;
  placed_any_ = true;
}

Response Ui::allocate_response(Vec2 size, Sense sense) {
  const Id id = take_auto_id();
  const Rect r = allocate_space(size);
  return interact(r, id, sense);
}

Response Ui::allocate_rect(Rect rect, Sense sense) {
  const Id id = take_auto_id();
  // An unusable rectangle still takes an id and is passed on to interact(), but leaves the cursor
  // and min_rect_ alone.
  if (rect.is_finite() && rect.width() >= 0.0f && rect.height() >= 0.0f) advance(rect);
  return interact(rect, id, sense);
}

Response Ui::interact(Rect rect, Id id, Sense sense) {
  return ctx_->impl().interact(*ctx_, layer_, rect, clip_rect_, id, sense, enabled_, visible_);
}

// Moves the cursor only, and a negative amount moves it back. min_rect_ does not grow, so space
// added at the end of a child is not charged to its parent.
void Ui::add_space(float amount) {
  if (!std::isfinite(amount)) return;
  switch (layout_.main) {
    case Direction::top_down:
      cursor_.y += amount;
      break;
    case Direction::bottom_up:
      cursor_.y -= amount;
      break;
    case Direction::left_to_right:
      cursor_.x += amount;
      break;
    case Direction::right_to_left:
      cursor_.x -= amount;
      break;
  }
}

void Ui::set_min_width(float width) {
  if (!(width > 0.0f) || !std::isfinite(width)) return;
  // The region now covers its start as well: later items add to it, not replace it.
  placed_any_ = true;
  // Growth goes away from the edge where items start. Asking 80 of a region from 0 to 50 gives 0
  // to 80, or -30 to 50 from right to left; a region already wide enough is unchanged.
  if (layout_.main == Direction::right_to_left) {
    max_rect_.min.x = std::min(max_rect_.min.x, max_rect_.max.x - width);
    min_rect_.min.x = std::min(min_rect_.min.x, min_rect_.max.x - width);
  } else {
    max_rect_.max.x = std::max(max_rect_.max.x, max_rect_.min.x + width);
    min_rect_.max.x = std::max(min_rect_.max.x, min_rect_.min.x + width);
  }
}

void Ui::set_min_height(float height) {
  if (!(height > 0.0f) || !std::isfinite(height)) return;
  placed_any_ = true;
  // Bottom-up regions keep their bottom edge, where the cursor started, and grow upwards.
  if (layout_.main == Direction::bottom_up) {
    max_rect_.min.y = std::min(max_rect_.min.y, max_rect_.max.y - height);
    min_rect_.min.y = std::min(min_rect_.min.y, min_rect_.max.y - height);
  } else {
    max_rect_.max.y = std::max(max_rect_.max.y, max_rect_.min.y + height);
    min_rect_.max.y = std::max(min_rect_.max.y, min_rect_.min.y + height);
  }
}

Ui Ui::child(Rect max_rect, Layout layout, std::string_view id_salt) {
  // A salted id depends on the parent's id and the salt alone, and uses up none of the parent's
  // automatic ids.
  const Id cid = id_salt.empty() ? take_auto_id() : id_.with(id_salt);
  Ui c(*ctx_, layer_, cid, max_rect, clip_rect_, UiKind::generic);
  c.parent_ = this;
  c.layout_ = layout;
  // The constructor placed the cursor for the default layout, so it is set again at the corner
  // this layout starts from, and min_rect_ after it. c.max_rect_ is read rather than the argument
  // because the constructor may have collapsed it.
  switch (layout.main) {
    case Direction::top_down:
    case Direction::left_to_right:
      c.cursor_ = c.max_rect_.min;
      break;
    case Direction::bottom_up:
      c.cursor_ = {c.max_rect_.min.x, c.max_rect_.max.y};
      break;
    case Direction::right_to_left:
      c.cursor_ = {c.max_rect_.max.x, c.max_rect_.min.y};
      break;
  }
  c.min_rect_ = Rect{c.cursor_, c.cursor_};
  c.enabled_ = enabled_;
  c.visible_ = visible_;
  c.sizing_pass_ = sizing_pass_;
  c.opacity_ = opacity_;
  c.style_ = style_;
  return c;
}

Response Ui::scope_impl(Layout layout, std::string_view salt, bool enabled,
                        const std::function<void(Ui&)>& add) {
  Rect avail;
  switch (layout_.main) {
    case Direction::top_down:
      avail = {{max_rect_.min.x, cursor_.y}, max_rect_.max};
      break;
    case Direction::bottom_up:
      avail = {max_rect_.min, {max_rect_.max.x, cursor_.y}};
      break;
    case Direction::left_to_right:
      avail = {{cursor_.x, max_rect_.min.y}, max_rect_.max};
      break;
    case Direction::right_to_left:
      avail = {max_rect_.min, {cursor_.x, max_rect_.max.y}};
      break;
  }
  // A row inside a column starts one interaction height tall and grows with its items;
  // a wrapping row may take all the height below.
  if (layout.horizontal() && !layout.wraps() && !layout_.horizontal())
    avail.max.y = std::min(avail.max.y, avail.min.y + style_->spacing.interact_size.y);
  Ui c = child(avail, layout, salt);
  // Enabling does nothing here: the child has inherited the parent's state, so a disabled parent
  // keeps its whole subtree disabled.
  if (!enabled) c.disable();
  if (add) add(c);
  // The parent pays for what the child covered, not for the space it was offered. An empty child
  // is a rectangle of no size, which still moves the cursor by one item spacing.
  return allocate_rect(c.min_rect(), Sense::hover());
}

Response Ui::scope(const std::function<void(Ui&)>& add) {
  return scope_impl(layout_, {}, true, add);
}
Response Ui::with_layout(Layout layout, const std::function<void(Ui&)>& add) {
  return scope_impl(layout, {}, true, add);
}
Response Ui::horizontal(const std::function<void(Ui&)>& add) {
  return scope_impl(Layout::left_to_right(Align::center), {}, true, add);
}
Response Ui::horizontal_wrapped(const std::function<void(Ui&)>& add) {
  return scope_impl(Layout::left_to_right(Align::min).with_main_wrap(true), {}, true, add);
}
Response Ui::vertical(const std::function<void(Ui&)>& add) {
  return scope_impl(Layout::top_down(Align::min), {}, true, add);
}
Response Ui::push_id(std::string_view salt, const std::function<void(Ui&)>& add) {
  return scope_impl(layout_, salt.empty() ? std::string_view("_") : salt, true, add);
}
Response Ui::add_enabled_ui(bool enabled, const std::function<void(Ui&)>& add) {
  return scope_impl(layout_, {}, enabled, add);
}

// The fading is worked out here and not stored in opacity_: at opacity 0.8 and a disabled_alpha of
// 0.5 a disabled region paints at 0.4, and a child inheriting both values also paints at 0.4, not
// 0.2.
Painter Ui::painter() const {
  Painter p(*ctx_, layer_, clip_rect_);
  if (!visible_) p.set_invisible();
  // Disabled widgets read as such without each one choosing a faded colour.
  p.set_opacity(enabled_ ? opacity_ : opacity_ * style_->visuals.disabled_alpha);
  return p;
}

}  // namespace ui
