/*
 * Draws a grid of recipe buttons, two to a row, and under it the voices of the snapshot's current
 * clip, or a hint when it has none. Adding, removing, muting and soloing are pushed as commands
 * and the project is not touched here, so a change appears once a later snapshot carries it. Only
 * the flag that shows harmonies is written directly to the view state.
 */
#include "views/workspace/harmony_panel.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <variant>

#include "base/overloaded.h"
#include "ludmark/domain/project.h"
#include "ostrel/components/button.h"
#include "ostrel/primitives/text.h"
#include "ostrel/theme/theme.h"
#include "ui/area.h"
#include "ui/ui.h"
#include "ui/widgets.h"
#include "views/shell/editor_catalog.h"
#include "views/workspace/glyph_button.h"
#include "views/workspace/inspector.h"

namespace ludmark::editor {
namespace {

using base::Overloaded;

// Used both to work out the button width and as the row's spacing; the two must agree for a pair
// of buttons to fill the panel exactly.
constexpr float kRecipeGap = 6.0f;
constexpr float kRecipeMinWidth = 88.0f;
constexpr float kSwitchWidth = 24.0f;

ui::Response switch_button(ui::Ui& ui, std::string_view label, bool on, std::string_view tip) {
  const ui::Response r = ostrel::Button::ghost(std::string(label))
                             .size(ostrel::ButtonSize::Small)
                             .min_width(kSwitchWidth)
                             .selected(on)
                             .show(ui);
  ui::show_tooltip_text(r, tip);
  return r;
}

// `position` is the zero-based place in the clip and serves only the header. The commands carry
// the voice's id, so they still name the right voice if the list has changed by the time they are
// handled.
void voice_row(ui::Ui& ui, const EditorSnapshot& snapshot, const WorkspaceViewState& view,
               std::size_t position, const pitch::VoiceSpec& voice, PendingCommands& commands) {
  const Language language = view.language;
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  const bool muted = voice.settings.mix.mute;
  (void)snapshot;
  // Rows reuse the same child name and button labels, so each needs its own id scope. Keying it on
  // the voice id rather than the position keeps a row's identity when a voice above it is removed.
  ui.push_id(fmt::format("harmony-voice-{}", voice.id), [&](ui::Ui& scope) {
    scope.horizontal([&](ui::Ui& row) {
      // The infinite width keeps the header on one line; a muted voice's header is drawn in the
      // weak text colour.
      ostrel::text_block(row, voice_header(language, position, voice.mode), {11.5f, "proportional"},
                         muted ? row.visuals().weak_text_color : theme.text, INFINITY);
      // The switches get whatever room the header left on the row.
      const ui::Rect rest = ui::Rect::from_min_size(row.cursor(), row.available_size());
      ui::Ui right = row.child(rest, ui::Layout::right_to_left(ui::Align::center), "switches");
      // The child fills from the right, so this button ends up at the edge and the row reads M, S,
      // remove from left to right.
      if (GlyphButton(ostrel::Icon::Trash, std::string(editor_text(language, "action.remove")))
              .style(ostrel::ControlVariant::Secondary)
              .show(right)
              .clicked())
        commands.push_back(EditorCommand{command::RemoveHarmonyVoice{voice.id}});
      if (switch_button(right, "S", voice.settings.mix.solo,
                        editor_text(language, "harmony.solo_tip"))
              .clicked())
        commands.push_back(EditorCommand{command::ToggleHarmonySolo{voice.id}});
      if (switch_button(right, "M", muted, editor_text(language, "harmony.mute_tip")).clicked())
        commands.push_back(EditorCommand{command::ToggleHarmonyMute{voice.id}});
      // Claims the part of the row that the child used, since the child was laid out apart from
      // the row's own cursor.
      row.allocate_rect(right.min_rect(), ui::Sense::hover());
    });
  });
}

}  // namespace

std::span<const HarmonyRecipe> harmony_recipes() {
  // The order is part of the command's meaning: harmony_panel posts the index as the recipe
  // number, so moving an entry changes what a press asks for. The panel also reads entries in
  // pairs, so the count must stay even. Static storage keeps the returned span valid after the
  // call.
  static constexpr std::array<HarmonyRecipe, 4> kRecipes{{
      {.key = "harmony.third_above", .icon = ostrel::Icon::ArrowUp},
      {.key = "harmony.third_below", .icon = ostrel::Icon::ArrowDown},
      {.key = "harmony.double", .icon = ostrel::Icon::Layers},
      {.key = "harmony.choir", .icon = ostrel::Icon::Users},
  }};
  return kRecipes;
}

// Half of what remains after the gap, but at least 88: 300 available gives 147, while 150 would
// give 72 and so gives 88. An infinite or NaN width also falls back to 88.
float recipe_button_width(float available) {
  const float half = (available - kRecipeGap) * 0.5f;
  return std::isfinite(half) ? std::max(half, kRecipeMinWidth) : kRecipeMinWidth;
}

// The sign is always printed: 4 semitones read "+4 st", -3 read "-3 st" and 0 reads "+0 st";
// diatonic degrees have no unit. The visitor has to handle every alternative of the rule, so a new
// voice mode does not compile until it has a label here.
std::string voice_mode_label(Language language, const pitch::VoiceMode& mode) {
  const auto t = [&](std::string_view key) { return editor_text(language, key); };
  return std::visit(
      Overloaded{
          [&](const pitch::VoiceMode::Fixed& m) {
            return fmt::format("{} {:+} st", t("harmony.mode_fixed"), int{m.semitones});
          },
          [&](const pitch::VoiceMode::Diatonic& m) {
            return fmt::format("{} {:+}", t("harmony.mode_diatonic"), int{m.degrees});
          },
          [&](const pitch::VoiceMode::Chord&) { return std::string(t("harmony.mode_chord")); },
          [&](const pitch::VoiceMode::Midi&) { return std::string(t("harmony.mode_midi")); },
          [&](const pitch::VoiceMode::Contrary&) {
            return std::string(t("harmony.mode_contrary"));
          },
          [&](const pitch::VoiceMode::DoubleTrack&) {
            return std::string(t("harmony.mode_double"));
          },
      },
      mode.rule);
}

// Voices are counted from 1 on screen: position 0 with a fixed rule of 4 semitones gives the
// prefix, "1", a middle dot and the fixed label with "+4 st".
std::string voice_header(Language language, std::size_t position, const pitch::VoiceMode& mode) {
  return fmt::format("{} {} \u00B7 {}", editor_text(language, "harmony.voice_prefix"), position + 1,
                     voice_mode_label(language, mode));
}

// No project, a clip id that is not found and a clip without voices all give an empty span, which
// the panel treats alike. The span copies nothing, so it must not outlive the project it was read
// from.
std::span<const pitch::VoiceSpec> current_voices(const EditorSnapshot& snapshot) {
  if (!snapshot.project || !snapshot.project->project) return {};
  const Clip* clip = snapshot.project->project->find_clip(snapshot.project->clip);
  if (clip == nullptr) return {};
  return clip->voices;
}

void harmony_panel(ui::Ui& ui, const EditorSnapshot& snapshot, WorkspaceViewState& view,
                   PendingCommands& commands) {
  const Language language = view.language;
  section_heading(ui, editor_text(language, "harmony.recipes"));
  // Measured once before the rows, so all the buttons share one width.
  const float width = recipe_button_width(ui.available_size().x);
  const bool comfortable = ostrel::Theme::for_ui(ui).comfortable;
  const std::span<const HarmonyRecipe> recipes = harmony_recipes();
  for (std::size_t first = 0; first < recipes.size(); first += 2) {
    ui.horizontal([&](ui::Ui& row) {
      row.style_mut().spacing.item_spacing.x = kRecipeGap;
      for (std::size_t i = first; i < first + 2; ++i) {
        const HarmonyRecipe& r = recipes[i];
        // Exactly `width` wide, whatever the label: a longer one is elided.
        const ostrel::Button button =
            ostrel::Button::secondary(std::string(editor_text(language, r.key)))
                .leading_icon(r.icon)
                .fill_width(true)
                .max_width(width);
        const ui::Rect cell = ui::Rect::from_min_size(
            row.cursor(), {width, ostrel::button_metrics(button.size(), comfortable).height});
        // The child keeps the button to this cell. Its clip is intersected with the row's, so an
        // elided or partly scrolled button cannot paint outside either.
        ui::Ui holder = row.child(cell, ui::Layout::top_down(), r.key);
        holder.set_clip_rect(cell.intersect(row.clip_rect()));
        const bool clicked = button.show(holder).clicked();
        // Claims the whole cell whatever the button used, which moves the cursor to the next
        // column.
        row.allocate_rect(cell, ui::Sense::hover());
        if (clicked) {
          // Turns the harmonies on so that the voices just asked for are not hidden when they
          // arrive.
          view.show_harmonies = true;
          commands.push_back(
              EditorCommand{command::AddHarmonyRecipe{static_cast<std::uint8_t>(i)}});
        }
      }
    });
  }
  const std::span<const pitch::VoiceSpec> voices = current_voices(snapshot);
  // Without voices the visibility checkbox is left out too, as there is nothing to show or hide.
  if (voices.empty()) {
    ostrel::text_block(ui, editor_text(language, "harmony.empty"), {11.0f, "proportional"},
                       ui.visuals().weak_text_color, ui.available_size().x);
    return;
  }
  ui::checkbox(ui, view.show_harmonies, editor_text(language, "view.harmonies"));
  for (std::size_t i = 0; i < voices.size(); ++i)
    voice_row(ui, snapshot, view, i, voices[i], commands);
}

}  // namespace ludmark::editor
