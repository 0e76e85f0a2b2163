/*
 * Draws a one-row strip whose content follows the selection. The selection is first resolved to a
 * mode, which picks one of three row functions: a single note, several notes or a summary. They
 * share a Strip, which ties drawing helpers to one Ui and to the caller's command list. Number
 * fields and segments work on local copies of the note's values, and a command is queued when the
 * result differs, so the snapshot stays unchanged while it is drawn. The width measured inside the
 * margins decides which parts are shortened or left out.
 */
#include "views/dock/inspector.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "grumbolt/domain/note/labels.h"
#include "grumbolt/domain/session/plugin_state_wire.h"
#include "ostrel/components/button.h"
#include "ostrel/components/icon_button.h"
#include "ostrel/components/segmented_control.h"
#include "ostrel/primitives/color.h"
#include "ostrel/primitives/text.h"
#include "ostrel/theme/theme.h"
#include "ui/containers.h"
#include "ui/painter.h"
#include "ui/ui.h"
#include "ui/widgets.h"
#include "views/shell/number_field.h"
#include "views/timeline/paint.h"

namespace grumbolt {
namespace {

constexpr float kRowHeight = 26.0f;
constexpr float kLabelSize = 10.5f;
constexpr float kCountSize = 11.0f;
constexpr float kLegendWidth = 420.0f;
constexpr float kHintWidth = 660.0f;
constexpr std::uint8_t kMaxFret = 24;
// Both limits are in milliseconds.
constexpr double kMinDuration = 25.0;
constexpr double kMaxDuration = 12000.0;
constexpr std::uint8_t kNumberFieldSmall = 1;
// This must equal the number of segments in show_technique, since it guards both the value shown
// and the value picked.
constexpr std::uint8_t kTechniqueCount = 6;
// Sample velocities from soft to loud. The summary draws them with the same colour function as the
// note dot, so the legend cannot drift from it.
constexpr std::uint8_t kLegendVelocities[] = {36, 66, 96, 124};

// The note's dot colour: the one the timeline and the piano roll give it.
ui::Color32 note_colour(const ostrel::Theme& theme, std::uint8_t velocity, bool ghost) {
  return note_color(velocity, ghost, theme.dark);
}

// Widgets land in the Ui held here. A nested layout therefore needs a Strip of its own, built over
// the inner Ui with the same theme, language and command list.
struct Strip {
  ui::Ui& ui;
  const ostrel::Theme& theme;
  Locale language;
  std::vector<EditorCommand>& commands;

  std::string text(std::string_view key) const { return std::string(catalog_text(language, key)); }
  std::string pick(std::string_view en, std::string_view zh) const {
    return std::string(pick_en_or_zh(language, en, zh));
  }
  // The infinite width turns wrapping off, so a label stays on one line in the row.
  void label(std::string_view t, float size, bool muted) const {
    ostrel::text_block(ui, t, {size, "proportional"}, muted ? theme.text_muted : theme.text,
                       INFINITY);
  }
  void dot(ui::Vec2 cell, float radius, ui::Color32 colour) const {
    // The space is taken even when nothing is painted, so the layout does not depend on
    // visibility.
    const ui::Rect r = ui.allocate_space(cell);
    if (ui.is_visible()) ui.painter().circle(r.center(), radius, colour, {});
  }
  bool icon_button(ostrel::Icon icon, std::string_view key, bool enabled = true) const {
    bool clicked = false;
    ui.add_enabled_ui(enabled, [&](ui::Ui& inner) {
      clicked = ostrel::IconButton(icon, text(key)).show(inner).clicked_primary;
    });
    return clicked && enabled;
  }
};

// A number field over a copy of `shown`; the new value when the user changed it.
std::optional<double> number(ui::Ui& ui, std::string id, double shown, double min, double max,
                             double step, float width) {
  double value = shown;
  NumberField field;
  field.id_source = std::move(id);
  // The field edits the local copy through this pointer, which is valid for this call alone.
  field.value = &value;
  field.min = min;
  field.max = max;
  field.step = step;
  field.width = width;
  field.size = kNumberFieldSmall;
  // An unchanged field and a value that is infinite or not a number both give no result, so
  // callers send nothing.
  if (!field.show(ui).changed || !std::isfinite(value)) return std::nullopt;
  // Callers convert the result to integers. Rounding here makes 7.6 become 8, where the cast alone
  // would cut it to 7.
  return std::round(value);
}

// Clamping has to come before the cast, because converting a double outside the byte's range is
// undefined. With the fret limits, 30 becomes 24. The value must be a number, which number()
// ensures.
std::uint8_t byte_in(double value, double lo, double hi) {
  return static_cast<std::uint8_t>(std::clamp(value, lo, hi));
}

void show_position(const Strip& s, const EditorNote& note, Tuning tuning, bool compact) {
  const std::vector<std::string> names = string_labels(tuning);
  std::vector<ostrel::Segment> strings;
  for (const std::string& n : names) strings.push_back({.label = n});
  // A string index beyond the tuning shows the last segment: index 4 on four strings is displayed
  // as 3. This alone sends no command, as the pick is compared with the displayed index.
  const std::size_t shown = std::min(note.string, names.size() - 1);
  std::size_t picked = shown;
  ostrel::SegmentedControl("gbt-insp-string")
      .size(ostrel::SegmentedSize::Small)
      .show(s.ui, picked, strings);
  if (picked != shown && picked < names.size()) s.commands.push_back(edit::SetString{picked});

  s.label(s.text("inspector.fret"), kLabelSize, true);
  if (const auto fret = number(s.ui, "gbt-insp-fret", note.fret, 0, kMaxFret, 1, 88))
    s.commands.push_back(edit::SetFret{byte_in(*fret, 0, kMaxFret)});
  s.label(s.pick("ms", "时长"), kLabelSize, true);
  // The lower limit is applied again before the cast to an unsigned type, so a negative value
  // cannot reach the conversion.
  if (const auto ms = number(s.ui, "gbt-insp-dur", static_cast<double>(duration_ms(note)),
                             kMinDuration, kMaxDuration, 20, compact ? 96 : 112))
    s.commands.push_back(
        edit::SetDuration{static_cast<std::uint64_t>(std::max(*ms, kMinDuration))});
  s.label(compact ? s.pick("Vel", "力") : s.text("inspector.velocity"), kLabelSize, true);
  if (const auto vel = number(s.ui, "gbt-insp-vel", note.velocity, 1, 127, 4, 88))
    s.commands.push_back(edit::SetVelocity{byte_in(*vel, 1, 127)});
}

void show_technique(const Strip& s, const EditorNote& note) {
  // A segment's index is sent as the technique byte, so the order here must match the numeric
  // values of NoteTechnique.
  const std::vector<ostrel::Segment> options = {{.label = s.text("tech.normal")},
                                                {.label = s.text("tech.ghost")},
                                                {.label = "H"},
                                                {.label = "P"},
                                                {.label = "/"},
                                                {.label = s.text("tech.slap")}};
  const auto value = static_cast<std::uint8_t>(note.technique);
  // A technique byte outside the list is shown as the first segment, normal.
  const std::size_t shown = value < kTechniqueCount ? value : 0;
  std::size_t picked = shown;
  ostrel::SegmentedControl("gbt-insp-tech")
      .size(ostrel::SegmentedSize::Small)
      .show(s.ui, picked, options);
  if (picked != shown && picked < kTechniqueCount)
    s.commands.push_back(edit::SetTechnique{static_cast<std::uint8_t>(picked)});
}

void show_single_note(const Strip& s, const EditorNote& note, Tuning tuning, float width) {
  const bool compact = width < kInspectorCompactWidth;
  s.ui.style_mut().spacing.item_spacing.x = compact ? 4.0f : 6.0f;
  s.dot({10.0f, 10.0f}, 4.5f,
        note_colour(s.theme, note.velocity, note.technique == NoteTechnique::Ghost));
  s.label(inspector_title(note.pitch, compact), kCountSize + 1.0f, false);
  ui::separator(s.ui);
  show_position(s, note, tuning, compact);
  if (!compact) ui::separator(s.ui);
  show_technique(s, note);
  // With a single candidate position the pitch has nowhere else to go, so the switch button is
  // disabled.
  const bool alternatives = tuning.candidate_positions(note.pitch).size() > 1;
  s.ui.horizontal([&](ui::Ui& footer) {
    footer.style_mut().spacing.item_spacing.x = 4.0f;
    // The buttons must be added to the footer's own Ui, hence a second Strip. Its commands still
    // go to the same list.
    const Strip f{footer, s.theme, s.language, s.commands};
    if (f.icon_button(ostrel::Icon::Close, "common.close"))
      s.commands.push_back(edit::ClearSelection{});
    if (f.icon_button(ostrel::Icon::Trash, "timeline.ctx_delete"))
      s.commands.push_back(edit::DeleteNotes{});
    // The note sounds at its own velocity, so the preview matches its loudness.
    if (f.icon_button(ostrel::Icon::VolumeHigh, "inspector.audition"))
      s.commands.push_back(edit::AuditionPitch{note.velocity, note.pitch});
    if (f.icon_button(ostrel::Icon::Refresh, "inspector.alt_string", alternatives))
      s.commands.push_back(edit::SwitchString{0});
  });
}

void show_multi_selection(const Strip& s, std::size_t count) {
  s.ui.style_mut().spacing.item_spacing.x = 6.0f;
  // The count is the size of the selection, which can include ids that match no note.
  s.label(fmt::format("{} \u00B7 {}", s.text("inspector.multi_title"), count), kCountSize, false);
  ui::separator(s.ui);
  s.label(s.text("inspector.transpose"), kLabelSize, true);
  for (const std::int32_t semitones : {-12, -1, 1, 12}) {
    // Formatting gives a negative number its sign, but a positive one needs the plus added: -12,
    // -1, +1, +12.
    const std::string t =
        semitones > 0 ? fmt::format("+{}", semitones) : fmt::format("{}", semitones);
    if (ostrel::Button::ghost(t).size(ostrel::ButtonSize::Small).show(s.ui).clicked_primary)
      s.commands.push_back(edit::Transpose{semitones});
  }
  ui::separator(s.ui);
  if (ostrel::Button::primary(s.text("menu.quantize"))
          .leading_icon(ostrel::Icon::AlignLeft)
          .show(s.ui)
          .clicked_primary)
    s.commands.push_back(edit::Quantize{});
  if (ostrel::Button::ghost(s.text("menu.optimize_fingering"))
          .leading_icon(ostrel::Icon::Sparkles)
          .show(s.ui)
          .clicked_primary)
    s.commands.push_back(edit::OptimizeFingering{});
  s.ui.horizontal([&](ui::Ui& footer) {
    footer.style_mut().spacing.item_spacing.x = 4.0f;
    const Strip f{footer, s.theme, s.language, s.commands};
    if (f.icon_button(ostrel::Icon::Close, "common.close"))
      s.commands.push_back(edit::ClearSelection{});
    if (f.icon_button(ostrel::Icon::Trash, "timeline.ctx_delete"))
      s.commands.push_back(edit::DeleteNotes{});
    if (f.icon_button(ostrel::Icon::Copy, "menu.duplicate"))
      s.commands.push_back(edit::DuplicateNotes{});
  });
}

void show_summary(const Strip& s, std::size_t notes, float width) {
  s.ui.style_mut().spacing.item_spacing.x = 8.0f;
  s.label(fmt::format("{} {}", notes, s.pick("notes", "音符")), kCountSize, false);
  // The two width tests build on each other: at 500 points the legend appears without the hint,
  // and above 660 both do.
  if (width > kLegendWidth) {
    s.ui.horizontal([&](ui::Ui& legend) {
      legend.style_mut().spacing.item_spacing.x = 3.0f;
      const Strip l{legend, s.theme, s.language, s.commands};
      l.label(s.pick("pp", "轻"), kCountSize, true);
      for (const std::uint8_t v : kLegendVelocities)
        l.dot({11.0f, 9.0f}, 2.5f, note_colour(s.theme, v, false));
      l.label(s.pick("ff", "强"), kCountSize, true);
    });
  }
  if (width > kHintWidth) s.label(s.text("timeline.double_click_hint"), kLabelSize, true);
}

}  // namespace

Inspected inspected(const EditorSelection& selection, const std::vector<EditorNote>& notes) {
  if (selection.empty()) return {};
  if (selection.size() == 1) {
    // If the one selected id is not among the notes, the search fails and control falls through to
    // Multi with a null note and a count of 1. The batch row needs no note data, so it can still
    // be drawn.
    const auto it = std::find_if(notes.begin(), notes.end(),
                                 [&](const EditorNote& n) { return n.id == *selection.begin(); });
    // The pointer refers to an element of the caller's vector and is valid while that vector is
    // left alone.
    if (it != notes.end()) return {InspectorMode::Single, &*it, 1};
  }
  return {InspectorMode::Multi, nullptr, selection.size()};
}

std::string inspector_title(std::int32_t pitch, bool compact) {
  const std::string name = midi_note_name(pitch);
  if (compact) return name;
  const float hz = midi_note_frequency(pitch);
  // Low notes lie close together in frequency, so they get a decimal: 55 Hz reads 55.0 Hz, while
  // 110 Hz reads 110 Hz.
  return hz < 100.0f ? fmt::format("{} \u00B7 {:.1f} Hz", name, hz)
                     : fmt::format("{} \u00B7 {:.0f} Hz", name, hz);
}

std::vector<std::string> string_labels(Tuning tuning) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < tuning.string_count(); ++i) out.emplace_back(tuning.string_name(i));
  return out;
}

void show_note_inspector(ui::Ui& ui, const EditorSelection& selection,
                         const EditorSnapshot& snapshot, Locale language,
                         std::vector<EditorCommand>& commands) {
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  ui::Frame strip;
  // The background takes 12 percent of the accent colour in a dark theme and 8 percent in a light
  // one.
  strip.fill = ostrel::mix_colors(theme.background, theme.accent, theme.dark ? 0.12f : 0.08f);
  strip.inner_margin = {10.0f, 10.0f, 4.0f, 4.0f};
  strip.show(ui, [&](ui::Ui& inner) {
    // Measured before any content is added, so the row functions choose their form from the full
    // inner width.
    const float width = inner.available_size().x;
    inner.set_min_width(width);  // the strip spans the whole area, whatever it holds
    inner.horizontal([&](ui::Ui& row) {
      row.set_min_height(kRowHeight);
      const Strip s{row, theme, language, commands};
      const Inspected what = inspected(selection, snapshot.notes);
      switch (what.mode) {
        case InspectorMode::Single:
          // The dereference relies on inspected() returning Single together with a found note and
          // in no other case.
          return show_single_note(s, *what.note, snapshot.tuning, width);
        case InspectorMode::Multi:
          return show_multi_selection(s, what.count);
        case InspectorMode::Summary:
          return show_summary(s, snapshot.notes.size(), width);
      }
    });
  });
}

}  // namespace grumbolt
