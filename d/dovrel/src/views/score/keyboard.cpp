/*
 * Draws a piano strip for A0 to C8 and turns clicks on it into audition actions. On a frame where
 * the strip is visible, show_keyboard_monitor folds the notes into per-pitch flags with
 * key_states, computes rectangles with keyboard_layout, and uses those same rectangles for
 * painting, hover and clicks, so what is drawn and what is hit agree. Layout, hit test and naming
 * are plain functions of their arguments and keep nothing between frames. Paint order matters:
 * white keys, then the black keys that overlap them, then the split line and its two badges.
 */
#include "views/score/keyboard.h"

#include <algorithm>

#include "ostrel/i18n/catalog_format.h"
#include "ostrel/theme/theme.h"
#include "ui/area.h"
#include "ui/fonts.h"
#include "ui/ui.h"
#include "views/workspace/catalog.h"

namespace dovrel {
namespace {

using ui::Color32;

// Indexed by pitch % 12. The spelling is fixed whatever the key: pitch classes 1 and 6 read as
// sharps, 3, 8 and 10 as flats.
constexpr const char* kPitchClassNames[12] = {"C", "C\u266F", "D", "E\u266D", "E", "F", "F\u266F",
                                              "G", "A\u266D", "A", "B\u266D", "B"};

// Works on the pitch class, so it holds in any octave: 61 % 12 = 1 is black, 60 % 12 = 0 is white.
bool is_black(std::uint8_t note) {
  switch (note % 12) {
    case 1:
    case 3:
    case 6:
    case 8:
    case 10:
      return true;
    default:
      return false;
  }
}

struct KeyColours {
  Color32 strip, outline, white, black, white_outline, left, right, on_right;
};

KeyColours key_colours(const ostrel::Theme& theme) {
  if (theme.dark)
    return {Color32::from_rgb(18, 19, 22),
            theme.border,
            Color32::from_rgb(228, 225, 220),
            Color32::from_rgb(26, 27, 32),
            Color32::from_rgb(56, 58, 66),
            Color32::from_rgb(45, 212, 191),
            theme.accent,
            theme.on_accent};
  return {theme.raised,
          theme.border,
          Color32::white(),
          Color32::from_rgb(34, 37, 44),
          Color32::from_rgb(198, 202, 210),
          Color32::from_rgb(13, 148, 136),
          theme.accent,
          theme.on_accent};
}

constexpr Color32 kLabelLit = Color32::from_rgb(18, 18, 22);
constexpr Color32 kLabelPlain = Color32::from_rgb(112, 116, 126);
constexpr Color32 kLeftBadgeText = Color32::from_rgb(14, 18, 20);
constexpr ui::CornerRadius kKeyCorners{0, 0, 2, 2};

}  // namespace

KeyStates key_states(const Project& project, std::uint64_t tick,
                     const ostrel::studio::NoteIdSet& selection) {
  KeyStates keys{};
  for (const Note& n : project.notes) {
    // The pitch indexes a 128-entry array below, so a larger value has to be dropped here.
    if (n.pitch > 127) continue;
    // The end tick is exclusive, so with notes 0..480 and 480..960 on one pitch, tick 480 counts
    // the second note and not the first.
    const bool sounding = n.start <= tick && tick < n.end;
    const bool selected = selection.contains(n.id);
    if (!sounding && !selected) continue;
    // Flags are merged and never cleared, so notes sharing a pitch can set both hands. A selected
    // note sets its hand flag even when silent, which is why a selected key is painted in a hand
    // colour.
    KeyState& key = keys[n.pitch];
    (n.hand == Hand::Left ? key.left : key.right) = true;
    key.selected = key.selected || selected;
  }
  return keys;
}

KeyboardLayout keyboard_layout(ui::Rect key_area, std::uint8_t split) {
  KeyboardLayout out;
  out.white.reserve(52);
  out.black.reserve(36);
  const float left = key_area.min.x;
  // The range holds 52 white keys, so they share the width equally: an area 1040 px wide gives w =
  // 20 and black keys 12.4 px wide. The 2.5 px floor keeps black keys visible in a very narrow
  // strip.
  const float w = key_area.width() / 52.0f;
  const float b = std::max(0.62f * w, 2.5f);
  const float black_bottom = key_area.min.y + 0.6f * key_area.height();
  out.white_width = w;
  // Counts the white keys placed so far, so `edge` is both the left side of the next white key and
  // the boundary a black key is centred on. With w = 20, note 21 takes 0..20, note 22 is black and
  // spans 13.8..26.2 around 20, and note 23 starts at 20. Black keys must not advance j, or gaps
  // would open between the white ones.
  int j = 0;
  for (int note = 21; note <= 108; ++note) {
    const auto n = static_cast<std::uint8_t>(note);
    const float edge = left + static_cast<float>(j) * w;
    KeyRect key{n, {}};
    if (is_black(n)) {
      key.rect = ui::Rect{{edge - b / 2, key_area.min.y}, {edge + b / 2, black_bottom}};
      out.black.push_back(key);
    } else {
      key.rect = ui::Rect{{edge, key_area.min.y}, {edge + w, key_area.max.y}};
      out.white.push_back(key);
      ++j;
    }
    // For a black split pitch this is the black key's own left side, not the white boundary under
    // its middle. A split outside 21..108 never matches and leaves split_x empty.
    if (n == split) out.split_x = key.rect.min.x;
  }
  return out;
}

std::optional<std::uint8_t> key_at_point(ui::Vec2 p, const std::vector<KeyRect>& black,
                                         const std::vector<KeyRect>& white) {
  // White rectangles run the full height beneath the black ones, so testing white first would make
  // black keys unreachable. On an edge shared by two white keys the earlier one in the list, the
  // lower note, wins.
  for (const auto* keys : {&black, &white})
    for (const KeyRect& k : *keys)
      if (k.rect.min.x <= p.x && p.x <= k.rect.max.x && k.rect.min.y <= p.y && p.y <= k.rect.max.y)
        return k.note;
  return std::nullopt;
}

std::string workspace_pitch_name(std::uint8_t pitch) {
  // Integer division gives the octave: 60 / 12 - 1 = 4 yields "C4", and pitches 0 to 11 come out
  // in octave -1.
  return std::string(kPitchClassNames[pitch % 12]) + std::to_string(pitch / 12 - 1);
}

BadgePlaces hand_badge_places(float split_x, ui::Rect key_area) {
  // A 24 px badge placed 27 px left of the split ends 3 px short of it, matching the 3 px gap on
  // the right. The clamps leave a 2 px margin inside the area, hence 26 = 24 + 2 on the right.
  return {std::max(split_x - 27, key_area.min.x + 2), std::min(split_x + 3, key_area.max.x - 26)};
}

void show_keyboard_monitor(ui::Ui& ui, const WorkspaceFrameInput& frame, const EditorState& state,
                           ActionList& actions) {
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  const KeyColours colours = key_colours(theme);
  const Project& project = frame.project();
  const std::uint64_t tick = project.clock.tick_at_seconds(frame.playhead_seconds);
  const KeyStates keys = key_states(project, tick, state.selection);

  // Space is claimed before the visibility test, so the surrounding layout keeps the same height
  // when the strip is scrolled or clipped away.
  const ui::Response strip =
      ui.allocate_response({ui.available_size().x, kKeyboardHeight}, ui::Sense::click_only());
  if (!ui.is_visible() || !ui.clip_rect().intersects(strip.rect)) return;
  const ui::Painter painter = ui.painter();
  painter.rect(strip.rect, ui::CornerRadius::same(4), colours.strip, ui::Stroke{1, colours.outline},
               ui::StrokeKind::inside);
  const ui::Rect area = strip.rect.shrink(3);
  const KeyboardLayout layout = keyboard_layout(area, project.split);

  // The pointer in the strip's layer, where the keys are laid out.
  auto in_layer = [&](std::optional<ui::Vec2> p) -> std::optional<ui::Vec2> {
    if (!p) return std::nullopt;
    // Key rectangles are in layer coordinates, so the pointer goes through the inverse layer
    // transform; without it, hits would drift from the drawn keys on a moved or scaled layer.
    return ui.ctx().layer_transform(ui.layer_id()).invert(*p);
  };
  std::optional<std::uint8_t> hovered;
  if (strip.hovered)
    if (const auto p = in_layer(ui.ctx().input().pointer.pos))
      hovered = key_at_point(*p, layout.black, layout.white);

  const ostrel::Catalog catalog = dovrel_catalog(state.language);
  const ui::FontId label_font{8.5f, std::string(ui::kMonospaceFamily)};
  for (const KeyRect& k : layout.white) {
    const KeyState& s = keys[k.note];
    // Right hand wins over left when both flags are set, and hover tints just the keys that are
    // not lit.
    const Color32 fill = s.right             ? colours.right
                         : s.left            ? colours.left
                         : hovered == k.note ? colours.white.lerp_to(theme.accent, 0.25f)
                                             : colours.white;
    painter.rect(k.rect, kKeyCorners, fill, ui::Stroke{0.6f, colours.white_outline},
                 ui::StrokeKind::inside);
    // Labels go on the C keys once there is room for them: 13 px per white key means a key area of
    // at least 676 px.
    if (layout.white_width >= 13 && k.note % 12 == 0) {
      const bool lit = s.left || s.right || s.selected;
      painter.text(
          {k.rect.center().x, k.rect.max.y - 2}, ui::Align2{ui::Align::center, ui::Align::max},
          "C" + std::to_string(k.note / 12 - 1), label_font, lit ? kLabelLit : kLabelPlain);
    }
  }
  for (const KeyRect& k : layout.black) {
    const KeyState& s = keys[k.note];
    const Color32 fill = s.right             ? colours.right
                         : s.left            ? colours.left
                         : hovered == k.note ? colours.black.lerp_to(theme.accent, 0.45f)
                                             : colours.black;
    painter.rect_filled(k.rect, kKeyCorners, fill);
    // The fill shows the hand but not whether the note is selected, so a selected black key also
    // gets a white outline.
    if (s.selected)
      painter.rect_stroke(k.rect, kKeyCorners, ui::Stroke{1, Color32::white()},
                          ui::StrokeKind::inside);
  }

  if (layout.split_x) {
    const float x = *layout.split_x;
    painter.line_segment({x, strip.rect.min.y + 1}, {x, strip.rect.max.y - 1},
                         ui::Stroke{1.5f, colours.right});
    const BadgePlaces places = hand_badge_places(x, area);
    const ui::FontId badge_font{8.5f, std::string(ui::kProportionalFamily)};
    const float top = area.min.y + 1.5f;
    const struct {
      float x;
      Color32 fill, text;
      const char* key;
    } badges[] = {
        {places.left_x, colours.left.multiply(0.92f), kLeftBadgeText, "keyboard.left_hand"},
        {places.right_x, colours.right.multiply(0.92f), colours.on_right, "keyboard.right_hand"}};
    for (const auto& b : badges) {
      const ui::Rect r{{b.x, top}, {b.x + 24, top + 12.5f}};
      painter.rect_filled(r, ui::CornerRadius::same(2), b.fill);
      painter.text(r.center(), ui::Align2::center_center(), catalog.text(b.key), badge_font,
                   b.text);
    }
  }

  // Clicks use the interaction position rather than `hovered`. A click on the 3 px margin around
  // the keys finds no note and pushes nothing.
  if (strip.clicked())
    if (const auto p = in_layer(strip.interact_pointer_pos))
      if (const auto note = key_at_point(*p, layout.black, layout.white)) {
        WorkspaceAction a;
        a.tag = WorkspaceAction::Tag::AuditionNote;
        a.pitch = *note;
        a.velocity = kAuditionVelocity;
        actions.push_back(a);
      }

  const std::string split_name = workspace_pitch_name(project.split);
  const std::string hint = catalog.format("keyboard.hint", {{"split", split_name}});
  ui::show_tooltip_text(strip, hovered ? workspace_pitch_name(*hovered) + " \u00B7 " + hint : hint);
}

}  // namespace dovrel
