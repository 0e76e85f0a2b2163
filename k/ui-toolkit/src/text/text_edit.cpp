/*
 * Implements the single-line text field: an editing model with cursor, selection, undo and
 * input-method composition, and the widget that drives it. Each frame text_edit() fetches the
 * field's TextEdit from the context's memory, matches it to the caller's string, applies the
 * events if focused, lays out what is shown, then handles the pointer and paints. Cursor and
 * anchor are byte offsets into the stored text, while a composition lives apart in preedit_ until
 * committed. Passwords are laid out as bullets, so offsets pass through ShownText between galley
 * and text.
 */
#include "ui/text_edit.h"

#include <algorithm>
#include <limits>

#include "ui/fonts.h"
#include "ui/ui.h"
#include "ui/unicode.h"
#include "ui/widgets.h"

namespace ui {
namespace {

// Oldest steps are dropped first once an edit goes past this.
constexpr std::size_t kMaxUndo = 100;

// Each line break byte becomes one space, so "\r\n" gives two and the replacement shifts no
// offsets.
std::string one_line(std::string_view text) {
  std::string s = sanitize_utf8(text);
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}

// Moves an offset back to the grapheme boundary at or before it, so the cursor never splits a
// character: with boundaries 0, 1 and 3, byte 2 becomes 1. Offsets past the end become the end.
std::uint32_t snap(std::string_view text, std::uint32_t byte) {
  if (byte >= text.size()) return static_cast<std::uint32_t>(text.size());
  std::uint32_t best = 0;
  for (std::uint32_t b : grapheme_boundaries(text)) {
    if (b > byte) break;
    best = b;
  }
  return best;
}

// A press places the cursor (Shift extends the selection), a second press in a row
// selects a word and a third the whole line; moving with the button held selects from
// the press to the pointer. `origin`: the galley's top left, in the widget's points.
void select_by_pointer(Context& ctx, const Response& r, const Galley& g, Vec2 origin,
                       TextEdit& edit) {
  const PointerState& pointer = ctx.input().pointer;
  if (r.press_started && pointer.press_origin) {
    // The press origin is taken back through the layer's transform to reach the widget's points;
    // interact_pointer_pos below is used without that step.
    const Vec2 at = ctx.layer_transform(r.layer).invert(*pointer.press_origin) - origin;
    std::uint32_t byte = g.byte_at(at);
    switch (pointer.press_count) {
      // In "hi you", a press on the right half of the "i" gives byte 2, the space. That boundary
      // lies right of the pointer, so stepping back to byte 1 selects "hi".
      case 2:
        // The grapheme under the pointer, not the boundary nearest to it.
        if (byte > 0 && g.cursor_rect(byte).min.x > at.x) byte = prev_grapheme(edit.text(), byte);
        edit.select_word_at(byte);
        break;
      case 3:
        edit.select_all();
        break;
      default:
        edit.set_cursor(byte, ctx.input().modifiers.shift);
    }
  } else if ((r.pressed || r.dragged_by(PointerButton::primary)) && pointer.moved &&
             pointer.press_count <= 1 && r.interact_pointer_pos) {
    edit.set_cursor(g.byte_at(*r.interact_pointer_pos - origin), true);
  }
}

}  // namespace

TextEdit::TextEdit(std::string text) : text_(one_line(text)) {
  cursor_ = anchor_ = static_cast<std::uint32_t>(text_.size());
}

// Replaces the text from outside: the cursor goes to the end and a running composition is dropped.
// The undo and redo stacks are left as they are.
void TextEdit::set_text(std::string text) {
  text_ = one_line(text);
  cursor_ = anchor_ = static_cast<std::uint32_t>(text_.size());
  preedit_.clear();
  last_was_typing_ = false;
}

// The anchor stays where the selection began and the cursor moves, so either may come first;
// callers get them in order.
std::pair<std::uint32_t, std::uint32_t> TextEdit::selection() const {
  return {std::min(cursor_, anchor_), std::max(cursor_, anchor_)};
}

// A view into text_, so it must be copied before the text is edited.
std::string_view TextEdit::selected_text() const {
  const auto [a, b] = selection();
  return std::string_view(text_).substr(a, b - a);
}

// The composition is shown in place of the selection while text_ stays untouched: "abcd" with
// bytes 1 to 3 selected and "XY" composed reads "aXYd". preedit_range() is then 1 to 3 and
// display_cursor() 3, both offsets into this string and not into text_.
std::string TextEdit::display_text() const {
  if (preedit_.empty()) return text_;
  const auto [a, b] = selection();
  return text_.substr(0, a) + preedit_ + text_.substr(b);
}

std::pair<std::uint32_t, std::uint32_t> TextEdit::preedit_range() const {
  const std::uint32_t a = selection().first;
  return {a, a + static_cast<std::uint32_t>(preedit_.size())};
}

std::uint32_t TextEdit::display_cursor() const {
  return preedit_.empty() ? cursor_ : preedit_range().second;
}

void TextEdit::set_preedit(std::string text) {
  preedit_ = one_line(text);
}

// Clears the composition first, then inserts over the selection it was covering. An empty commit
// leaves the text and the selection alone.
void TextEdit::commit(std::string_view text) {
  preedit_.clear();
  if (!text.empty()) insert(text);
}

// With `select` the anchor stays, which extends or shrinks the selection. Like the other cursor
// moves, this ends the typing run, so the next insertion gets its own undo step.
void TextEdit::set_cursor(std::uint32_t byte, bool select) {
  cursor_ = snap(text_, byte);
  if (!select) anchor_ = cursor_;
  last_was_typing_ = false;
}

void TextEdit::move_left(bool by_word, bool select) {
  // Without `select`, a selection collapses to its left edge and the cursor goes no further, even
  // when moving by word.
  if (has_selection() && !select) {
    cursor_ = anchor_ = selection().first;
  } else {
    cursor_ = by_word ? prev_word_start(text_, cursor_) : prev_grapheme(text_, cursor_);
    if (!select) anchor_ = cursor_;
  }
  last_was_typing_ = false;
}

void TextEdit::move_right(bool by_word, bool select) {
  if (has_selection() && !select) {
    cursor_ = anchor_ = selection().second;
  } else {
    cursor_ = by_word ? next_word_end(text_, cursor_) : next_grapheme(text_, cursor_);
    if (!select) anchor_ = cursor_;
  }
  last_was_typing_ = false;
}

void TextEdit::move_home(bool select) {
  set_cursor(0, select);
}

void TextEdit::move_end(bool select) {
  set_cursor(static_cast<std::uint32_t>(text_.size()), select);
}

void TextEdit::select_all() {
  anchor_ = 0;
  cursor_ = static_cast<std::uint32_t>(text_.size());
  last_was_typing_ = false;
}

void TextEdit::select_word_at(std::uint32_t byte) {
  const auto [begin, end] = word_range_at(text_, byte);
  anchor_ = begin;
  cursor_ = end;
  last_was_typing_ = false;
}

// Must run before the text changes, since it stores the state to return to. Consecutive typing
// keeps only the snapshot from its start, so one undo removes the whole run. A new edit also
// discards what could be redone.
void TextEdit::push_undo(bool typing) {
  if (!(typing && last_was_typing_)) {
    undo_.push_back({text_, cursor_, anchor_});
    if (undo_.size() > kMaxUndo) undo_.erase(undo_.begin());
  }
  redo_.clear();
  last_was_typing_ = typing;
}

// Expects cleaned text and a snapshot already taken. With nothing selected it inserts at the
// cursor, and the cursor ends up behind the new text.
void TextEdit::replace_selection(std::string_view text) {
  const auto [a, b] = selection();
  text_.replace(a, b - a, text);
  cursor_ = anchor_ = a + static_cast<std::uint32_t>(text.size());
}

void TextEdit::insert(std::string_view text) {
  const std::string clean = one_line(text);
  if (clean.empty() && !has_selection()) return;
  // A word typed after a space starts a new undo step.
  const bool typing = !has_selection() && clean != " ";
  push_undo(typing);
  replace_selection(clean);
  if (clean == " ") last_was_typing_ = false;
}

// Without a selection, the piece to remove is selected first by moving the anchor, so both cases
// share one path. At the start of the text it returns early and adds no undo step.
void TextEdit::backspace(bool by_word) {
  if (!has_selection()) {
    if (cursor_ == 0) return;
    anchor_ = by_word ? prev_word_start(text_, cursor_) : prev_grapheme(text_, cursor_);
  }
  push_undo(false);
  replace_selection({});
}

void TextEdit::delete_forward(bool by_word) {
  if (!has_selection()) {
    if (cursor_ >= text_.size()) return;
    anchor_ = by_word ? next_word_end(text_, cursor_) : next_grapheme(text_, cursor_);
  }
  push_undo(false);
  replace_selection({});
}

void TextEdit::clear() {
  push_undo(false);
  text_.clear();
  cursor_ = anchor_ = 0;
  preedit_.clear();
}

bool TextEdit::undo() {
  if (undo_.empty()) return false;
  // Pushed directly, because push_undo() would clear the redo stack. redo() does the same in the
  // other direction.
  redo_.push_back({text_, cursor_, anchor_});
  const Snapshot s = std::move(undo_.back());
  undo_.pop_back();
  text_ = s.text, cursor_ = s.cursor, anchor_ = s.anchor;
  last_was_typing_ = false;
  return true;
}

bool TextEdit::redo() {
  if (redo_.empty()) return false;
  undo_.push_back({text_, cursor_, anchor_});
  const Snapshot s = std::move(redo_.back());
  redo_.pop_back();
  text_ = s.text, cursor_ = s.cursor, anchor_ = s.anchor;
  last_was_typing_ = false;
  return true;
}

// Applies the events in order and reports the clipboard text instead of writing it. `changed`
// compares the text before and after, so a letter typed and erased within one batch counts as no
// change.
TextEditResult TextEdit::apply(std::span<const Event> events) {
  TextEditResult r;
  const std::string before = text_;
  for (const Event& e : events) {
    switch (e.kind) {
      case EventKind::text:
        // Plain text is ignored while a composition is open; its result arrives as a commit.
        if (preedit_.empty()) insert(e.text);
        break;
      case EventKind::ime_preedit:
        set_preedit(e.text);
        break;
      case EventKind::ime_commit:
        commit(e.text);
        break;
      case EventKind::ime_disabled:
        preedit_.clear();
        break;
      case EventKind::copy:
        if (has_selection()) r.copied_text = std::string(selected_text());
        break;
      case EventKind::cut:
        if (has_selection()) {
          // Copied into a string before the removal, which would change the text under the view.
          r.copied_text = std::string(selected_text());
          push_undo(false);
          replace_selection({});
        }
        break;
      case EventKind::paste:
        // Goes through insert(), so pasted line breaks become spaces and a selection is replaced.
        insert(e.text);
        break;
      case EventKind::key: {
        if (!e.pressed || !preedit_.empty()) break;  // the input method owns the keys
        const Modifiers m = e.modifiers;
        const bool word = m.command_held() || m.alt;
        switch (e.key) {
          case Key::arrow_left:
            move_left(word, m.shift);
            break;
          case Key::arrow_right:
            move_right(word, m.shift);
            break;
          case Key::home:
            move_home(m.shift);
            break;
          case Key::end:
            move_end(m.shift);
            break;
          case Key::backspace:
            backspace(word);
            break;
          case Key::delete_:
            delete_forward(word);
            break;
          case Key::a:
            if (m.command_held()) select_all();
            break;
          case Key::z:
            if (m.command_held()) m.shift ? redo() : undo();
            break;
          case Key::y:
            if (m.command_held()) redo();
            break;
          default:
            break;
        }
        break;
      }
      default:
        break;
    }
  }
  r.changed = text_ != before;
  return r;
}

// ---------------------------------------------------------------------------------------

Id text_edit_state_id(Id widget) {
  // The key under which text_edit() keeps the widget's TextEdit in the context's memory, derived
  // from the widget's id.
  return widget.with("text-edit");
}

namespace {

bool space_or_enter(const Event& e) {
  return e.kind == EventKind::key && (e.key == Key::space || e.key == Key::enter);
}

// Space and Enter are text-field keys, not a keyboard click: they are kept out of the
// widget's keyboard activation (and put back by `restore_keys` where they stood).
std::vector<std::pair<std::size_t, Event>> hold_field_keys(Context& ctx, Id id) {
  std::vector<std::pair<std::size_t, Event>> held;
  if (!ctx.has_focus(id)) return held;
  std::vector<Event>& events = ctx.input_mut().events;
  // Positions are recorded before anything is erased. From A, Space, B, Enter the keys are held
  // with 1 and 3; putting them back in that order into A, B restores the original sequence.
  for (std::size_t i = 0; i < events.size(); ++i)
    if (space_or_enter(events[i])) held.emplace_back(i, events[i]);
  std::erase_if(events, space_or_enter);
  return held;
}

void restore_keys(Context& ctx, std::vector<std::pair<std::size_t, Event>>& held) {
  for (auto& [i, e] : held) {
    std::vector<Event>& events = ctx.input_mut().events;
    // The bound covers a list that has become shorter in the meantime.
    events.insert(events.begin() + static_cast<std::ptrdiff_t>(std::min(i, events.size())),
                  std::move(e));
  }
}

// The field's response: at the given rect, or one row of the font high in the layout.
Response allocate_field(Ui& ui, const TextEditOptions& o, Id id, const FontId& font, Vec2 pad) {
  if (o.rect) {
    Response r = ui.interact(*o.rect, id, Sense::click_and_drag());
    // An explicit rect takes no space from the layout, so the automatic id used for the field is
    // stepped over by hand.
    if (!o.id) ui.skip_ahead_auto_ids(1);
    return r;
  }
  const Style& st = ui.style();
  const float row_h = ui.ctx().row_height(font);
  // A width that is not finite or not positive becomes 0. The height is the row plus both margins,
  // but at least the style's interaction height: a row of 16 with margins of 4 asks for 24.
  const Vec2 size{std::isfinite(o.width) && o.width > 0.0f ? o.width : 0.0f,
                  std::max(row_h + pad.y * 2.0f, st.spacing.interact_size.y)};
  if (o.id) return ui.interact(ui.allocate_space(size), id, Sense::click_and_drag());
  return ui.allocate_response(size, Sense::click_and_drag());
}

// The focused field takes the text, composition, clipboard and editing key events.
void apply_field_events(Context& ctx, Response& r, TextEdit& edit, std::string& text,
                        const TextEditOptions& o) {
  ctx.set_focus_lock_filter(r.id, EventFilter{false, true, false, false});
  auto events = ctx.input_mut().take_events(
      {EventKind::text, EventKind::ime_enabled, EventKind::ime_preedit, EventKind::ime_commit,
       EventKind::ime_disabled, EventKind::copy, EventKind::cut, EventKind::paste, EventKind::key});
  // Keys the field does not use stay for the widgets after it.
  std::vector<Event> mine, others;
  // Enter and other keys without a use here go back to the input, behind the events that were not
  // taken. Key releases are sorted by the same test, and apply() ignores them.
  for (Event& e : events) {
    const bool field_key =
        e.kind != EventKind::key || e.key == Key::arrow_left || e.key == Key::arrow_right ||
        e.key == Key::home || e.key == Key::end || e.key == Key::backspace ||
        e.key == Key::delete_ ||
        (e.modifiers.command_held() && (e.key == Key::a || e.key == Key::z || e.key == Key::y));
    // A masked text never reaches the clipboard: cut leaves it in place too.
    const bool refused = o.password && (e.kind == EventKind::copy || e.kind == EventKind::cut);
    // Dropped entirely: a refused copy or cut reaches neither the edit nor the widgets after it.
    if (refused) continue;
    (field_key ? mine : others).push_back(std::move(e));
  }
  for (Event& e : others) ctx.input_mut().events.push_back(std::move(e));
  const TextEditResult res = edit.apply(mine);
  if (res.copied_text && !o.password) ctx.copy_text(*res.copied_text);
  // The caller's string is written only on a real change, together with the response's changed
  // mark.
  if (res.changed) {
    text = edit.text();
    r.mark_changed();
  }
}

// What is shown, and where a byte of the display text stands in it: the text itself, or
// a bullet per grapheme of a password.
struct ShownText {
  static constexpr std::uint32_t kBullet = 3;  // bytes of U+2022
  bool password = false;
  std::string shown;
  std::vector<std::uint32_t> bounds;  // grapheme boundaries of the display text (masked)

  ShownText(const std::string& display, bool masked) : password(masked) {
    if (password) {
      bounds = grapheme_boundaries(display);
      // Boundaries number one more than the graphemes, hence the start at 1: boundaries 0, 1 and 3
      // give two bullets, 6 bytes.
      for (std::size_t i = 1; i < bounds.size(); ++i) shown += "\u2022";
    } else {
      shown = display;
    }
  }
  std::uint32_t to_shown(std::uint32_t byte) const {
    if (!password) return byte;
    // Finds the last boundary at or before the byte and counts bullets up to it. With boundaries
    // 0, 1 and 3, byte 3 has index 2 and maps to 6, and byte 2, inside a grapheme, maps to 3. The
    // floor of 0 covers an empty list.
    const auto it = std::upper_bound(bounds.begin(), bounds.end(), byte);
    return static_cast<std::uint32_t>(std::max<std::ptrdiff_t>(0, it - bounds.begin() - 1)) *
           kBullet;
  }
  std::uint32_t from_shown(std::uint32_t byte) const {
    if (!password) return byte;
    // The inverse: shown byte 3 is bullet 1, which stands at boundaries[1]. The index is capped at
    // the last boundary.
    const std::size_t k =
        std::min<std::size_t>(byte / kBullet, bounds.empty() ? 0 : bounds.size() - 1);
    return bounds.empty() ? 0 : bounds[k];
  }
};

// Scrolled sideways so that the cursor stays in view; a field at rest shows the start
// of its text.
float field_scroll(Context& ctx, const Response& r, const Galley& g, const Rect& inner,
                   float cursor_x, bool focused) {
  const Id scroll_id = r.id.with("text-edit-scroll");
  float scroll = ctx.memory().read_or<float>(scroll_id, 0.0f);
  // One point is kept free for the cursor line at the right edge. In a view 100 wide, a cursor at
  // 150 scrolls to 51 and so appears at 99.
  const float view_w = std::max(0.0f, inner.width() - 1.0f);
  if (!focused) {
    scroll = 0.0f;
  } else {
    if (cursor_x - scroll > view_w) scroll = cursor_x - view_w;
    if (cursor_x < scroll) scroll = cursor_x;
  }
  // Pulls the text back after a deletion so that no needless gap stays on the right. The inner
  // maximum keeps the upper limit from falling below 0, which std::clamp requires.
  scroll = std::clamp(scroll, 0.0f, std::max(0.0f, g.size.x + 1.0f - inner.width()));
  if (!std::isfinite(scroll)) scroll = 0.0f;
  ctx.memory().write(scroll_id, scroll);
  return scroll;
}

// The pointer picks a bullet; the edit works on the real text's boundaries.
void select_masked_by_pointer(Context& ctx, const Response& r, const Galley& g, Vec2 origin,
                              TextEdit& edit, const ShownText& shown) {
  const PointerState& pointer = ctx.input().pointer;
  if (r.press_started && pointer.press_origin) {
    const Vec2 at = ctx.layer_transform(r.layer).invert(*pointer.press_origin) - origin;
    if (pointer.press_count >= 2) {
      edit.select_all();  // words of a secret are not shown
    } else {
      edit.set_cursor(shown.from_shown(g.byte_at(at)), ctx.input().modifiers.shift);
    }
  } else if ((r.pressed || r.dragged_by(PointerButton::primary)) && pointer.moved &&
             pointer.press_count <= 1 && r.interact_pointer_pos) {
    edit.set_cursor(shown.from_shown(g.byte_at(*r.interact_pointer_pos - origin)), true);
  }
}

// Where the field's text stands: the inner rect within the margins and the galley's
// top left.
struct FieldPlace {
  Rect inner;
  Vec2 origin;
};

// The frame, the selection, the hint of an empty field, the text, the composition's
// underline and the cursor (where the input method's window goes).
void paint_field(Ui& ui, const Response& r, const TextEditOptions& o, const TextEdit& edit,
                 const GalleyPtr& g, const ShownText& shown, const FieldPlace& place,
                 const FontId& font, bool focused) {
  Context& ctx = ui.ctx();
  const Style& st = ui.style();
  const Rect& inner = place.inner;
  const Vec2 origin = place.origin;
  const WidgetVisuals& v = widget_visuals(ui, r);
  Painter p = ui.painter();
  if (o.frame)
    p.rect(r.rect, v.corner_radius, st.visuals.extreme_bg_color,
           focused ? st.visuals.selection.stroke : v.bg_stroke);
  // One point of slack keeps the cursor line visible at the edges, still within the clip of the
  // surroundings.
  Painter inside = p.with_clip_rect(inner.expand(1.0f).intersect(p.clip_rect()));
  // Painted before the galley, so the text stands on top of the selection colour.
  if (focused && edit.has_selection()) {
    const auto [a, b] = edit.selection();
    const Rect ca = g->cursor_rect(shown.to_shown(a)), cb = g->cursor_rect(shown.to_shown(b));
    inside.rect_filled(Rect{{origin.x + ca.min.x, origin.y + ca.min.y},
                            {origin.x + cb.max.x, origin.y + cb.max.y}},
                       {}, st.visuals.selection.bg_fill);
  }
  // Tests what is shown and not the stored text, so a composition in an empty field hides the
  // hint. The infinite width keeps the hint on one line.
  if (shown.shown.empty() && !o.hint.empty()) {
    const GalleyPtr hint =
        ctx.layout_text(o.hint, font, o.hint_color.value_or(st.visuals.weak_text_color),
                        std::numeric_limits<float>::infinity());
    inside.galley({inner.min.x, r.rect.center().y - hint->size.y * 0.5f}, hint);
  }
  inside.galley(origin, g);
  if (!edit.preedit().empty()) {
    // The composition is underlined where it stands.
    const auto [a, b] = edit.preedit_range();
    const Rect ca = g->cursor_rect(shown.to_shown(a)), cb = g->cursor_rect(shown.to_shown(b));
    const float y = origin.y + ca.max.y - 1.0f;
    inside.line_segment({origin.x + ca.min.x, y}, {origin.x + cb.max.x, y},
                        Stroke{1.0f, v.fg_stroke.color});
  }
  if (focused) {
    // During a composition the cursor stands at its end, and the input method is given the same
    // place.
    const Rect c = g->cursor_rect(shown.to_shown(edit.display_cursor())).translate(origin);
    inside.line_segment(c.min, c.max, st.visuals.text_cursor.stroke);
    ctx.set_ime_rect(Rect{{c.min.x, c.min.y}, {c.min.x + 1.0f, c.max.y}});
  }
}

}  // namespace

// The caller owns `text`, and the edit state persists between frames under the widget's id. Events
// are applied before the layout, so typed text appears in the same frame.
TextEditOutput text_edit(Ui& ui, std::string& text, const TextEditOptions& o) {
  Context& ctx = ui.ctx();
  const Style& st = ui.style();
  const FontId font =
      o.font.value_or(FontId{st.default_font_size, std::string(kProportionalFamily)});
  const Vec2 pad = o.margin.value_or(st.spacing.button_padding);
  TextEditOutput out;
  Response& r = out.response;
  const Id id = o.id.value_or(ui.next_auto_id());
  // Read before the widget's keyboard activation can take the key from the input.
  out.enter_pressed = ui.is_enabled() && ctx.has_focus(id) && ctx.input().key_pressed(Key::enter);
  // The keys are taken out just around the allocation, where the widget could treat them as a
  // click, and are back before the field reads its events.
  std::vector<std::pair<std::size_t, Event>> held = hold_field_keys(ctx, id);
  r = allocate_field(ui, o, id, font, pad);
  restore_keys(ctx, held);
  const Id state_id = text_edit_state_id(r.id);
  TextEdit& edit = ctx.memory().get_or_insert<TextEdit>(state_id, TextEdit(text));
  // Picks up a change the caller made to the string. The cleaned form is compared, because "a\nb"
  // is held as "a b" and would otherwise reset the cursor every frame.
  if (edit.text() != one_line(text)) edit.set_text(text);
  if (r.clicked() || r.drag_started) ctx.request_focus(r.id);
  const bool focused = ctx.has_focus(r.id);
  if (focused) ctx.mark_text_input(r.id);
  if (focused) apply_field_events(ctx, r, edit, text, o);

  const ShownText shown(edit.display_text(), o.password);
  const Color32 text_color = o.text_color.value_or(st.visuals.widgets.inactive.fg_stroke.color);
  GalleyPtr g =
      ctx.layout_text(shown.shown, font, text_color, std::numeric_limits<float>::infinity());
  const Rect inner{{r.rect.min.x + pad.x, r.rect.min.y + pad.y},
                   {r.rect.max.x - pad.x, r.rect.max.y - pad.y}};
  // Measured in the galley's own coordinates, before scrolling, as field_scroll() expects.
  const float cursor_x = g->cursor_rect(shown.to_shown(edit.display_cursor())).min.x;
  const float scroll = field_scroll(ctx, r, *g, inner, cursor_x, focused);
  // Single line, centred vertically in the field.
  const Vec2 origin{inner.min.x - scroll, r.rect.center().y - g->size.y * 0.5f};

  // While composing, the galley holds text that text_ lacks, so a pointer position would not map
  // to a stored offset. A cursor moved here is painted in this frame, but the scroll follows it in
  // the next.
  if (edit.preedit().empty()) {
    if (o.password)
      select_masked_by_pointer(ctx, r, *g, origin, edit, shown);
    else
      select_by_pointer(ctx, r, *g, origin, edit);
  }
  if (ui.is_visible() && r.rect.is_positive())
    paint_field(ui, r, o, edit, g, shown, FieldPlace{inner, origin}, font, focused);
  if (r.hovered) ctx.set_cursor_icon(CursorIcon::text);
  r.widget_info([&] {
    WidgetInfo info;
    info.kind = Role::text_field;
    info.enabled = r.enabled;
    // A password's text is left out of the widget's description, while its hint is still given.
    if (!o.password) info.current_text_value = edit.text();
    if (!o.hint.empty()) info.hint_text = std::string(o.hint);
    return info;
  });
  return out;
}

// Shorthand for a field with default options apart from the width; whether Enter was pressed is
// not passed on.
Response text_edit_singleline(Ui& ui, std::string& text, float width) {
  TextEditOptions o;
  o.width = width;
  return text_edit(ui, text, o).response;
}

}  // namespace ui
