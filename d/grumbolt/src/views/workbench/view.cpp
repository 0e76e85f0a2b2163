// The bass editor's root view.

#include "views/workbench/view.h"

#include <algorithm>
#include <cmath>

#include "grumbolt/domain/note/note_edits.h"
#include "ostrel/components/notice_banner.h"
#include "ostrel/components/split_pane.h"
#include "ostrel/components/status_bar.h"
#include "ostrel/i18n/window.h"
#include "ostrel/studio/progressstrip/widget.h"
#include "ostrel/theme/theme.h"
#include "shell/editor/title_bar.h"
#include "ui/containers.h"
#include "ui/context.h"
#include "views/deck/bar.h"
#include "views/dock/inspector.h"
#include "views/shell/dialogs.h"
#include "views/shell/menus.h"

namespace grumbolt {
namespace {

// Builds one frame of the editor window from the state passed in and collects what the user asked
// for as commands. show_editor_frame runs the title and status bars, the central panel, the key
// handling and the dialogs in that order, handing the same command vector along. Inside the panel
// the deck bar, progress and error rows take their height first, and what is left decides whether
// the timeline stands alone or shares the space with the piano roll. The split is kept as a share,
// turned into heights before drawing and back into a share afterwards.
constexpr float kSideMargin = 8.0f;
constexpr float kTopBottomMargin = 6.0f;
constexpr float kItemSpacing = 6.0f;
constexpr float kLeastShared = 200.0f;
constexpr float kPaneShare = 0.45f;
constexpr float kTimelineLeast = 120.0f;
constexpr float kRollLeast = 110.0f;
constexpr float kStartShare = 0.56f;
constexpr float kAreaMinWidth = 380.0f;
constexpr float kAreaMinHeight = 150.0f;
constexpr float kCanvasMinHeight = 108.0f;

// The NaN test must come before the clamp, since std::clamp hands a NaN back unchanged. Infinities
// need no case of their own: they end at 0.35 or 0.72.
float clamp_split(float split) {
  // A share that is not a number falls back to the starting one.
  if (std::isnan(split)) return kStartShare;
  return std::clamp(split, kMinRollSplit, kMaxRollSplit);
}

// The flags bind by position, so their order has to match DialogFlags.
DialogFlags dialog_flags(EditSession& s) {
  return {s.export_open, s.shortcuts_open, s.about_open};
}

// Tests the same three flags that dialog_flags passes on, so a further dialog has to be added in
// both places.
bool any_dialog(const EditSession& s) {
  return s.export_open || s.shortcuts_open || s.about_open;
}

// status.stage_label must be set, as it is dereferenced here; show_workbench tests it before
// calling.
void show_progress(ui::Ui& ui, const WorkbenchFrame& f, std::vector<EditorCommand>& commands) {
  const StatusTexts& status = f.frame.status;
  const EditorSnapshot& snapshot = f.frame.snapshot;
  ostrel::studio::ProgressStrip strip(ui.make_id("gbt-progress"), std::string(*status.stage_label));
  strip.fraction(status.has_fraction ? status.fraction : 0.0f).indeterminate(!status.has_fraction);
  if (snapshot.progress) strip.elapsed(status.elapsed_seconds);
  if (snapshot.job_label)
    strip.cancel_label(std::string(catalog_text(f.state.language(), "common.cancel")));
  if (strip.show(ui)) commands.push_back(edit::CancelJob{});
}

void show_error(ui::Ui& ui, const std::string& error, std::vector<EditorCommand>& commands) {
  const ostrel::NoticeBannerResponse r = ostrel::NoticeBanner("gbt-plug-err", error, "Dismiss")
                                             .tone(ostrel::BadgeTone::Danger)
                                             .show(ui);
  if (r.primary_clicked) commands.push_back(edit::DismissError{});
}

void show_split(ui::Ui& ui, const WorkbenchFrame& f, std::vector<EditorCommand>& commands,
                const ostrel::Theme& theme, float h) {
  const RollSplit split = roll_split_layout(h, f.state.roll_split());
  ostrel::SplitPane pane(ui::Id::from("gbt-plug-timeline-roll"), 2);
  pane.default_size(kStartShare * split.m).pane_min_sizes(split.lo, split.lo2);
  // For h of 250 or more this takes the whole height again: h = 500 gives m = 492, plus 8 for the
  // handle.
  const ui::Rect rect = ui.allocate_space({ui.available_size().x, split.m + kSplitHandle});
  float timeline = split.timeline;
  const RollFrame roll{f.timeline, f.session.selection, f.state.language(),
                       f.frame.snapshot.host_playing || f.frame.snapshot.preview_playing,
                       any_dialog(f.session)};
  ostrel::show_split_pane(
      ui, pane, rect, timeline,
      [&](ui::Ui& top, ui::Rect) { show_timeline_area(top, f, commands, theme); },
      [&](ui::Ui& bottom, ui::Rect) { show_piano_roll_dock(bottom, roll, f.roll, commands); });
  // Stored on every frame the split is shown, not just after a drag. A share lets the panes follow
  // the window: 300 of 492 points is kept as about 0.61 and gives about 361 of 592.
  f.state.set_roll_split(stored_roll_split(timeline, split.m));
}

}  // namespace

// With h = 500: m = 492, lo = 120, lo2 = 110, hi = 382, and a share of 0.56 gives a timeline of
// 275.5. With h = 250: m = 242, both least heights drop to 108.9, hi = 133.1, and the same share's
// 135.5 is cut to 133.1.
RollSplit roll_split_layout(float h, float stored_split) {
  RollSplit s;
  // The comparison is false for a NaN height too, which therefore also takes the minimum.
  const float height = h >= kMinSplitHeight ? h : kMinSplitHeight;
  s.m = std::max(height - kSplitHandle, kLeastShared);
  // Each least height is at most 0.45 of m, so the two always fit together and hi stays above lo.
  s.lo = std::min(kPaneShare * s.m, kTimelineLeast);
  s.lo2 = std::min(kPaneShare * s.m, kRollLeast);
  s.hi = std::max(s.m - s.lo2, s.lo);
  s.timeline = std::min(s.hi, std::max(s.lo, clamp_split(stored_split) * s.m));
  return s;
}

// m must be above zero, as roll_split_layout guarantees. A timeline left at 120 of 492 is a share
// of 0.24, stored as 0.35, so the next layout gives it 172.2.
float stored_roll_split(float timeline_height, float m) {
  return clamp_split(timeline_height / m);
}

void show_timeline_area(ui::Ui& ui, const WorkbenchFrame& f, std::vector<EditorCommand>& commands,
                        const ostrel::Theme& theme) {
  const ui::Vec2 avail = ui.available_size();
  const ui::Vec2 size{std::max(avail.x, kAreaMinWidth), std::max(avail.y, kAreaMinHeight)};
  const ui::Rect rect = ui.allocate_space(size);
  ui.painter().rect_filled(rect, ui::CornerRadius::same(0.0f), theme.raised);
  ui::Ui area = ui.child(rect, ui::Layout::top_down(), "gbt-timeline-area");
  // The area may be larger than the space available because of its minimum size, so drawing is cut
  // to what the parent shows.
  area.set_clip_rect(rect.intersect(ui.clip_rect()));
  area.style_mut().spacing.item_spacing = {0.0f, 0.0f};
  const Locale language = f.state.language();
  show_note_inspector(area, f.session.selection, f.frame.snapshot, language, commands);
  const ui::Rect line = area.allocate_space({rect.width(), 1.0f});
  area.painter().rect_filled(line, ui::CornerRadius::same(0.0f), theme.border);
  const TimelineFrame timeline{f.timeline, f.session.selection, language, !any_dialog(f.session)};
  timeline_canvas(area, timeline, f.timeline_interaction, commands,
                  std::max(area.available_size().y, kCanvasMinHeight));
}

void show_workbench(ui::Ui& ui, const WorkbenchFrame& f, std::vector<EditorCommand>& commands,
                    const ostrel::Theme& theme) {
  ui.style_mut().spacing.item_spacing.y = kItemSpacing;
  show_deck_bar(ui, f.bars, f.session.export_open, commands);
  if (f.frame.status.stage_label) show_progress(ui, f, commands);
  if (f.frame.status.error) show_error(ui, *f.frame.status.error, commands);
  show_main_area(ui, f, commands, theme);
}

void show_main_area(ui::Ui& ui, const WorkbenchFrame& f, std::vector<EditorCommand>& commands,
                    const ostrel::Theme& theme) {
  // Measured after the rows above are placed, so an error banner or progress strip can push the
  // height below 250 and hide the roll. The stored share is left alone meanwhile.
  const float h = ui.available_size().y;
  if (f.session.show_piano_roll && h >= kMinSplitHeight)
    show_split(ui, f, commands, theme, h);
  else
    show_timeline_area(ui, f, commands, theme);
}

std::vector<EditorCommand> show_editor_frame(ui::Ui& root, const WorkbenchFrame& f) {
  ui::Context& ctx = root.ctx();
  std::vector<EditorCommand> commands;
  const base::Language language = locale_language(f.state.language());
  // Stored before anything is drawn, and only on a change.
  if (ostrel::active_language(ctx) != language) ostrel::store_language(ctx, language);
  title_bar_contents(ctx, f.bars, dialog_flags(f.session), commands);
  ostrel::StatusBar(ui::Id::from("grumbolt-statusbar").value(), f.frame.status.status_line)
      .right_text(f.frame.status.tempo_line)
      .show(root);
  const ostrel::Theme theme = ostrel::Theme::for_ctx(ctx);
  ui::Frame middle;
  middle.fill = theme.background;
  middle.inner_margin = {kSideMargin, kSideMargin, kTopBottomMargin, kTopBottomMargin};
  ui::central_panel(
      ctx, [&](ui::Ui& ui) { show_workbench(ui, f, commands, theme); }, middle);
  // Keys run after the views, so their commands follow those of the title bar and the panel in the
  // returned order.
  run_menu_shortcuts(ctx, f.bars, dialog_flags(f.session), commands);
  const TimelineInput& in = f.timeline;
  // Whether a tempo exists is passed separately, so the 0 used in its absence need not be read as
  // a tempo.
  run_selection_keys(ctx, f.bars, dialog_flags(f.session),
                     grid_step_ms(in.grid, in.tempo.has_value(), in.tempo.value_or(0.0f)).step_ms,
                     f.session.selection, f.state.fret_entry(), commands);
  dialog_host(ctx, f.state.language(), dialog_flags(f.session), commands);
  return commands;
}

}  // namespace grumbolt
