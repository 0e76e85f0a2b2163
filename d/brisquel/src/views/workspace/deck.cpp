/*
 * Draws the deck as a single row: transport and tempo chip from the left, then export, undo and
 * redo, the instrument picker and the capture buttons from the right edge inwards. show_deck_row
 * chooses a layout from the width, draws the left group first, measures it and gives the right
 * group the room that remains. The widgets only read the WorkspaceView; a click becomes an entry
 * in the caller's action list. Texts and sizes are worked out before anything is painted, because
 * the chip's width depends on them. The tempo chip also carries a popover with the tempo stepper
 * and a melody summary, which is attached again on each draw.
 */
#include "views/workspace/deck.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "brisquel/domain/melody_overview.h"
#include "brisquel/domain/score_rules.h"
#include "ostrel/components/button.h"
#include "ostrel/components/icon_button.h"
#include "ostrel/components/list_rows.h"
#include "ostrel/components/select.h"
#include "ostrel/i18n/catalog_format.h"
#include "ostrel/i18n/window.h"
#include "ostrel/shell/heading.h"
#include "ostrel/studio/piano_roll/content.h"
#include "ui/area.h"
#include "ui/context.h"
#include "ui/painter.h"
#include "ui/ui.h"
#include "views/catalog.h"
#include "views/value_stepper.h"

namespace brisquel::views {
namespace {

// Floor for the row's width in show_deck_row. In a narrower area the row keeps this width and runs
// past the edge instead of shrinking towards zero.
constexpr float kMinDeckWidth = 240.0f;

bool clicked(const ui::Response& r) {
  return r.clicked_primary;
}

base::Language language_of(const ui::Ui& ui) {
  return ostrel::active_language(ui.ctx());
}

// Clears the click when disabled, so callers can append their action on clicked() alone without
// testing the condition again. `out` is filled inside the lambda, which therefore has to run
// before add_enabled_ui returns.
ui::Response icon_button(ui::Ui& ui, ostrel::Icon icon, std::string label, bool enabled) {
  ui::Response out;
  ui.add_enabled_ui(enabled, [&](ui::Ui& inner) {
    out = ostrel::IconButton(icon, std::move(label)).size(ostrel::IconButtonSize::Medium)
              .show(inner);
  });
  if (!enabled) out.clicked_primary = false;
  return out;
}

// The labelled twin of icon_button, with the same rule for clicks, so a caller can switch between
// the two by width without changing how it reads the result.
ui::Response text_button(ui::Ui& ui, ostrel::Icon icon, std::string label, bool enabled) {
  ui::Response out;
  ui.add_enabled_ui(enabled, [&](ui::Ui& inner) {
    out = ostrel::Button::ghost(std::move(label)).leading_icon(icon)
              .size(ostrel::ButtonSize::Medium).show(inner);
  });
  if (!enabled) out.clicked_primary = false;
  return out;
}

}  // namespace

// Each threshold adds something as the row widens. At 900 the spacing is 6 and the full readout
// shows, but the capture buttons and export are still icons; 920 brings the capture labels and
// 1060 the export label. The negated test makes a NaN width count as compact, in line with the
// narrow spacing it also gets. Fields not set here keep their DeckLayout defaults.
DeckLayout choose_deck_layout(float width) {
  DeckLayout layout;
  layout.spacing = width >= 860.0f ? 6.0f : 4.0f;
  layout.compact_readout = !(width >= 860.0f);
  layout.labelled_actions = width >= 920.0f;
  layout.labelled_export = width >= 1060.0f;
  return layout;
}

std::string format_clock(double seconds) {
  // Negative and NaN times fail the comparison and read as zero. The cap on the next line keeps
  // infinity and huge values out of the integer cast, which would be undefined for them.
  const double s = seconds > 0.0 ? std::floor(seconds) : 0.0;
  const auto whole = s < 1e15 ? static_cast<std::uint64_t>(s) : std::uint64_t{999999999999999};
  char buffer[48];
  // Minutes are not carried into hours, and two digits is a minimum: 125.9 s gives 02:05, 3600 s
  // gives 60:00 and 6000 s gives 100:00.
  std::snprintf(buffer, sizeof buffer, "%02llu:%02llu",
                static_cast<unsigned long long>(whole / 60),
                static_cast<unsigned long long>(whole % 60));
  return buffer;
}

// Tests the prefix, so regional and script variants of the code count as well. The texts written
// inline in this code choose between Chinese and English by it; other languages get the English.
bool chinese_language(base::Language language) {
  return language.code().starts_with("zh");
}

// Without a score the readout still needs a number, so 120 stands in. The popover's stepper starts
// from this same value, so it agrees with the chip.
double shown_grid_tempo(const SingleTrackScore* score) {
  return score ? effective_tempo(*score) : 120.0;
}

DeckReadoutTexts deck_readout_texts(const WorkspaceView& view, const ostrel::Catalog& catalog) {
  DeckReadoutTexts t;
  const SingleTrackScore* score = view.score ? &view.score->score() : nullptr;
  // The first text is picked in order: the note under the playhead, else the estimated key of the
  // whole score, else this dash. During a rest it therefore falls back to the key, and the dash
  // remains when there is no score or no key can be estimated.
  t.leading = "\u2014";
  if (score) {
    if (const MidiNote* note = note_at(*score, view.playhead_s)) {
      t.leading = ostrel::studio::note_name(note->midiPitch);
    } else if (const auto key = estimate_key(score->notes)) {
      t.leading = catalog.format(key->minor ? "inspect.key_minor" : "inspect.key_major",
                                 {ostrel::TemplateArg{"tonic", tonic_name(*key)}});
    }
  }
  t.main = ostrel::localize_decimal_separator(catalog.language,
                                              number_text(shown_grid_tempo(score))) +
           " BPM";
  t.trailing = format_clock(view.playhead_s) + " / " + format_clock(view.timeline_s);
  return t;
}

// Lays out the texts and measures the chip without painting. The colours do not affect any size;
// TempoChip supplies them again when it paints.
DeckReadouts DeckReadouts::build(ui::Ui& ui, const WorkspaceView& view, bool /*compact_time*/,
                                 bool compact_readout, ui::Color32 leading_colour,
                                 ui::Color32 main_colour, ui::Color32 trailing_colour) {
  const DeckReadoutTexts texts = deck_readout_texts(view, brisquel_catalog(ui));
  ui::Context& ctx = ui.ctx();
  DeckReadouts r;
  const ui::FontId big{11.5f, "monospace"};
  const ui::FontId small{11.0f, "monospace"};
  (void)leading_colour;
  (void)main_colour;
  (void)trailing_colour;
  // The note or key is the part dropped in a compact readout. `leading` then stays null, its width
  // counts as 0, and TempoChip skips painting it.
  if (!compact_readout) r.leading = ostrel::layout_single_line(ctx, texts.leading, big);
  r.main = ostrel::layout_single_line(ctx, texts.main, big);
  r.trailing = ostrel::layout_single_line(ctx, texts.trailing, small);
  r.inset = compact_readout ? 7.0f : 9.0f;
  r.gap = compact_readout ? 8.0f : 10.0f;
  r.leading_width = r.leading ? r.leading->size.x + r.inset : 0.0f;
  // Has to agree with the positions used in TempoChip::show. Compact, with a tempo 60 wide and a
  // clock 70 wide: 0 + 16 + 60 + 7 + 70 = 153. The clock then ends at 7 + 60 + 8 + 70 = 145, which
  // leaves one gap of 8 at the right edge.
  r.chip_width = std::ceil(r.leading_width + 2.0f * r.gap + r.main->size.x + r.inset +
                           r.trailing->size.x);
  return r;
}

void DeckTransport::show(ui::Ui& ui, const WorkspaceView& view, bool enabled, Actions& actions) {
  const base::Language language = language_of(ui);
  const ostrel::Catalog words = brisquel_catalog(ui);
  const bool playing = view.playing;
  // One toggle action serves both faces of the button; only the icon and the label follow
  // `playing`.
  if (clicked(icon_button(ui, playing ? ostrel::Icon::Pause : ostrel::Icon::Play,
                          std::string(ostrel::kit_text(language, playing ? "transport.pause"
                                                                         : "transport.play")),
                          enabled)))
    actions.push_back(EditorAction::of(editor::ActionCode::TogglePlayback));
  if (clicked(icon_button(ui, ostrel::Icon::Stop, std::string(words.text("transport.stop")),
                          enabled)))
    actions.push_back(EditorAction::of(editor::ActionCode::Stop));
  if (clicked(icon_button(ui, ostrel::Icon::SkipBack,
                          std::string(ostrel::kit_text(language, "transport.rewind")), enabled)))
    actions.push_back(EditorAction::seek(0.0));
}

ui::Response TempoChip::show(ui::Ui& ui, const WorkspaceView& view, const EditorPalette& palette,
                             bool compact_time, bool compact_readout, Actions& actions) {
  const DeckReadouts r = DeckReadouts::build(ui, view, compact_time, compact_readout,
                                             palette.accent_text, palette.text, palette.text_muted);
  const bool score = view.score != nullptr;
  // The chip takes clicks only when there is a score, since the popover is attached only then. The
  // role reported below follows the same condition, so assistive tools hear of a button only when
  // there is something to press.
  ui::Response chip = ui.allocate_response({r.chip_width, kDeckHeight},
                                           score ? ui::Sense::click_only() : ui::Sense::hover());
  const std::string label = r.main ? deck_readout_texts(view, brisquel_catalog(ui)).main : "";
  chip.widget_info([&] {
    ui::WidgetInfo info;
    info.kind = score ? ui::Role::button : ui::Role::label;
    info.label = label;
    return info;
  });
  // Only the painting is skipped when the area is not visible. The space is already allocated and
  // the popover is still attached below, so layout and popup state do not depend on visibility.
  if (ui.is_visible()) {
    const ui::Painter painter = ui.painter();
    const ui::Color32 fill = palette.dark ? ui::Color32{12, 14, 20, 255} : palette.background;
    const ui::Color32 stroke = palette.dark ? ui::Color32{22, 22, 22, 22} : palette.border;
    painter.rect(chip.rect, ui::CornerRadius::same(6.0f), fill, {1.0f, stroke});
    const float cy = chip.rect.center().y;
    const float left = chip.rect.min.x;
    if (r.leading)
      ostrel::paint_laid_out_text(painter, {left + r.inset, cy - r.leading->size.y * 0.5f},
                                  r.leading, palette.accent_text);
    // leading_width already includes one inset after the text, so the tempo starts at the left
    // inset when there is no leading text and one inset past that text otherwise.
    const float main_x = left + r.inset + r.leading_width;
    ostrel::paint_laid_out_text(painter, {main_x, cy - r.main->size.y * 0.5f}, r.main,
                                palette.text);
    ostrel::paint_laid_out_text(painter,
                                {main_x + r.main->size.x + r.gap, cy - r.trailing->size.y * 0.5f},
                                r.trailing, palette.text_muted);
  }
  if (score) {
    ui::show_tooltip_text(chip, brisquel_catalog(ui).text("inspect.tempo"));
    // Called on each draw and not just on a click, because an open popup has to be drawn again
    // every frame.
    TempoPopover::attach(ui, chip, view, actions);
  }
  return chip;
}

// A MIDI count takes precedence over the time: 5 notes give "Stop (5)" whatever the seconds are,
// and no notes after 12.34 s give "Stop 12.3s". A time that is not finite prints as 0.0.
std::string capture_stop_text(bool chinese, double captured_s, std::uint64_t midi_notes) {
  const std::string word = chinese ? "\u505C\u6B62" : "Stop";
  char buffer[64];
  if (midi_notes != 0) {
    std::snprintf(buffer, sizeof buffer, " (%llu)", static_cast<unsigned long long>(midi_notes));
  } else {
    std::snprintf(buffer, sizeof buffer, " %.1fs", std::isfinite(captured_s) ? captured_s : 0.0);
  }
  return word + buffer;
}

void CaptureButtons::show(ui::Ui& ui, bool enabled, bool has_notes, bool track_available,
                          bool chinese, bool wide, Actions& actions) {
  ui.add_enabled_ui(enabled, [&](ui::Ui& row) {
    // "Retranscribe" needs both existing notes and a track to read again. With notes but no track,
    // the disabled button keeps its first-time wording and the tip points to Capture instead.
    const char* label = has_notes && track_available
                            ? (chinese ? "\u91CD\u65B0\u8F6C\u5199" : "Retranscribe")
                            : (chinese ? "\u8F6C\u5199\u5168\u8F68" : "Transcribe Track");
    const char* tip =
        track_available
            ? (chinese ? "\u91CD\u65B0\u8BFB\u53D6\u5E76\u8F6C\u5199\u5F53\u524D\u5173\u8054\u97F3"
                         "\u8F68"
                       : "Re-read and transcribe the linked full melody track")
            : (chinese ? "\u5F53\u524D\u5BBF\u4E3B\u672A\u63D0\u4F9B\u6574\u8F68\u97F3\u9891\uFF0C"
                         "\u8BF7\u4F7F\u7528\u300C\u91C7\u96C6\u300D\u5F55\u5236\u5F53\u524D\u8F68"
                         "\u9053"
                       : "Host track file unavailable; use Capture on this track");
    ui::Response transcribe;
    if (wide) {
      transcribe = text_button(row, ostrel::Icon::Sparkles, label, track_available);
      ui::show_tooltip_text(transcribe, tip);
    } else {
      // An icon has no visible caption, so the full tip is passed as its label; the wide form
      // shows the short label and adds the tip as a tooltip.
      transcribe = icon_button(row, ostrel::Icon::Sparkles, tip, track_available);
    }
    if (clicked(transcribe))
      actions.push_back(EditorAction::of(editor::ActionCode::TranscribeHostTrack));
    const char* capture = chinese ? "\u91C7\u96C6" : "Capture";
    const char* capture_tip =
        chinese ? "\u5B9E\u65F6\u91C7\u96C6\u5F53\u524D\u8F68\u9053\u65CB\u5F8B\u97F3\u9891\u6216 "
                  "MIDI"
                : "Capture melody audio or MIDI from host track";
    ui::Response start;
    if (wide) {
      // Capture does not depend on a linked track, so `true` leaves it governed only by the
      // enclosing enabled group.
      start = text_button(row, ostrel::Icon::Record, capture, true);
      ui::show_tooltip_text(start, capture_tip);
    } else {
      start = icon_button(row, ostrel::Icon::Record, capture_tip, true);
    }
    if (clicked(start)) actions.push_back(EditorAction::of(editor::ActionCode::StartCapture));
  });
}

// The two arrays are read with the same index, so a new family has to go into both at the same
// place. The match is exact and case-sensitive: "bass" gives family.bass, while "Bass" or an empty
// category gives family.other.
std::string_view family_key(std::string_view category) {
  static constexpr std::string_view kFamilies[] = {"piano",   "guitar", "bass", "strings",
                                                   "synth",   "wind"};
  static constexpr std::string_view kKeys[] = {"family.piano",   "family.guitar", "family.bass",
                                               "family.strings", "family.synth",  "family.wind"};
  for (std::size_t i = 0; i < std::size(kFamilies); ++i)
    if (category == kFamilies[i]) return kKeys[i];
  return "family.other";
}

std::string preset_display_name(const ManifestPreset& preset, base::Language language) {
  const auto it = preset.localizedNames.find(std::string(language.code()));
  if (it != preset.localizedNames.end() &&
      it->second.find_first_not_of(" \t\r\n") != std::string::npos)
    return it->second;
  return preset.name;
}

// Keeps one option per preset in the same order. InstrumentChoice::show relies on this when it
// uses the picked index to look up the preset, so filtering or sorting here would select the wrong
// one.
std::vector<InstrumentOption> InstrumentChoice::options(
    const std::vector<ManifestPreset>& presets, const ostrel::Catalog& catalog) {
  std::vector<InstrumentOption> out;
  out.reserve(presets.size());
  for (const ManifestPreset& p : presets)
    out.push_back({std::string(catalog.text(family_key(p.category))),
                   preset_display_name(p, catalog.language), ostrel::Icon::Music});
  return out;
}

bool PreviewInstrumentSelect::show(ui::Ui& ui, bool enabled, const ostrel::Catalog& catalog,
                                   float width, const std::vector<InstrumentOption>& labels,
                                   std::size_t& index) {
  std::vector<ostrel::SelectOption> options;
  options.reserve(labels.size());
  for (std::size_t i = 0; i < labels.size(); ++i) {
    ostrel::SelectOption o;
    o.label = labels[i].label;
    o.description = labels[i].group;
    o.icon = labels[i].icon;
    // A divider goes wherever the group differs from the row before, never above the first row.
    // Groups piano, piano, bass get one, before the third row. Presets are not sorted here, so a
    // family split up in the manifest gets a divider at each change.
    o.separator_before = i > 0 && labels[i].group != labels[i - 1].group ? 1 : 0;
    options.push_back(std::move(o));
  }
  bool changed = false;
  ui.add_enabled_ui(enabled, [&](ui::Ui& inner) {
    const ui::Response r = ostrel::Select("brisquel-voice-select")
                               .min_width(width)
                               .popup_width(228.0f)
                               .default_icon(ostrel::Icon::Music)
                               .show_index(inner, index, options);
    ui::show_tooltip_text(r, catalog.text("preview.choose"));
    changed = r.changed;
  });
  return changed;
}

void InstrumentChoice::show(ui::Ui& ui, const ManifestPreset* preset, const Manifest* catalog,
                            bool busy, bool compact_picker, Actions& actions) {
  // With nothing to choose from, no picker is drawn at all; the index lookups below count on at
  // least one preset.
  if (!catalog || catalog->presets.empty()) return;
  const ostrel::Catalog words = brisquel_catalog(ui);
  // Row 0 is shown when there is no current preset or its id is not in the catalog.
  std::size_t selected = 0;
  for (std::size_t i = 0; i < catalog->presets.size(); ++i)
    if (preset && catalog->presets[i].id == preset->id) {
      selected = i;
      break;
    }
  // Remembered because the picker writes into `selected`. Comparing afterwards keeps a second pick
  // of the same row from sending an action, and the range test comes before the index is used.
  const std::size_t before = selected;
  const auto options = InstrumentChoice::options(catalog->presets, words);
  if (PreviewInstrumentSelect::show(ui, !busy, words, compact_picker ? 148.0f : 196.0f, options,
                                    selected) &&
      selected < catalog->presets.size() && selected != before)
    actions.push_back(EditorAction::select_preset(catalog->presets[selected].id));
}

void DeckActions::show(ui::Ui& ui, const WorkspaceView& view, const DeckLayout& layout,
                       Actions& actions) {
  const base::Language language = language_of(ui);
  const ostrel::Catalog words = brisquel_catalog(ui);
  const bool chinese = chinese_language(language);
  // Here busy means that a phase text is present, and it holds back undo, redo, the picker and the
  // capture pair. Export looks at job_running instead.
  const bool busy = view.phase_text.has_value();
  // Laid out right to left: the first item sits at the right edge.
  const bool export_on = view.has_notes && !view.job_running;
  const std::string export_text(words.text("inspect.export"));
  const ui::Response exported =
      layout.labelled_export && view.has_notes
          ? text_button(ui, ostrel::Icon::Download, export_text, export_on)
          : icon_button(ui, ostrel::Icon::Download, export_text, export_on);
  if (clicked(exported)) actions.push_back(EditorAction::of(editor::ActionCode::ExportMidi));
  ostrel::toolbar_divider(ui);
  // Redo comes before Undo because of the right-to-left layout, which puts Undo on its left on
  // screen.
  if (clicked(icon_button(ui, ostrel::Icon::Redo,
                          std::string(ostrel::kit_text(language, "action.redo")),
                          view.can_redo && !busy)))
    actions.push_back(EditorAction::of(editor::ActionCode::Redo));
  if (clicked(icon_button(ui, ostrel::Icon::Undo,
                          std::string(ostrel::kit_text(language, "action.undo")),
                          view.can_undo && !busy)))
    actions.push_back(EditorAction::of(editor::ActionCode::Undo));
  ostrel::toolbar_divider(ui);
  InstrumentChoice::show(ui, view.preset, view.preset_catalog, busy, layout.compact_picker,
                         actions);
  ostrel::toolbar_divider(ui);
  // During a capture, one stop button replaces the pair. It is passed `true` and not !busy, so a
  // capture can be ended even while a phase is reported.
  if (view.capturing) {
    if (clicked(text_button(
            ui, ostrel::Icon::Stop,
            capture_stop_text(chinese, view.captured_s, view.captured_midi_notes), true)))
      actions.push_back(EditorAction::of(editor::ActionCode::StopCapture));
  } else {
    // The pair reads left to right: drawn into a left-to-right group of its own.
    ui.with_layout(ui::Layout::left_to_right(ui::Align::center), [&](ui::Ui& pair) {
      CaptureButtons::show(pair, !busy, view.has_notes, view.captured_track, chinese,
                           layout.labelled_actions, actions);
    });
  }
}

void TempoPopover::attach(ui::Ui& ui, const ui::Response& anchor, const WorkspaceView& view,
                          Actions& actions) {
  const ui::Id popup = ui.make_id("brisquel-tempo-popover");
  if (anchor.clicked_primary) ui.ctx().toggle_popup(popup);
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  // A copy, so the popup's colours, corners and margin do not leak into the rest of the deck.
  auto style = std::make_shared<ui::Style>(ui.style());
  style->visuals.window_fill = theme.raised;
  style->visuals.window_stroke = {1.0f, theme.dark ? ui::Color32{28, 28, 28, 28} : theme.border};
  style->visuals.window_corner_radius = ui::CornerRadius::same(12.0f);
  style->spacing.window_margin = ui::Margin::same(10.0f);
  const ostrel::Catalog words = brisquel_catalog(ui);
  const SingleTrackScore* score = view.score ? &view.score->score() : nullptr;
  ui::show_popup_below_or_above(
      ui, popup, anchor,
      anchor.clicked_primary ? ui::PopupCloseBehavior::ignore_clicks
                             : ui::PopupCloseBehavior::close_on_click_outside,
      [&](ui::Ui& body) {
        TempoPopover::show(body, words, score, theme.text_muted, actions);
        // The tempo stepper is of use for an empty score too, but the summary needs notes to
        // describe.
        if (score && !score->notes.empty()) {
          body.add_space(6.0f);
          MelodyOverviewCard::show(body, words, *score, theme);
        }
      },
      style);
}

void MelodyOverviewCard::show(ui::Ui& ui, const ostrel::Catalog& catalog,
                              const SingleTrackScore& score, const ostrel::Theme& theme) {
  const MelodyOverview overview = melody_overview(score);
  ui.with_layout(ui::Layout::top_down(ui::Align::min), [&](ui::Ui& col) {
    col.style_mut().spacing.item_spacing.y = 6.0f;
    col.set_min_width(kWidth);
    ostrel::SectionHeading(catalog.text("inspect.dna")).show(col);
    ui::Context& ctx = col.ctx();
    const ui::FontId label_font{11.0f, "proportional"};
    const ui::FontId value_font{11.5f, "monospace"};

    // The pitch-class profile: one bar per class, C to B, the strongest full height.
    const ui::Rect bars = col.allocate_space({kWidth, 44.0f});
    if (col.is_visible()) {
      static constexpr std::array<std::string_view, 12> kClasses = {
          "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
      const ui::Painter painter = col.painter();
      const float gap = 2.0f;
      // Twelve bars and the eleven gaps between them fill kWidth exactly.
      const float bar_width = (kWidth - 11.0f * gap) / 12.0f;
      // Keeps 12 points under the bars for the class names, so 32 of the 44 are left for the bars.
      // A level of 0.5 then stands 16 high.
      const float base = bars.max.y - 12.0f;
      const float room = base - bars.min.y;
      for (std::size_t k = 0; k < 12; ++k) {
        const float x = bars.min.x + static_cast<float>(k) * (bar_width + gap);
        // Clamped so that a bar cannot grow out of its track or into the names below.
        const float level = std::clamp(overview.profile[k], 0.0f, 1.0f);
        painter.rect_filled({{x, bars.min.y}, {x + bar_width, base}}, ui::CornerRadius::same(2.0f),
                            theme.accent_soft);
        // A class that occurs at all gets a bar at least 1 point high: 0.01 would come to 0.32 and
        // hardly show. A level of zero leaves just the pale track.
        if (level > 0.0f)
          painter.rect_filled({{x, base - std::max(room * level, 1.0f)}, {x + bar_width, base}},
                              ui::CornerRadius::same(2.0f), theme.accent);
        const ostrel::LaidOutText name =
            ostrel::layout_single_line(ctx, kClasses[k], {8.5f, "proportional"});
        ostrel::paint_laid_out_text(painter, {x + (bar_width - name->size.x) * 0.5f, base + 1.5f},
                                    name, theme.text_muted);
      }
    }

    // Label on the left, value on the right.
    const auto row = [&](std::string_view label, const std::string& value) {
      // Space is taken before the visibility test, so the card is equally high whether or not its
      // rows are painted.
      const ui::Rect r = col.allocate_space({kWidth, 18.0f});
      if (!col.is_visible()) return;
      const ui::Painter painter = col.painter();
      const ostrel::LaidOutText l = ostrel::layout_single_line(ctx, label, label_font);
      const ostrel::LaidOutText v = ostrel::layout_single_line(ctx, value, value_font);
      const float cy = r.center().y;
      ostrel::paint_laid_out_text(painter, {r.min.x, cy - l->size.y * 0.5f}, l, theme.text_muted);
      ostrel::paint_laid_out_text(painter, {r.max.x - v->size.x, cy - v->size.y * 0.5f}, v,
                                  theme.text);
    };
    std::string range = "\u2014";
    if (overview.lowest && overview.highest)
      range = ostrel::studio::note_name(*overview.lowest) + " \u2013 " +
              ostrel::studio::note_name(*overview.highest);
    row(catalog.text("inspect.range"), range);
    row(catalog.text("inspect.bends_count"), std::to_string(overview.bent_notes));
    std::string key = "\u2014";
    if (overview.key)
      key = catalog.format(overview.key->minor ? "inspect.key_minor" : "inspect.key_major",
                           {ostrel::TemplateArg{"tonic", tonic_name(*overview.key)}});
    row(catalog.text("inspect.key"), key);
  });
}

void TempoPopover::show(ui::Ui& ui, const ostrel::Catalog& catalog, const SingleTrackScore* score,
                        ui::Color32 hint_colour, Actions& actions) {
  ui.with_layout(ui::Layout::top_down(ui::Align::min), [&](ui::Ui& col) {
    col.style_mut().spacing.item_spacing.y = 8.0f;
    col.set_min_width(196.0f);
    ostrel::SectionHeading(catalog.text("inspect.tempo")).show(col);
    // A local copy that the stepper edits. The score is const here, so a change leaves only as an
    // action, and the next draw reads the tempo from the score again.
    double bpm = shown_grid_tempo(score);
    ValueStepper stepper;
    stepper.id_source = "deck-tempo-bpm";
    stepper.value = &bpm;
    // The stepper works in whole beats per minute from 20 to 300, and an action goes out only when
    // it reports a change, not on each draw.
    stepper.min = 20.0;
    stepper.max = 300.0;
    stepper.step = 1.0;
    stepper.width = 196.0f;
    stepper.unit = " BPM";
    stepper.decimals = 0;
    stepper.decrease_tooltip = std::string(catalog.text("inspect.grid_down"));
    stepper.increase_tooltip = std::string(catalog.text("inspect.grid_up"));
    if (stepper.show(col).changed) actions.push_back(EditorAction::grid_tempo(bpm));
    ostrel::text_block(col, catalog.text("inspect.grid_hint"), {11.5f, "proportional"},
                       hint_colour, 196.0f);
  });
}

void show_deck_row(ui::Ui& ui, const WorkspaceView& view, const EditorPalette& palette,
                   Actions& actions) {
  const float width = std::max(ui.available_size().x, kMinDeckWidth);
  const DeckLayout layout = choose_deck_layout(width);
  const ui::Rect row = ui.allocate_space({width, kDeckHeight});
  ui::Ui left = ui.child(row, ui::Layout::left_to_right(ui::Align::center), "deck-left");
  left.style_mut().spacing.item_spacing.x = layout.spacing;
  DeckTransport::show(left, view, view.has_notes, actions);
  TempoChip::show(left, view, palette, layout.compact_time, layout.compact_readout, actions);
  // Measures what the transport and chip took up, so the left group must be drawn before this
  // point. If it drew nothing, the right group starts from the row's own left edge.
  const float used = left.min_rect().is_positive() ? left.min_rect().max.x : row.min.x;
  // The minimum keeps the region from turning inside out. In a row from 0 to 600 with spacing 4, a
  // left group ending at 380 gives the right one 384 to 600; one ending at 640 gives it a width of
  // zero at 600.
  ui::Ui right = ui.child({{std::min(used + layout.spacing, row.max.x), row.min.y}, row.max},
                          ui::Layout::right_to_left(ui::Align::center), "deck-right");
  right.style_mut().spacing.item_spacing.x = layout.spacing;
  DeckActions::show(right, view, layout, actions);
}

}  // namespace brisquel::views
