#pragma once
// A ui region: a rectangle to place widgets in, with a cursor, a layout, a clip
// rectangle, an enabled flag, tags, an id stack and a parent.
//
// [ui thread] Regions live for one pass, inside the build function of Context::run.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/context.h"
#include "ui/painter.h"
#include "ui/response.h"
#include "ui/style.h"

namespace ui {

enum class Direction : std::uint8_t { left_to_right, right_to_left, top_down, bottom_up };

struct Layout {
  Direction main = Direction::top_down;
  Align cross = Align::min;
  bool cross_justify = false;  // items take the full cross size
  // Horizontal layouts only: an item that does not fit in what is left of the row starts
  // a new row below the tallest item of the row before (item spacing apart, both ways).
  // Items sit at the top of their row.
  bool main_wrap = false;

  static constexpr Layout top_down(Align a = Align::min) {
    return {Direction::top_down, a, false, false};
  }
  static constexpr Layout bottom_up(Align a = Align::min) {
    return {Direction::bottom_up, a, false, false};
  }
  static constexpr Layout left_to_right(Align a = Align::center) {
    return {Direction::left_to_right, a, false, false};
  }
  static constexpr Layout right_to_left(Align a = Align::center) {
    return {Direction::right_to_left, a, false, false};
  }
  constexpr Layout with_main_wrap(bool wrap) const {
    Layout l = *this;
    l.main_wrap = wrap;
    return l;
  }
  constexpr bool horizontal() const {
    return main == Direction::left_to_right || main == Direction::right_to_left;
  }
  constexpr bool wraps() const { return main_wrap && horizontal(); }
};

// Which part of the interface a region belongs to; menus and popups look for it.
enum class UiKind : std::uint8_t { root, generic, area, popup, menu, tooltip };

struct MenuConfig;

class Ui {
 public:
  // A top-level region (the context makes the root; areas make theirs).
  Ui(Context& ctx, LayerId layer, Id id, Rect max_rect, Rect clip_rect, UiKind kind);
  Ui(const Ui&) = delete;
  Ui& operator=(const Ui&) = delete;
  Ui(Ui&&) = default;

  Context& ctx() const { return *ctx_; }
  Id id() const { return id_; }
  LayerId layer_id() const { return layer_; }
  UiKind kind() const { return kind_; }
  void set_kind(UiKind kind) { kind_ = kind; }
  const Ui* parent() const { return parent_; }

  Rect max_rect() const { return max_rect_; }
  Rect min_rect() const { return min_rect_; }  // what the placed items cover
  Rect clip_rect() const { return clip_rect_; }
  void set_clip_rect(Rect r) { clip_rect_ = r; }
  Vec2 cursor() const { return cursor_; }
  Vec2 available_size() const;
  Layout layout() const { return layout_; }

  bool is_enabled() const { return enabled_; }
  void disable() { enabled_ = false; }
  bool is_visible() const { return visible_; }
  void set_invisible() { visible_ = false; }
  // Everything the region and its children paint is faded by this (0..1; NaN is 0).
  float opacity() const { return opacity_; }
  void set_opacity(float opacity) {
    opacity_ = opacity > 0.0f ? (opacity < 1.0f ? opacity : 1.0f) : 0.0f;
  }
  // True in the invisible first layout of an area that has no stored size yet.
  bool is_sizing_pass() const { return sizing_pass_; }
  void set_sizing_pass(bool s) {
    sizing_pass_ = s;
    if (s) visible_ = false;
  }

  // Ids: the region's own id combined with a text, and the automatic id the next
  // allocation will get.
  Id make_id(std::string_view salt) const { return id_.with(salt); }
  Id next_auto_id() const { return id_.with_index(auto_id_counter_); }
  void skip_ahead_auto_ids(std::uint64_t n) { auto_id_counter_ += n; }

  // Tags: small values looked up by key through the parent chain.
  void set_tag(std::string key, std::uint64_t value);
  std::optional<std::uint64_t> tag(std::string_view key) const;
  // Tags that carry a shared value of any type (a scoped theme, a configuration); a
  // lookup with another type than the one set finds nothing.
  template <class T>
  void set_tag_data(std::string key, std::shared_ptr<const T> value) {
    set_tag_data_erased(std::move(key), detail::type_key<T>(), std::move(value));
  }
  template <class T>
  std::shared_ptr<const T> tag_data(std::string_view key) const {
    return std::static_pointer_cast<const T>(tag_data_erased(key, detail::type_key<T>()));
  }

  // The menu configuration this region carries (menu bars and menu popups), if any.
  const std::shared_ptr<const MenuConfig>& menu_config() const { return menu_config_; }
  void set_menu_config(std::shared_ptr<const MenuConfig> c) { menu_config_ = std::move(c); }

  // The style this region draws with; style_mut makes it a private copy first.
  const Style& style() const { return *style_; }
  const StylePtr& style_ptr() const { return style_; }
  void set_style(StylePtr s) { style_ = std::move(s); }
  Style& style_mut();
  const Visuals& visuals() const { return style_->visuals; }
  Vec2 item_spacing() const { return style_->spacing.item_spacing; }

  // ---- allocation ----
  // Space for an item of `size` at the cursor, the cursor then moves past it. A size
  // that is not finite allocates nothing (an empty rectangle, no interaction).
  Rect allocate_space(Vec2 size);
  Response allocate_response(Vec2 size, Sense sense);
  // A given rectangle claimed as an item (the cursor moves past it).
  Response allocate_rect(Rect rect, Sense sense);
  // Interaction on a rectangle without moving the cursor.
  Response interact(Rect rect, Id id, Sense sense);
  void add_space(float amount);
  // Makes the region at least this wide (or high); never shrinks it. Justified items
  // placed afterwards take the new width.
  void set_min_width(float width);
  void set_min_height(float height);

  // ---- children ----
  // A child region inside `max_rect`; it must not outlive this one.
  Ui child(Rect max_rect, Layout layout, std::string_view id_salt = {});
  // Runs add inside a child at the cursor and claims what it used.
  Response scope(const std::function<void(Ui&)>& add);
  Response with_layout(Layout layout, const std::function<void(Ui&)>& add);
  Response horizontal(const std::function<void(Ui&)>& add);
  // A left-to-right row that wraps onto new rows (chips, tag lists).
  Response horizontal_wrapped(const std::function<void(Ui&)>& add);
  Response vertical(const std::function<void(Ui&)>& add);
  Response push_id(std::string_view salt, const std::function<void(Ui&)>& add);
  Response add_enabled_ui(bool enabled, const std::function<void(Ui&)>& add);

  Painter painter() const;

 private:
  void set_tag_data_erased(std::string key, detail::TypeKey type,
                           std::shared_ptr<const void> value);
  std::shared_ptr<const void> tag_data_erased(std::string_view key, detail::TypeKey type) const;
  Response scope_impl(Layout layout, std::string_view salt, bool enabled,
                      const std::function<void(Ui&)>& add);
  Id take_auto_id() { return id_.with_index(auto_id_counter_++); }
  void advance(const Rect& item);
  Rect place_in_row(Vec2 size);  // wrapping layouts
  void note_in_row(const Rect& item);

  Context* ctx_;
  const Ui* parent_ = nullptr;
  Id id_;
  LayerId layer_;
  UiKind kind_ = UiKind::generic;
  Rect max_rect_;
  Rect min_rect_;
  Rect clip_rect_;
  Vec2 cursor_;  // top-left (or the layout's start corner) of the next item
  Layout layout_;
  bool enabled_ = true;
  bool visible_ = true;
  bool sizing_pass_ = false;
  float opacity_ = 1.0f;
  bool placed_any_ = false;
  float row_bottom_ = 0.0f;  // wrapping layouts: the lowest edge of the current row
  bool row_has_items_ = false;
  std::uint64_t auto_id_counter_ = 0;
  StylePtr style_;
  std::vector<std::pair<std::string, std::uint64_t>> tags_;
  struct DataTag {
    std::string key;
    detail::TypeKey type;
    std::shared_ptr<const void> value;
  };
  std::vector<DataTag> data_tags_;
  std::shared_ptr<const MenuConfig> menu_config_;
};

}  // namespace ui
