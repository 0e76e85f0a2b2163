/*
 * Draws one toolbar row from this frame's inputs and turns clicks into commands appended to the
 * caller's list. The width is measured once in show_deck_bar, deck_layout turns it into flags and
 * sizes, and a Deck carries inputs, layout and command list through the group functions. The
 * transport, capture and edit groups fill the row from the left, then the view group takes what
 * remains from the right. A control reads the state it was given for the frame, so a command
 * pushed by one control does not change how the next one is drawn.
 */
#include "views/deck/bar.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "ostrel/components/icon_button.h"
#include "ostrel/components/list_rows.h"
#include "ostrel/components/select.h"
#include "ostrel/components/size_class.h"
#include "ostrel/primitives/icon.h"
#include "ostrel/theme/theme.h"
#include "ui/area.h"
#include "ui/containers.h"
#include "ui/context.h"
#include "ui/fonts.h"
#include "ui/ui.h"

namespace grumbolt {
namespace {

// As the bar shrinks, the grid selector becomes a drop-down first, then the tuning selector. After
// that the zoom steps go, then the chord button, then the transcribe text, and the stop button
// last.
constexpr float kTuningSelectWidth = 980.0f;
constexpr float kGridSelectWidth = 1100.0f;
constexpr float kZoomStepsWidth = 960.0f;
constexpr float kChordButtonWidth = 860.0f;
constexpr float kTranscribeTextWidth = 840.0f;
constexpr float kStopButtonWidth = 820.0f;
constexpr float kCompactSpacing = 3.5f;
constexpr float kSpacing = 5.0f;
constexpr float kZoomFactor = 1.35f;
constexpr float kTuningSelectMin = 74.0f;
constexpr float kGridSelectMin = 58.0f;
// Points of a drop-down's trigger beside its label: the lead before the text, the
// divider and the chevron.
constexpr float kSelectTextRoom = 40.0f;
// This is an index into kGrids and not a grid byte, so it has to follow the entry if that list is
// reordered.
constexpr std::size_t kGridFallback = 2;  // "1/16"

// The second member is the byte sent with SetTuning or SetGrid. Selectors look options up by that
// byte, so it is the value, not the position, that must stay stable.
constexpr std::array<DeckOption, 3> kTunings{{{"4-Str", 0}, {"Drop D", 1}, {"5-Str", 2}}};
constexpr std::array<DeckOption, 4> kGrids{{{"1/4", 0}, {"1/8", 1}, {"1/16", 2}, {"1/32", 3}}};

using Icon = ostrel::Icon;
// The cast is unchecked, so the argument must be the number of an existing variant.
constexpr ostrel::ControlVariant tone(std::uint8_t t) {
  return static_cast<ostrel::ControlVariant>(t);
}

// The controls of one frame: the inputs, the texts and where the commands go.
struct Deck {
  // These are references, so a Deck must not outlive the show_deck_bar call that builds it.
  // Commands can be pushed through a const Deck because const does not reach through a reference
  // member.
  const BarInputs& in;
  const DeckLayout& layout;
  std::vector<EditorCommand>& commands;

  std::string text(std::string_view key) const {
    return std::string(catalog_text(in.language, key));
  }
  std::string pick(std::string_view en, std::string_view zh) const {
    return std::string(pick_en_or_zh(in.language, en, zh));
  }
  bool has_notes() const { return in.note_count > 0; }
};

// Disabled controls are drawn in a disabled scope and answer no click.
bool icon_button(ui::Ui& ui, ostrel::IconButton button, bool enabled) {
  bool clicked = false;
  // The closure reports through the captured local, which is read as soon as add_enabled_ui
  // returns.
  ui.add_enabled_ui(enabled, [&](ui::Ui& inner) { clicked = button.show(inner).clicked_primary; });
  return clicked && enabled;
}

// An empty hover text means no tooltip, which the capture stop button uses.
bool text_button(ui::Ui& ui, const ostrel::Button& button, std::string_view hover, bool enabled) {
  bool clicked = false;
  ui.add_enabled_ui(enabled, [&](ui::Ui& inner) {
    const ui::Response r = button.show(inner);
    if (!hover.empty()) ui::show_tooltip_text(r, hover);
    clicked = r.clicked_primary;
  });
  return clicked && enabled;
}

void show_transport(ui::Ui& ui, const Deck& d) {
  const bool enabled = d.has_notes();
  const std::string play = d.text("menu.play_pause");
  bool clicked = false;
  ui.add_enabled_ui(enabled, [&](ui::Ui& inner) {
    const ui::Response r =
        ostrel::Button::ghost("").leading_icon(d.in.playing ? Icon::Pause : Icon::Play).show(inner);
    // The button has an icon and an empty label, so its name is supplied here for whatever reads
    // the widget information.
    r.widget_info([&] {
      ui::WidgetInfo info;
      info.kind = ui::Role::button;
      info.label = play;
      info.enabled = enabled;
      return info;
    });
    ui::show_tooltip_text(r, play);
    clicked = r.clicked_primary;
  });
  // The same command is sent whether the icon shows Play or Pause.
  if (clicked && enabled) d.commands.push_back(edit::TogglePlay{});
  // The layout flag is tested first, so a hidden stop button is not drawn and takes no room in the
  // row.
  if (d.layout.stop_button &&
      icon_button(ui, ostrel::IconButton(Icon::Stop, d.text("menu.stop")), enabled))
    d.commands.push_back(edit::Stop{});
  if (icon_button(ui, ostrel::IconButton(Icon::SkipBack, d.text("menu.jump_start")), enabled))
    d.commands.push_back(edit::Seek{0});
}

void show_capture_idle(ui::Ui& ui, const Deck& d) {
  const BarInputs& in = d.in;
  const bool enabled = !in.job_running;
  const ostrel::Button capture =
      ostrel::Button::ghost(d.pick("Capture", "采集")).variant(tone(1)).leading_icon(Icon::Record);
  if (text_button(ui, capture,
                  d.pick("Capture bass audio or MIDI from the host track",
                         "实时采集当前轨道贝斯音频或 MIDI"),
                  enabled))
    d.commands.push_back(edit::StartCapture{});

  // With notes but no linked file the label falls back to the first-time wording, and the button
  // is disabled.
  const std::string label = d.has_notes() && in.has_linked_file
                                ? d.pick("Retranscribe", "重新转写")
                                : d.pick("Transcribe Track", "转写全轨");
  // Without a linked file the hover text explains why the button is disabled and points to Capture
  // instead.
  const std::string hover = in.has_linked_file
                                ? d.pick("Re-read and transcribe the linked full bass track",
                                         "重新读取并转写当前关联贝斯音轨")
                                : d.pick("Host track file unavailable; use Capture on this track",
                                         "当前宿主未提供整轨音频，请使用「采集」录制当前轨道");
  const bool transcribe = enabled && in.has_linked_file;
  // One of two forms is drawn. The icon form has no room for the label, so it is given the longer
  // hover text.
  const bool clicked =
      d.layout.transcribe_icon
          ? icon_button(
                ui, ostrel::IconButton(Icon::Sparkles, hover).variant(tone(d.has_notes() ? 1 : 0)),
                transcribe)
          : text_button(ui,
                        ostrel::Button::ghost(label)
                            .variant(tone(d.has_notes() ? 1 : 0))
                            .leading_icon(Icon::Sparkles),
                        hover, transcribe);
  // Both wordings of the button lead to this one command.
  if (clicked) d.commands.push_back(edit::RetranscribeTrack{});
}

void show_capture(ui::Ui& ui, const Deck& d) {
  // During a capture a single stop button replaces both idle buttons. It stays enabled even while
  // a job runs, so a capture can be ended at that time.
  if (!d.in.capture_active) return show_capture_idle(ui, d);
  const ostrel::Button stop =
      ostrel::Button::ghost(
          capture_stop_text(d.in.language, d.in.captured_seconds, d.in.captured_midi_notes))
          .variant(tone(4))
          .leading_icon(Icon::Stop);
  if (text_button(ui, stop, {}, true)) d.commands.push_back(edit::StopCapture{});
}

float deck_select_width(const ui::Ui& ui, std::span<const DeckOption> options) {
  std::vector<std::string_view> labels;
  for (const DeckOption& o : options) labels.push_back(o.label);
  return select_width(ui, labels);
}

// A selector as segments or a drop-down; the picked option's value, when another one
// was picked.
std::optional<std::uint8_t> show_selector(ui::Ui& ui, const Deck& d,
                                          std::span<const DeckOption> options, std::size_t shown,
                                          bool as_select, std::string_view segments_id,
                                          std::string_view select_id, float select_min) {
  // The widget gets this index by reference and overwrites it when the user picks, so comparing it
  // with shown afterwards reveals a change.
  std::size_t index = shown;
  if (as_select) {
    std::vector<ostrel::SelectOption> list;
    for (const DeckOption& o : options) list.push_back({.label = std::string(o.label)});
    // The minimum width is a floor: longer labels widen the drop-down beyond it.
    ostrel::Select(select_id)
        .min_width(std::max(select_min, deck_select_width(ui, options)))
        .show_index(ui, index, list);
  } else {
    std::vector<ostrel::Segment> list;
    for (const DeckOption& o : options) list.push_back({.label = std::string(o.label)});
    ostrel::SegmentedControl(std::string(segments_id))
        .size(d.layout.segments)
        .show(ui, index, list);
  }
  // Picking the option already shown yields nothing, so no command is sent. With 1/16 shown at
  // index 2, picking 1/32 gives index 3 and returns its byte, 3.
  if (index == shown || index >= options.size()) return std::nullopt;
  return options[index].value;
}

void show_edit_group(ui::Ui& ui, const Deck& d) {
  const BarInputs& in = d.in;
  // A tuning byte that matches no option is shown as the first one, 4-Str.
  if (const auto t = show_selector(
          ui, d, tuning_options(), option_index(tuning_options(), in.tuning, 0),
          d.layout.tuning_select, "gbt-deck-tuning", "gbt-deck-tuning-sel", kTuningSelectMin))
    d.commands.push_back(edit::SetTuning{*t});
  if (const auto g =
          show_selector(ui, d, grid_options(), option_index(grid_options(), in.grid, kGridFallback),
                        d.layout.grid_select, "gbt-deck-grid", "gbt-deck-grid-sel", kGridSelectMin))
    d.commands.push_back(edit::SetGrid{*g});
  if (icon_button(ui, ostrel::IconButton(Icon::LayoutGrid, d.text("deck.snap")).selected(in.snap),
                  true))
    d.commands.push_back(edit::ToggleSnap{});
  // Quantize needs notes and no running job, whichever form the button takes.
  const bool quantize = !in.job_running && d.has_notes();
  const bool clicked =
      d.layout.quantize_icon
          ? icon_button(ui, ostrel::IconButton(Icon::AlignLeft, d.text("menu.quantize")), quantize)
          : text_button(
                ui, ostrel::Button::ghost(d.text("deck.quantize")).leading_icon(Icon::AlignLeft),
                d.text("menu.quantize"), quantize);
  if (clicked) d.commands.push_back(edit::Quantize{});
  // A label supplied with the inputs takes precedence over the generic menu text, and the same
  // holds for redo below.
  const std::string undo = in.undo_label.empty() ? d.text("menu.undo") : in.undo_label;
  if (icon_button(ui, ostrel::IconButton(Icon::Undo, undo), in.can_undo))
    d.commands.push_back(edit::Undo{});
  const std::string redo = in.redo_label.empty() ? d.text("menu.redo") : in.redo_label;
  if (icon_button(ui, ostrel::IconButton(Icon::Redo, redo), in.can_redo))
    d.commands.push_back(edit::Redo{});
}

// Laid out from the right edge leftwards: the first control sits at the far right.
void show_view_group(ui::Ui& ui, const Deck& d, bool& export_open) {
  // On screen the group therefore reads, from the left: follow, chord display, zoom out, readout,
  // zoom in, piano roll, export.
  const BarInputs& in = d.in;
  if (icon_button(ui, ostrel::IconButton(Icon::FileExport, d.text("deck.export")), d.has_notes())) {
    // The flag changes at once, so the caller sees it when the bar returns, while the command
    // waits in the list.
    export_open = true;
    d.commands.push_back(edit::ShowExport{true});
  }
  if (icon_button(
          ui,
          ostrel::IconButton(Icon::Piano, d.pick("Toggle Bass Piano Roll", "显示/隐藏钢琴卷帘"))
              .selected(in.show_piano_roll),
          true))
    d.commands.push_back(edit::TogglePianoRoll{});
  // The command carries an absolute zoom worked out from this frame's value, not a difference.
  if (d.layout.zoom_steps && icon_button(ui, ostrel::IconButton(Icon::ZoomIn, "+"), true))
    d.commands.push_back(edit::SetZoom{zoom_in_step(in.zoom)});
  // The readout is itself a button: clicking the zoom figure fits the timeline.
  if (text_button(ui, ostrel::Button::ghost(zoom_readout(in.zoom)).size(d.layout.readout),
                  d.text("deck.fit"), true))
    d.commands.push_back(edit::FitTimeline{});
  if (d.layout.zoom_steps && icon_button(ui, ostrel::IconButton(Icon::ZoomOut, "-"), true))
    d.commands.push_back(edit::SetZoom{zoom_out_step(in.zoom)});
  // The button shows the current mode, 1 for degrees and C otherwise, and a click asks for the
  // other one.
  const bool degrees = in.chord_display == ChordDisplay::Degree;
  if (d.layout.chord_button &&
      text_button(ui, ostrel::Button::ghost(degrees ? "1" : "C").size(d.layout.readout),
                  d.text("menu.chord_sub"), true))
    d.commands.push_back(
        edit::SetChordDisplay{degrees ? ChordDisplay::Absolute : ChordDisplay::Degree});
  if (icon_button(
          ui, ostrel::IconButton(Icon::Crosshair, d.text("deck.follow")).selected(in.follow), true))
    d.commands.push_back(edit::ToggleFollow{});
}

}  // namespace

// At 1000 points the bar is compact and narrow with 3.5 spacing, and the grid is a drop-down, but
// the tuning still has segments and the zoom steps remain. The comparisons are strict at the lower
// side, so exactly 1420 is not yet compact.
DeckLayout deck_layout(float width) {
  DeckLayout l;
  l.compact = width < kDeckCompactWidth;
  l.narrow = width < kDeckNarrowWidth;
  l.spacing = l.compact ? kCompactSpacing : kSpacing;
  l.quantize_icon = l.compact;
  l.tuning_select = width < kTuningSelectWidth;
  l.grid_select = width < kGridSelectWidth;
  l.zoom_steps = width >= kZoomStepsWidth;
  l.chord_button = width >= kChordButtonWidth;
  l.stop_button = width >= kStopButtonWidth;
  l.transcribe_icon = width < kTranscribeTextWidth;
  l.segments = l.compact ? ostrel::SegmentedSize::Small : ostrel::SegmentedSize::Medium;
  l.readout = l.narrow ? ostrel::ButtonSize::Small : ostrel::ButtonSize::Medium;
  return l;
}

float select_width(const ui::Ui& ui, std::span<const std::string_view> labels) {
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  const ui::FontId font{ostrel::size_class_metrics(0, theme.comfortable).text_size,
                        std::string(ui::kProportionalFamily)};
  // A widest label of 31.2 points gives 71.2 and rounds up to 72. For the tuning selector the
  // minimum of 74 then applies. The infinite wrap width below keeps a label on one line while it
  // is measured.
  float widest = 0.0f;
  for (const std::string_view label : labels)
    widest = std::max(widest, ui.ctx().layout_text(label, font, theme.text, INFINITY)->size.x);
  return std::ceil(widest + kSelectTextRoom);
}

std::span<const DeckOption> tuning_options() {
  // The span views a constant with static storage, so callers may keep it.
  return kTunings;
}
std::span<const DeckOption> grid_options() {
  return kGrids;
}

std::size_t option_index(std::span<const DeckOption> options, std::uint8_t byte,
                         std::size_t fallback) {
  // The first match wins, and the result is a position in the list, not the byte.
  for (std::size_t i = 0; i < options.size(); ++i)
    if (options[i].value == byte) return i;
  return fallback;
}

float zoom_in_step(float zoom) {
  // The cap makes the steps irreversible near the limit: 40 goes to 48 instead of 54, and stepping
  // back from there gives about 35.6.
  return std::min(zoom * kZoomFactor, kMaxZoom);
}
float zoom_out_step(float zoom) {
  return std::max(zoom / kZoomFactor, kMinZoom);
}

std::string zoom_readout(float zoom) {
  // An infinite or undefined zoom is printed as the minimum instead of as text such as inf.
  return fmt::format("{:.1f}\u00D7", std::isfinite(zoom) ? zoom : kMinZoom);
}

std::string capture_stop_text(Locale language, double seconds, std::uint64_t midi_notes) {
  const std::string_view word = pick_en_or_zh(language, "Stop", "停止");
  // Any captured MIDI note switches the text from time to count: 12 notes after 3.5 seconds read
  // Stop (12), none read Stop 3.5s.
  if (midi_notes != 0) return fmt::format("{} ({})", word, midi_notes);
  return fmt::format("{} {:.1f}s", word, std::isfinite(seconds) ? seconds : 0.0);
}

void show_deck_bar(ui::Ui& ui, const BarInputs& in, bool& export_open,
                   std::vector<EditorCommand>& commands) {
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  // The width is taken before the panel applies its inner margins, so the layout thresholds refer
  // to the outer width of the bar.
  const DeckLayout layout = deck_layout(ui.available_size().x);
  const Deck d{in, layout, commands};
  ui::Frame panel;
  panel.fill = theme.surface;
  panel.inner_margin = {10.0f, 10.0f, 5.0f, 5.0f};
  panel.show(ui, [&](ui::Ui& inner) {
    inner.horizontal([&](ui::Ui& row) {
      row.style_mut().spacing.item_spacing.x = layout.spacing;
      show_transport(row, d);
      ostrel::toolbar_divider(row);
      show_capture(row, d);
      ostrel::toolbar_divider(row);
      show_edit_group(row, d);
      // This group must come last: it is laid out in the room the groups on the left have not
      // used.
      row.with_layout(ui::Layout::right_to_left(ui::Align::center),
                      [&](ui::Ui& right) { show_view_group(right, d, export_open); });
    });
  });
}

}  // namespace grumbolt
