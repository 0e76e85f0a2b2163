#pragma once
// Menu-aware keyboard navigation and the records every menu shares. The toolkit moves
// keyboard focus between widgets but knows nothing of menus: each open popup menu keeps a
// MenuNavigation record in the toolkit's temporary memory, its enabled rows register in
// it every pass, and the menu's body (behavior_keyboard.h) moves focus with Home, End and
// the arrows, closes with Escape and ArrowLeft and walks along the menu bar through the
// operations here. The same record carries the menu's common row width. The menu bar
// keeps a MenuBarNavigation; a MenuContext travels from a menu's button to its body.
//
// Absent records read as their defaults in every read; nothing here fails.
//
// [ui thread] Every operation runs inside the pass that draws the menu.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrel/state/keys.h"
#include "ui/geometry.h"
#include "ui/id.h"
#include "ui/input.h"

namespace ui {
class Context;
class Ui;
struct Response;
}  // namespace ui

namespace ostrel {

struct Theme;

// No menu is narrower than this, points.
inline constexpr float kMenuMinWidth = 232.0f;

// The step asked of menu_step_target. Stored as a menu's pending step the same byte
// means: First, Last, or (Step) nothing pending.
enum class MenuStep : std::uint8_t { First = 0, Last = 1, Step = 2 };

// One registered row of a menu.
struct MenuNavItem {
  ui::Id id;                  // the row widget's id
  std::uint64_t enabled = 0;  // 1: the row can take focus; any other value: skipped

  bool operator==(const MenuNavItem&) const = default;
};

// The keyboard and layout state of one open popup menu, under menu_navigation_id(menu).
// Rebuilt every pass; only `width`, `pending_step`, `keyboard_active` and `closed_by_key`
// carry meaning from one pass to the next.
struct MenuNavigation {
  std::vector<MenuNavItem> items;  // this pass's rows, in registration order
  std::uint64_t pass = 0;          // the pass that restarted `items`: rows register only in it
  ui::Id bar;                      // the menu bar that owns the menu (null: none)
  float measured_width = 0.0f;     // widest natural row width of this pass, points
  float width = 0.0f;              // the aligned row width, points (applied: at least 232)
  bool keyboard_active = false;    // a navigation key was handled since the pointer last moved
  bool closed_by_key = false;      // closed from the keyboard: a keyboard submenu stays shut
  MenuStep pending_step = MenuStep::Step;  // asked before the rows were known
  std::uint32_t carried_word = 0;          // kept unchanged for the menu code's own use
  std::uint8_t carried_byte = 0;           // kept unchanged for the menu code's own use

  bool operator==(const MenuNavigation&) const = default;
};

// One top-level button of a menu bar.
struct MenuBarEntry {
  ui::Id id;
  bool enabled = false;

  bool operator==(const MenuBarEntry&) const = default;
};

// How the open top-level menu was switched by hovering another bar button in this pass.
enum class MenuBarSwitch : std::uint8_t {
  Deferred = 0,     // waits until the menus are drawn
  Speculative = 1,  // made before the menus were drawn; may be taken back
  None = 2,
};

// The menu bar's record, under menu_bar_navigation_id(bar).
struct MenuBarNavigation {
  std::vector<MenuBarEntry> entries;  // this pass's top-level buttons, in drawing order
  ui::Id switch_target;               // where a hover switch of this pass went (with a switch kind)
  MenuBarSwitch switch_kind = MenuBarSwitch::None;
  std::uint64_t last_pass = 0;           // the last pass that ran the bar
  ui::Id open_request;                   // the menu to open when its button is drawn (null: none)
  ui::Id focus_restore_menu;             // after a taken-back switch: the menu that must be open…
  ui::Id focus_restore_widget;           // …for this widget to get the focus back
  std::optional<ui::Vec2> last_pointer;  // the pointer seen in the previous pass

  bool operator==(const MenuBarNavigation&) const = default;
};

// What a menu's button hands to the menu's body, built every pass. Null ids are absent.
struct MenuContext {
  ui::Id heading;   // the widget that opened the menu; focus returns there on close
  ui::Id menu;      // the menu's popup id, also the id of its region
  ui::Id parent;    // a submenu's enclosing menu
  ui::Id menu_bar;  // the bar the menu belongs to

  bool operator==(const MenuContext&) const = default;
};

// ---- ids ----

// The popup of a top-level menu opened by `button`.
inline ui::Id menu_popup_id(ui::Id button) {
  return key_child(button, "popup");
}
// The popup of a submenu opened by `row`.
inline ui::Id submenu_popup_id(ui::Id row) {
  return key_child(row, "submenu");
}
inline ui::Id menu_navigation_id(ui::Id menu) {
  return key_child(menu, keys::kMenuNavigation);
}
// Where a menu records the top-level heading of its chain.
inline ui::Id root_heading_id(ui::Id menu) {
  return key_child(menu_navigation_id(menu), keys::kRootHeading);
}
inline ui::Id menu_bar_navigation_id(ui::Id bar) {
  return key_child(bar, keys::kMenuBarNavigation);
}
// Where the bar keeps the entries of its last finished pass.
inline ui::Id menu_bar_complete_id(ui::Id bar) {
  return key_child(menu_bar_navigation_id(bar), keys::kComplete);
}

// ---- records ----
//
// One record of each kind per menu and per menu bar, read and stored whole. Readers hand
// out a copy; the get-or-default accessors start from the default record when none is
// stored (an entry of another type under the same id counts as none). Accessors that name
// a "navigation id" take menu_navigation_id(menu) or menu_bar_navigation_id(bar).

std::optional<MenuNavigation> read_menu_navigation(ui::Context& ctx, ui::Id navigation_id);
// The record of the nearest menu that encloses `ui` (none outside every menu).
std::optional<MenuNavigation> read_parent_menu_navigation(const ui::Ui& ui);
std::optional<MenuNavigation> read_menu_navigation_of(ui::Context& ctx, ui::Id menu);
void store_menu_navigation(ui::Context& ctx, MenuNavigation record, ui::Id navigation_id);
// Get or default, change one field, store.
void mark_menu_keyboard_active(ui::Context& ctx, ui::Id navigation_id);
void set_menu_initial_focus(ui::Context& ctx, ui::Id navigation_id, MenuStep focus);
void set_menu_aligned_width(ui::Context& ctx, ui::Id navigation_id, float width);

// The top-level heading the chain of `parent_menu` descends from; null when none is stored.
ui::Id read_root_heading(ui::Context& ctx, ui::Id parent_menu);
void store_root_heading(ui::Context& ctx, ui::Id navigation_id, ui::Id heading);

std::optional<MenuBarNavigation> read_menu_bar_navigation(ui::Context& ctx,
                                                          ui::Id bar_navigation_id);
void store_menu_bar_navigation(ui::Context& ctx, MenuBarNavigation record,
                               ui::Id bar_navigation_id);
// The bar's top-level buttons as registered during its last finished pass.
std::optional<std::vector<MenuBarEntry>> read_menu_bar_complete(ui::Context& ctx,
                                                                ui::Id bar_navigation_id);
void store_menu_bar_complete(ui::Context& ctx, ui::Id bar_navigation_id,
                             std::vector<MenuBarEntry> entries);
// True, and the request cleared, when the bar asked to open `button`'s menu and the
// button does not stand inside a menu; otherwise false and nothing stored (a bar
// without a record gets none).
bool take_menu_bar_open_request(ui::Context& ctx, ui::Id bar, bool inside_menu, ui::Id button);
// Appends the button's entry {id, enabled} to the bar's record, as it is (no check for a
// second entry of the same button, none of the pass).
void register_menu_bar_item(ui::Context& ctx, ui::Id bar, const ui::Response& button);

// The bar's hover switch of this pass: the button the pointer moved onto while another
// top-level menu was open, and whether the switch was made at once.
struct MenuBarHoverTarget {
  ui::Id button;
  bool switched = false;  // made at once (speculative); false: deferred

  bool operator==(const MenuBarHoverTarget&) const = default;
};
// None when there is no switch; a bar without a record gets a default one stored.
std::optional<MenuBarHoverTarget> menu_bar_hover_target(ui::Context& ctx, ui::Id bar);
// When `button`'s popup is open at the start of the bar's next pass, focus goes to `widget`.
void set_menu_bar_focus_request(ui::Context& ctx, ui::Id bar_navigation_id, ui::Id button,
                                ui::Id widget);
// The end of a bar's pass: `entries` become its complete list and the hover switch ends.
void finish_menu_bar_pass(ui::Context& ctx, std::vector<MenuBarEntry> entries,
                          ui::Id bar_navigation_id);

// ---- navigation ----

// The row to focus: among the enabled items, the first (First), the last (Last), or the
// one after (before, backwards) `current` with wrap-around; when `current` is absent or
// not an enabled item, the first (the last, backwards). None without enabled items.
std::optional<ui::Id> menu_step_target(std::span<const MenuNavItem> items,
                                       std::optional<ui::Id> current, MenuStep step,
                                       bool backwards);
std::optional<ui::Id> menu_step_target(std::span<const MenuBarEntry> entries,
                                       std::optional<ui::Id> current, MenuStep step,
                                       bool backwards);

// Takes one press of `key` made without modifiers from this pass's input: true when
// there was one (no later widget of the pass sees it).
bool consume_menu_key(ui::Context& ctx, ui::Key key);
// Keyboard focus to `row` from the next pass, the toolkit's own arrow move of this pass
// dropped, and a repaint.
void focus_menu_item(ui::Context& ctx, ui::Id row);

// Registers a row with the menu it is drawn in (a second registration of the same id
// only updates its enabled word); nothing outside a menu or before the menu's body
// restarted its record in this pass.
void register_menu_item(const ui::Ui& ui, const ui::Response& row);
// Raises the menu's widest row width of this pass; a width that is not finite is ignored.
void record_menu_row_width(const ui::Ui& ui, float width);
// The width every row of the menu is laid out at least: the stored width, at least 232.
float menu_min_width(ui::Context& ctx, ui::Id menu);

// Opening keys of a focused, enabled button: on a menu-bar button ArrowUp (Last) or
// ArrowDown (First), on a submenu row ArrowRight (First). Sets `open_wanted` when one was
// taken; returns the step the menu about to open must carry out.
MenuStep consume_menu_open_key(const ui::Ui& ui, const ui::Response& button, bool in_menu,
                               bool& open_wanted);
// Marks a menu about to open from the keyboard: its pending step, keyboard active, not
// closed by key (a fresh record when none exists).
void set_menu_pending_step(ui::Context& ctx, ui::Id menu, MenuStep step);
// Opens a menu from the keyboard when `open`: focus stays on the button; a submenu
// (`in_menu`) is recorded as shown and made the open item of the button's menu, a
// top-level popup becomes the open popup.
void menu_navigation_commit(const ui::Ui& ui, const ui::Response& button, bool in_menu,
                            ui::Id popup, bool open);
// Closes the menu (a submenu only: its parent keeps open), marks its record closed by key
// and gives focus back to its heading.
void close_menu(const ui::Ui& ui, const MenuContext& context);
// Keeps a submenu that was opened from the keyboard recorded as the open item of the
// menu `ui` belongs to, unless it was closed by key or both flags are set (the row's
// keyboard click closed an open submenu).
void keep_keyboard_submenu_open(const ui::Ui& ui, ui::Id submenu, bool key_click, bool was_open);
// Visits `menu` and then each submenu recorded open beneath it, outermost first, each
// once; the walk ends at a menu whose record is stale (not shown in this or the previous
// pass). The records are read before `visit` runs, so it may change them.
void for_each_open_submenu(ui::Context& ctx, ui::Id menu, const std::function<void(ui::Id)>& visit);
// Closes `menu` and every submenu recorded open beneath it (each visited once).
void close_open_submenu_chain(ui::Context& ctx, ui::Id menu);
// Moves to the previous (next) top-level menu of the bar the menu belongs to: closes the
// current top-level popup, asks the bar to open the target and focuses the target's button.
// Nothing without a bar or without another enabled heading.
void step_menu_bar(const ui::Ui& ui, const MenuContext& context, bool backwards);

// The keyboard focus ring of a bar button or row: with `surrender_on_click`, a primary
// pointer click gives the focus up first; then, while focused and not hovered, a 1-point
// `accent_text` outline inside the rectangle shrunk by 0.75, radius 5.
void menu_item_paint_focus(const ui::Ui& ui, const ui::Response& response, const Theme& theme,
                           bool surrender_on_click);

// True when the frame's input holds a press (not a repeat) of `key` whose modifiers match
// `modifiers` logically (Ctrl counts as the command key). Menus fire their shortcuts by it.
bool shortcut_pressed(const ui::InputState& input, ui::Modifiers modifiers, ui::Key key);

}  // namespace ostrel
