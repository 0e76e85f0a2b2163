/*
 * Draws the workspace bar in one pass per frame and turns clicks into queued actions.
 * show_transport_bar picks the width class from the space it is given, then lays out the
 * transport, the playhead readout and the toolbar from left to right in one row. The helpers only
 * read the frame; what a click asks for goes into the action list, except the follow switch and
 * the flag for where the preview's sound is shown, which are written straight to the editor state.
 * bar_width, playhead_readout and grid_choice_index draw nothing and work from their arguments
 * alone.
 */
#include "views/workspace/toolbar.h"

#include <fmt/format.h>

#include <array>
#include <cmath>

#include "ostrel/components/button.h"
#include "ostrel/components/icon_button.h"
#include "ostrel/components/select.h"
#include "ostrel/primitives/text.h"
#include "ostrel/theme/theme.h"
#include "state/editor_texts.h"
#include "ui/area.h"
#include "ui/containers.h"
#include "ui/ui.h"
#include "views/workspace/catalog.h"
#include "views/workspace/mixer.h"

namespace dovrel {
namespace {

using Tag = WorkspaceAction::Tag;

using Icon = ostrel::Icon;

// For actions that need nothing but their tag. JumpTo, Export and SetGrid also carry a time or a
// kind, so they are built where they are used.
void push(ActionList& actions, Tag tag) {
  WorkspaceAction a;
  a.tag = tag;
  actions.push_back(a);
}

// An icon button whose tooltip is also its accessible name; true when activated.
bool icon_button(ui::Ui& ui, Icon icon, std::string tip, bool enabled,
                 std::optional<bool> selected = std::nullopt) {
  bool clicked = false;
  ui.add_enabled_ui(enabled, [&](ui::Ui& inner) {
    ostrel::IconButton b(icon, std::move(tip));
    b.size(ostrel::IconButtonSize::Toolbar);
    if (selected) b.selected(*selected);
    clicked = b.show(inner).clicked();
  });
  // The click counts only while the button is enabled, so callers can queue an action on true
  // without testing their condition again.
  return clicked && enabled;
}

// Unlike icon_button, the tooltip is separate from the label, and an empty `hover` shows none, as
// on the capture's stop button.
bool text_button(ui::Ui& ui, ostrel::Button button, const std::string& hover, bool enabled) {
  bool clicked = false;
  ui.add_enabled_ui(enabled, [&](ui::Ui& inner) {
    const ui::Response r = button.size(ostrel::ButtonSize::Small).show(inner);
    if (!hover.empty()) ui::show_tooltip_text(r, hover);
    clicked = r.clicked();
  });
  return clicked && enabled;
}

// The editor's own English/Chinese pair.
std::string pair(bool zh, const char* english, const char* chinese) {
  return zh ? chinese : english;
}

void transport_row(ui::Ui& ui, const WorkspaceFrameInput& frame, const ostrel::Catalog& catalog,
                   bool compact, ActionList& actions) {
  // A project without notes has nothing to preview, so the whole transport is disabled together.
  const bool enabled = !frame.project().notes.empty();
  const auto t = [&](const char* key) { return std::string(catalog.text(key)); };
  if (icon_button(ui, Icon::Play, t("transport.play"), enabled)) push(actions, Tag::Play);
  // In the compact bar the test on `compact` comes first, so Stop is not drawn at all rather than
  // drawn disabled.
  if (!compact && icon_button(ui, Icon::Stop, t("transport.stop"), enabled))
    push(actions, Tag::Stop);
  if (icon_button(ui, Icon::SkipBack, t("transport.jump"), enabled)) {
    WorkspaceAction a;
    a.tag = Tag::JumpTo;
    a.seconds = 0;
    actions.push_back(a);
  }
}

void readout(ui::Ui& ui, const PlayheadReadout& texts) {
  const ui::Color32 colour = ostrel::Theme::for_ui(ui).text;
  const ui::Color32 muted = ostrel::Theme::for_ui(ui).text_muted;
  const auto label = [&](const std::string& text, float size, ui::Color32 c) {
    if (!text.empty())
      ostrel::elided_label(ui, text, ui::FontId{size, "proportional"}, INFINITY, c, {});
  };
  label(texts.bar, 11.5f, colour);
  label(texts.tempo, 11.5f, colour);
  label(texts.time, 11.0f, muted);
}

void capture_group(ui::Ui& ui, const WorkspaceFrameInput& frame, bool zh, bool busy, bool has_notes,
                   bool compact, ActionList& actions) {
  const bool stem = frame.imported_stem_present;
  const std::string relink = pair(zh, "Re-read and transcribe the linked full keyboard track",
                                  "重新读取并转写当前关联键盘音轨");
  // "Retranscribe" needs both notes and a stem. With notes but no stem the button reads
  // "Transcribe Track", is disabled, and its tooltip points to Capture instead.
  const std::string label = has_notes && stem ? pair(zh, "Retranscribe", "重新转写")
                                              : pair(zh, "Transcribe Track", "转写全轨");
  const std::string tip = stem ? relink
                               : pair(zh, "Host track file unavailable; use Capture on this track",
                                      "当前宿主未提供整轨音频，请使用「采集」录制当前轨道");
  const bool transcribe_enabled = !busy && stem;
  // The compact bar keeps only the icon, so the tooltip text becomes the button's accessible name
  // and the label is not used.
  const bool transcribe = compact ? icon_button(ui, Icon::Sparkles, tip, transcribe_enabled)
                                  : text_button(ui,
                                                (has_notes ? ostrel::Button::primary(label)
                                                           : ostrel::Button::secondary(label))
                                                    .leading_icon(Icon::Sparkles),
                                                tip, transcribe_enabled);
  if (transcribe) push(actions, Tag::TranscribeFullTrack);
  if (text_button(ui,
                  ostrel::Button::secondary(pair(zh, "Capture", "采集")).leading_icon(Icon::Record),
                  pair(zh, "Capture keyboard audio or MIDI from host track",
                       "实时采集当前轨道键盘音频或 MIDI"),
                  !busy))
    push(actions, Tag::StartCapture);
}

void toolbar_row(ui::Ui& ui, const WorkspaceFrameInput& frame, EditorState& state,
                 const ostrel::Catalog& catalog, BarWidth width, ActionList& actions) {
  const bool compact = width.compact;
  // A progress text means work is running: export, redo, undo, quantize, transcribe and capture
  // are then disabled, while follow, the piano roll switch and the grid stay usable.
  const bool busy = frame.progress_text.has_value();
  const bool has_notes = !frame.project().notes.empty();
  const bool zh = localized_status_zh(state.language);
  const auto t = [&](const char* key) { return std::string(catalog.text(key)); };

  if (icon_button(ui, Icon::Download, t("file.export_midi"), !busy && has_notes)) {
    WorkspaceAction a;
    a.tag = Tag::Export;
    a.kind = 0;
    actions.push_back(a);
  }
  // Follow is a view setting, so it flips in the editor state at once and queues no action, unlike
  // the piano roll switch next to it.
  if (icon_button(ui, Icon::Crosshair, t("score.follow"), true, state.score_follow))
    state.score_follow = !state.score_follow;
  if (icon_button(ui, Icon::Piano, pair(zh, "Toggle Piano Roll", "显示/隐藏钢琴卷帘"), true,
                  state.piano_roll_shown))
    push(actions, Tag::TogglePianoRoll);
  if (icon_button(ui, Icon::Redo, t("action.redo"), !busy && frame.session->can_redo()))
    push(actions, Tag::Redo);
  if (icon_button(ui, Icon::Undo, t("action.undo"), !busy && frame.session->can_undo()))
    push(actions, Tag::Undo);
  if (icon_button(ui, Icon::SlidersVertical, t("analysis.quantize"), !busy && has_notes))
    push(actions, Tag::Quantize);

  // The order is the contract: the position of a choice is sent as the action's kind, and
  // grid_choice_index treats a grid's value as its position.
  static const std::array<ostrel::SelectOption, 4> kGrids = {
      ostrel::SelectOption{std::nullopt, "1/8"}, ostrel::SelectOption{std::nullopt, "1/16"},
      ostrel::SelectOption{std::nullopt, "1/32"}, ostrel::SelectOption{std::nullopt, "1/16T"}};
  // A grid outside the four reads "1/16" with no choice made, so that picking "1/16"
  // is a change of selection like any other and sets the grid.
  const bool known = static_cast<std::uint8_t>(frame.project().grid) <= 3;
  std::optional<std::size_t> grid;
  // The test must come before the call: grid_choice_index answers 1 for an unknown grid, which
  // would show "1/16" as already chosen.
  if (known) grid = grid_choice_index(frame.project().grid);
  const ui::Response picked = ostrel::Select("dvk-grid")
                                  .min_width(62)
                                  .size(ostrel::ButtonSize::Small)
                                  .placeholder(kGrids[1].label)
                                  .show(ui, grid, kGrids);
  // Picking "1/32" leaves 2 in `grid`, which goes out as kind 2. The bounds test keeps a position
  // outside the four choices from becoming a grid.
  if (picked.changed && grid && *grid < kGrids.size()) {
    WorkspaceAction a;
    a.tag = Tag::SetGrid;
    a.kind = static_cast<std::uint8_t>(*grid);
    actions.push_back(a);
  }
  // The preview's sound sits with the score's playback settings in the wide bar only:
  // in a narrower one it would push Capture out of the window (at 860 points by 57), so
  // there the score header shows it.
  state.patch_in_toolbar = !width.narrow;
  if (state.patch_in_toolbar) preview_patch_select(ui, frame, state, actions);

  // While a capture runs, its stop button takes the place of both transcribe and capture, so a
  // second capture cannot be started from here.
  if (frame.capture_active) {
    // Once MIDI notes have arrived their count is shown, otherwise the recorded time: 12 notes
    // give "Stop (12)", none after 3.5 seconds give "Stop 3.5s". A time that is not finite reads
    // 0.0s.
    std::string label = pair(zh, "Stop", "停止");
    label +=
        frame.captured_midi_notes > 0
            ? fmt::format(" ({})", frame.captured_midi_notes)
            : fmt::format(" {:.1f}s",
                          std::isfinite(frame.captured_seconds) ? frame.captured_seconds : 0.0);
    if (text_button(ui, ostrel::Button::danger_subtle(label).leading_icon(Icon::Stop), {}, true))
      push(actions, Tag::StopCapture);
  } else {
    capture_group(ui, frame, zh, busy, has_notes, compact, actions);
  }
}

}  // namespace

// The limits themselves belong to the wider class: 1160 is wide and 1000 is narrow, 820 is still
// only narrow and 819 is compact too. Compact therefore implies narrow, which callers rely on when
// they test only one flag. A width that is not finite counts as 0 and gives the compact bar.
BarWidth bar_width(float width) {
  BarWidth w;
  const float x = std::isfinite(width) ? width : 0.0f;
  w.narrow = x < 1160.0f;
  w.compact = x < 820.0f;
  return w;
}

PlayheadReadout playhead_readout(const WorkspaceFrameInput& frame, const ostrel::Catalog& catalog,
                                 BarWidth width) {
  const Project& project = frame.project();
  const Clock& clock = project.clock;
  const std::uint64_t tick = clock.tick_at_seconds(frame.playhead_seconds);
  // Stays 1 when no measure holds the playhead, for instance past the last one. Measures are
  // half-open: if the first spans ticks 0 to 1920, tick 1920 already reads as bar 2.
  std::size_t bar = 1;
  const std::vector<MeasureSpan> bars = project.measures();
  for (std::size_t i = 0; i < bars.size(); ++i)
    if (bars[i].start <= tick && tick < bars[i].end) {
      bar = i + 1;
      break;
    }
  // 4/4 stands until a meter point is reached. The loop does not stop at the first match, so the
  // last point at or before the playhead wins, which needs the points in tick order.
  std::uint8_t beats = 4, unit = 4;
  for (const midi::MeterPoint& m : clock.meters())
    if (m.tick <= tick) {
      beats = m.beats;
      unit = m.unit;
    }
  const float bpm = clock.bpm_at(tick);
  PlayheadReadout out;
  // The compact readout is the tempo alone; the bar and time texts stay empty and readout skips
  // them.
  if (width.compact) {
    out.tempo = fmt::format("{:.0f} BPM", bpm);
    return out;
  }
  out.bar = fmt::format("{} {:02}", catalog.text("clock.bar"), bar);
  out.tempo = width.narrow ? fmt::format("{:.0f} BPM", bpm)
                           : fmt::format("{:.0f} BPM · {}/{}", bpm, beats, unit);
  out.time = format_clock_seconds(frame.playhead_seconds);
  if (!width.narrow) out.time += " / " + format_clock_seconds(project.end_seconds());
  return out;
}

std::size_t grid_choice_index(Grid grid) {
  const auto g = static_cast<std::uint8_t>(grid);
  return g <= static_cast<std::uint8_t>(Grid::Triplet) ? g : 1;
}

void show_transport_bar(ui::Ui& ui, const WorkspaceFrameInput& frame, EditorState& state,
                        ActionList& actions) {
  // Without a session there is nothing to draw, and toolbar_row dereferences the session for undo
  // and redo.
  if (frame.session == nullptr) return;
  const ostrel::Catalog catalog = dovrel_catalog(state.language);
  ui::Frame bar;
  bar.inner_margin = ui::Margin{8.0f, 8.0f, 5.0f, 5.0f};
  const ui::Response r = bar.show(ui, [&](ui::Ui& inner) {
    // Measured on the outer ui, not on `inner`, which the margins have already narrowed, so the
    // width classes apply to the whole bar.
    const BarWidth width = bar_width(ui.available_size().x);
    // Controls that do not fit are cut off at the bar's own edge instead of being painted over
    // what lies beside it.
    inner.set_clip_rect(inner.max_rect().intersect(inner.clip_rect()));
    inner.set_min_width(inner.available_size().x);
    inner.with_layout(ui::Layout::left_to_right(ui::Align::center), [&](ui::Ui& row) {
      row.style_mut().spacing.item_spacing.x = width.compact ? 4.0f : 6.0f;
      transport_row(row, frame, catalog, width.compact, actions);
      readout(row, playhead_readout(frame, catalog, width));
      toolbar_row(row, frame, state, catalog, width, actions);
    });
  });
  // The bar is one group to assistive tools, its controls inside it.
  r.widget_info([] {
    ui::WidgetInfo info;
    info.kind = ui::Role::group;
    return info;
  });
}

}  // namespace dovrel
