/*
 * Draws the editor's body from top to bottom and holds the geometry rules behind it.
 * show_workspace_body builds the frame's chord cells once, hands them to the display strip, and
 * divides the height left over between the timeline pane and the console. Both panes add their
 * edits to one command list, whereas the split positions go straight into the workspace state. The
 * layout and drop functions work on plain values and draw nothing.
 */
#include "views/workspace.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "i18n/catalog.h"
#include "ostrel/components/split_pane.h"
#include "ostrel/theme/theme.h"
#include "tamblin/config_files.h"
#include "tamblin/harmony_notation.h"
#include "ui/context.h"
#include "ui/painter.h"
#include "ui/ui.h"
#include "views/console.h"
#include "views/display.h"
#include "views/panel_contents.h"
#include "views/practice_controls.h"
#include "views/timeline/timeline.h"
#include "views/toolbar.h"

namespace tamblin::views {
namespace {

using editor::CommandList;
using editor::WorkspaceModel;
using editor::WorkspaceState;

// Added to the timeline pane's minimum height while a job runs, so the progress strip does not
// take its room from the lanes.
constexpr float kProgressRow = 31.0f;

// One stem file is enough, so a session with only some of its stems counts as separated.
bool stems_separated(const PracticeSession& session) {
  for (const StemKind kind : kAllStemKinds)
    if (session.stem_path(kind)) return true;
  return false;
}

// A model without a snapshot counts as idle.
bool job_running(const WorkspaceModel& model) {
  return model.snapshot && !model.snapshot->job_idle();
}

// Takes the second list by value so its commands can be moved out; they keep their order after
// those already in the list.
void append(CommandList& to, CommandList more) {
  for (editor::AppCommand& c : more) to.push_back(std::move(c));
}

// The timeline pane as a busy panel: the transport toolbar, the job's progress strip
// while a job runs (else a 1-point rule), then the timeline.
void show_timeline_pane(ui::Ui& ui, const WorkspaceModel& model, WorkspaceState& workspace,
                        CommandList& commands) {
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  // The snapshot must exist here; show_workspace_body returns early without one.
  const PracticeSession& session = model.snapshot->session;
  ui.style_mut().spacing.item_spacing.y = 0.0f;
  std::optional<BusyJob> job;
  // The job's own text comes first, and the phase label fills in when it has none.
  if (job_running(model))
    job = BusyJob{model.job_text.value_or(model.phase_label), model.progress, model.busy_seconds};
  const ui::Vec2 pane = ui.available_size();
  busy_panel(
      ui, {std::max(pane.x, 1.0f), std::max(pane.y, 1.0f)},
      [&](ui::Ui& header) {
        // The practice group needs the session, which the toolbar is not given, so it is drawn
        // through this callback. The flags come from the level the toolbar has just chosen, which
        // keeps both groups at the same density.
        show_toolbar(header, model, workspace, commands,
                     [&](ui::Ui& row, const ToolbarLevelFlags& level) {
                       show_practice_group(row, {session, model.language, model.hosted},
                                           level.compact, level.compact_host, commands);
                     });
      },
      job, theme.border,
      [&](ui::Ui& rest) {
        const ui::Vec2 room = rest.available_size();
        // At least 1 point each way, so a pane squeezed to nothing still gives the timeline a
        // rectangle with positive size.
        const ui::Rect area = rest.allocate_space({std::max(room.x, 1.0f), std::max(room.y, 1.0f)});
        show_timeline(rest, area, model, workspace, commands);
      });
}

std::vector<ChordMarker> markers_of(std::span<const GuideItem> chords) {
  std::vector<ChordMarker> markers;
  markers.reserve(chords.size());
  for (const GuideItem& chord : chords) {
    ChordMarker m;
    m.name = chord.label;
    m.second_text = chord.degreeLabel;
    // The display looks for the first chord that ends after the playhead.
    m.position_ms = chord.endMs;
    m.notes = chord.pitchClasses;
    m.current = chord.current;
    markers.push_back(std::move(m));
  }
  return markers;
}

}  // namespace

float display_strip_height(float available_height) noexcept {
  return available_height < kCompactWindowBelow ? 64.0f : 74.0f;
}

DisplayStripLayout display_strip_layout(ui::Rect strip, bool compact) noexcept {
  DisplayStripLayout l;
  // The smaller inset leaves 42 of the 64 points for the cells, the larger 46 of 74.
  const float inset_y = compact ? 11.0f : 14.0f;
  l.inner = {{strip.min.x + 18.0f, strip.min.y + inset_y},
             {strip.max.x - 18.0f, strip.max.y - inset_y}};
  l.gap = std::clamp(0.034f * strip.width(), 26.0f, 50.0f);
  // Four gaps separate the five cells. A strip 1000 wide has a gap of 34 and an inner width of
  // 964, so w is 964 - 136 = 828; key is then about 122, tempo 109, time 213, output 189 and chord
  // the remaining 195.
  const float w = std::max(l.inner.width() - 4.0f * l.gap, 1.0f);
  const float key = std::min(0.147f * w, 212.0f);
  const float tempo = std::min(0.132f * w, 195.0f);
  const float time = std::max(0.257f * w, 181.0f);
  const float output = std::min(std::max(0.228f * w, 172.0f), 436.0f);
  // The chord cell takes what the others leave. Once time and output rest on their lower limits
  // (181 + 172 = 353), it reaches its minimum of 1 when w falls below about 491.
  const float chord = std::max(w - key - tempo - time - output, 1.0f);
  const std::array<float, 5> widths{chord, key, tempo, time, output};
  float x = l.inner.min.x;
  for (std::size_t i = 0; i < 5; ++i) {
    l.cells[i] = {{x, l.inner.min.y}, {x + widths[i], l.inner.max.y}};
    // Each divider stands in the middle of the gap after its cell; the last cell has none.
    if (i < 4) l.divider_x[i] = x + widths[i] + l.gap / 2.0f;
    x += widths[i] + l.gap;
  }
  return l;
}

float timeline_min_height(bool stem_lanes_shown, bool chord_cells, bool running) noexcept {
  // The chord cells count only with stem lanes; the mix lane needs 152 either way. Lanes with
  // chords during a job need 204 + 31 = 235.
  const float lanes = stem_lanes_shown ? (chord_cells ? 204.0f : 174.0f) : 152.0f;
  return lanes + (running ? kProgressRow : 0.0f);
}

float console_min_height(bool plugin) noexcept {
  return plugin ? kPluginConsoleMin : kStandaloneConsoleMin;
}

// The tests run from the strictest down: a disabled interface, dialog or popup stops everything,
// while a running job stops only drops and leaves the shortcuts on. The overlay is set last, so it
// does not invite a drop that would be refused.
DropDecision drop_decision(bool ui_enabled, bool dialog_open, bool popup_open, bool running,
                           bool files_hovering) noexcept {
  DropDecision d;
  if (!ui_enabled || dialog_open || popup_open) return d;
  d.shortcuts = true;
  if (running) return d;
  d.accept = true;
  d.overlay = files_hovering;
  return d;
}

editor::AppCommand drop_command(std::string path) {
  // The test works on a copy of the path, so the string is still whole when it is moved into the
  // command.
  if (is_project_file(std::filesystem::path(path)))
    return editor::command::OpenProjectPath{std::move(path)};
  return editor::command::OpenAudioPath{std::move(path)};
}

void show_display_strip(ui::Ui& ui, const WorkspaceModel& model,
                        std::span<const GuideItem> chords) {
  // Read before the allocation below, which uses up height; the inset and the strip's height must
  // come from the same available height.
  const bool compact = ui.available_size().y < kCompactWindowBelow;
  const ui::Rect strip = ui.allocate_space(
      {std::max(ui.available_size().x, 1.0f), display_strip_height(ui.available_size().y)});
  // The space is taken before this return, so the panes below stay in place when the strip is not
  // painted.
  if (!ui.is_visible() || !strip.intersects(ui.clip_rect()) || !model.snapshot) return;
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  const ui::Painter painter = ui.painter();
  painter.rect_filled(strip, ui::CornerRadius{}, theme.surface);
  // Half a point above the edge, so the 1-point line lies wholly inside the strip.
  painter.line_segment({strip.min.x, strip.max.y - 0.5f}, {strip.max.x, strip.max.y - 0.5f},
                       {1.0f, theme.border});

  const DisplayStripLayout l = display_strip_layout(strip, compact);
  for (const float x : l.divider_x)
    painter.line_segment({x, l.inner.min.y + 4.0f}, {x, l.inner.max.y - 4.0f},
                         {1.0f, theme.border});

  const PracticeSession& session = model.snapshot->session;
  DisplayStyle style;
  style.language = model.language;
  style.session = &session;
  style.peak_left = model.meters[6];
  style.peak_right = model.meters[7];
  style.level_left = model.meters[6];
  style.level_right = model.meters[7];
  style.host_transport = model.hosted;
  style.tempo_estimating = model.tempo_estimating;
  style.colours = display_colours(theme);
  style.dark = theme.dark;
  const std::vector<ChordMarker> markers = markers_of(chords);
  // Each section gets a child with its own salt, clipped to its cell and to the caller's clip, so
  // long text cannot run into the next cell.
  const auto cell = [&](std::size_t i, std::string_view salt, auto&& paint) {
    ui::Ui child = ui.child(l.cells[i], ui::Layout::top_down(), salt);
    child.set_clip_rect(l.cells[i].intersect(ui.clip_rect()));
    paint(child, child.painter(), l.cells[i]);
  };
  cell(0, "tmb-display-chord", [&](ui::Ui& c, const ui::Painter& p, ui::Rect r) {
    paint_chord_section(style, c, p, r, markers);
  });
  cell(1, "tmb-display-key",
       [&](ui::Ui& c, const ui::Painter& p, ui::Rect r) { paint_key_section(style, c, p, r); });
  cell(2, "tmb-display-tempo",
       [&](ui::Ui& c, const ui::Painter& p, ui::Rect r) { paint_tempo_section(style, c, p, r); });
  cell(3, "tmb-display-time", [&](ui::Ui& c, const ui::Painter& p, ui::Rect r) {
    paint_position_section(style, c, p, r);
  });
  cell(4, "tmb-display-output",
       [&](ui::Ui& c, const ui::Painter&, ui::Rect r) { paint_output_section(style, c, r); });
}

void show_workspace_body(ui::Ui& ui, const WorkspaceModel& model, WorkspaceState& workspace,
                         CommandList& commands) {
  if (!model.snapshot) return;
  const PracticeSession& session = model.snapshot->session;
  ui.style_mut().spacing.item_spacing.y = 0.0f;
  const GuideItems guide =
      workspace.chord_guide.items(session.chordTimeline, session.duration_ms(), session.pitchShift,
                                  session.keySignature, model.chord_display == ChordDisplay::Degree,
                                  session.playerState.positionMs, note_naming(model.language));
  // The span points into guide, which therefore has to live until the end of this function;
  // without a guide it is empty.
  const std::span<const GuideItem> cells =
      guide ? std::span<const GuideItem>(*guide) : std::span<const GuideItem>();
  show_display_strip(ui, model, cells);

  const ui::Vec2 room = ui.available_size();
  // h is the height the two panes share, without the handle, and the kept fraction is a share of
  // it: a room of 708 gives h = 700, and 0.62 of that is 434.
  const float h = std::max(room.y - kSplitHandle, 1.0f);
  const ui::Rect rect = ui.allocate_space({std::max(room.x, 1.0f), h + kSplitHandle});
  const bool running = job_running(model);
  const float fraction = workspace.timeline_fraction;
  float size = (std::isfinite(fraction) ? std::clamp(fraction, 0.0f, 1.0f) : 0.62f) * h;
  // The lanes count as shown only when they are switched on and the session has stem files;
  // otherwise the lower minimum of the mix lane applies.
  const ostrel::SplitPane split =
      ostrel::SplitPane(ui::Id::from("tmb-timeline-console-split"), 2)
          .default_size(std::max(0.62f * h, 48.0f))
          .pane_min_sizes(timeline_min_height(workspace.stacked_stems && stems_separated(session),
                                              !cells.empty(), running),
                          console_min_height(model.hosted));

  ConsoleInputs console;
  console.session = &session;
  console.meters = model.meters;
  console.slots = model.insert_slots;
  console.master_insert = model.master_insert;
  console.language = model.language;
  float master = workspace.master_fraction;
  ostrel::show_split_pane(
      ui, split, rect, size,
      [&](ui::Ui& pane, ui::Rect) { show_timeline_pane(pane, model, workspace, commands); },
      [&](ui::Ui& pane, ui::Rect) {
        // Companion slots are offered only outside the plug-in, even when the model has them.
        append(commands, show_console(pane, console, master, model.companions && !model.hosted));
      });
  // A window too small for the kept share squeezes the panes only while it is small:
  // the share changes when the handle moves, not when the limits clamp it.
  const std::pair<float, float> range = split.divider_position(h);
  // Where the kept fraction lands once the limits are applied. With h = 500, a fraction of 0.2 and
  // a lower limit of 152, both this and size are 152, so 0.2 is kept; a drag to 250 differs and
  // stores 0.5. The inner max keeps the clamp's bounds in order when both minimum heights do not
  // fit.
  const float squeezed = std::clamp(fraction * h, range.first, std::max(range.first, range.second));
  // A fraction that is not finite is replaced at once by the share just shown.
  if (!std::isfinite(fraction) || std::abs(size - squeezed) > 0.5f)
    workspace.timeline_fraction = size / h;
  workspace.master_fraction = master;
}

}  // namespace tamblin::views
