/*
 * Lays out one frame of the workspace page and gathers the editor commands its parts push. The
 * editor state is first reduced to plain page inputs and a session, which the toolbar, the
 * progress strip and the regions read. Toolbar, progress and error come first, because the space
 * left below them decides whether score and grid are split or the score stands alone. After a
 * split, the score's height goes back into the page layout as a fraction, which the next frame's
 * plan starts from.
 */
#include "views/workspace/page.h"

#include <algorithm>
#include <cmath>

#include "onset/drum_score.h"
#include "ostrel/components/callout.h"
#include "ostrel/components/split_pane.h"
#include "ostrel/studio/progressstrip/widget.h"
#include "ostrel/theme/theme.h"
#include "state/editor/editor_texts.h"
#include "ui/context.h"
#include "views/shell/catalog.h"
#include "views/workspace/grid.h"
#include "views/workspace/score_page.h"
#include "views/workspace/toolbar.h"
#include "vst3/input_mode.h"

namespace zephyne::workspace {
namespace {

namespace cmd = editor::cmd;

constexpr float kPageSpacing = 6.0f;
constexpr float kSplitHandle = 8.0f;
constexpr float kMinSplitLength = 200.0f;
constexpr float kPaneMinShare = 0.45f;
constexpr float kScorePaneMin = 120.0f;
constexpr float kGridPaneMin = 110.0f;
constexpr float kScoreRegionMinWidth = 380.0f;
constexpr float kScoreRegionMinHeight = 150.0f;
constexpr float kGridRegionMinWidth = 320.0f;
constexpr float kGridRegionMinHeight = 180.0f;
constexpr std::uint8_t kSplitTop = 2;  // the split pane's sized pane is on top
constexpr std::int64_t kMinNudgeMs = 10;

// What the page's views keep between frames, in the context's memory.
struct PageViews {
  // Lives in the context's memory, so the grid's view state survives from one frame to the next.
  GridViewState grid;
};

ToolbarInput toolbar_input(const editor::EditorState& state, const DrumSession& session,
                           const PageInputs& page) {
  const EngineSnapshot& s = state.snapshot();
  ToolbarInput in;
  in.session = &session;
  in.language = state.language();
  // Running follows the presence of a job title, not the job kind.
  in.job_running = page.job_title.has_value();
  in.can_undo = state.can_undo();
  in.can_redo = state.can_redo();
  in.follow = state.follow_playhead();
  in.grid_shown = state.grid_shown();
  // Left at its default unless the job reports a known fraction.
  if (page.job_kind == JobKind::with_fraction) in.ai_fraction = page.job_fraction;
  // The snapshot holds the input mode as a plain byte, hence the cast of the enum for the
  // comparison.
  in.capture = {s.capturing, s.input_mode == static_cast<std::uint8_t>(vst3::InputMode::midi),
                s.captured_seconds, s.captured_notes};
  // Reads in.job_running, so that field has to be set before this line.
  in.host = {in.job_running, s.has_source, s.score.has_value(), false,
             editor::chinese_ui(state.language())};
  in.host_clock = editor::host_clock(s);
  return in;
}

// A region forces its child area to at least its minimum size.
ui::Ui region_child(ui::Ui& ui, ui::Rect rect, float min_width, float min_height,
                    std::string_view salt) {
  // Grows to the right and downwards from the same top left corner: a rect 250 wide with a minimum
  // of 320 gives a child 320 wide.
  const ui::Rect sized{rect.min,
                       {rect.min.x + std::max(rect.width(), min_width),
                        rect.min.y + std::max(rect.height(), min_height)}};
  ui::Ui child = ui.child(sized, ui::Layout::top_down(), salt);
  // Clips to the real rect, so the part added by the minimum size does not paint over the
  // neighbouring pane.
  child.set_clip_rect(rect.intersect(ui.clip_rect()));
  return child;
}

void grid_region(ui::Ui& ui, ui::Rect rect, editor::EditorState& state, const DrumSession& session,
                 PageViews& views, std::vector<editor::EditorCommand>& out) {
  ui::Ui child = region_child(ui, rect, kGridRegionMinWidth, kGridRegionMinHeight, "grid-region");
  // The grid edits the editor's selection and the pen it shares with the score canvas.
  std::vector<std::string> selection = state.selection();
  // The pen pointer leads into the score region's state, so a pen change made in the grid also
  // applies on the score canvas.
  GridFrame frame{&session,
                  state.language(),
                  state.follow_playhead(),
                  {&selection, &score_region_state(child.ctx()).view.edit.pen},
                  editor::host_clock(state.snapshot())};
  groove_grid_view(child, frame, views.grid, out);
  // The view worked on a local copy, so its selection changes reach the editor state here; this
  // must stay after the view call.
  state.set_selection(std::move(selection));
}

void score_region_in(ui::Ui& ui, ui::Rect rect, editor::EditorState& state,
                     const DrumSession& session, std::vector<editor::EditorCommand>& out) {
  ui::Ui child =
      region_child(ui, rect, kScoreRegionMinWidth, kScoreRegionMinHeight, "score-region");
  show_score_region(child, state, session, out);
}

void progress_and_error(ui::Ui& ui, const PageInputs& in, std::vector<editor::EditorCommand>& out) {
  // The title alone decides whether the strip shows; the job kind only shapes its values.
  if (in.job_title) {
    const StripValues v = progress_strip_values(in);
    if (ostrel::studio::ProgressStrip(ui.make_id("zephyne-job-strip"), *in.job_title)
            .fraction(v.fraction)
            .indeterminate(v.indeterminate)
            .elapsed(v.elapsed)
            .cancel_label(std::string(zephyne_text(in.language, "dock.cancel")))
            .show(ui))
      out.push_back(cmd::CancelJob{});
  }
  if (in.error) {
    const ostrel::CalloutResponse r =
        ostrel::Callout("zephyne-error-callout", ostrel::BadgeTone::Danger, *in.error)
            .dismiss_label(std::string(zephyne_text(in.language, "common.dismiss")))
            .action(std::string(zephyne_text(in.language, "common.dismiss")))
            .show(ui);
    if (r.action_pressed) out.push_back(cmd::DismissError{});
  }
}

}  // namespace

PageInputs page_inputs(const editor::EditorState& state) {
  const EngineSnapshot& s = state.snapshot();
  const bool chinese = editor::chinese_ui(state.language());
  PageInputs in;
  // Without progress, the kind, fraction and elapsed time keep their defaults, even if a title is
  // set below.
  if (s.progress) {
    in.job_kind = s.progress->fraction_known ? JobKind::with_fraction : JobKind::running;
    in.job_fraction = s.progress->fraction;
    in.job_elapsed = s.progress->elapsed_seconds;
  }
  in.grid_visible = state.grid_shown();
  in.job_title = editor::job_stage_text(s, chinese);
  // An export error takes precedence and hides the engine's error line while it is set.
  in.error = state.export_error() ? state.export_error() : editor::error_line(s, chinese);
  in.language = state.language();
  return in;
}

// Makes the numbers fit to draw: a known fraction of 1.3 becomes 1 and a NaN becomes 0. With an
// unknown fraction the strip is indeterminate and the fraction keeps its default.
StripValues progress_strip_values(const PageInputs& in) noexcept {
  StripValues v;
  v.indeterminate = in.job_kind != JobKind::with_fraction;
  if (!v.indeterminate)
    v.fraction = std::isfinite(in.job_fraction) ? std::clamp(in.job_fraction, 0.0f, 1.0f) : 0.0f;
  v.elapsed =
      in.job_kind == JobKind::none || !std::isfinite(in.job_elapsed) ? 0.0f : in.job_elapsed;
  return v;
}

std::optional<SplitPlan> split_plan(bool grid_visible, float available_height,
                                    float score_fraction) noexcept {
  // Written as a negated >= so that a NaN height also gives no plan.
  if (!grid_visible || !(available_height >= kSplitMinHeight)) return std::nullopt;
  SplitPlan p;
  // The length is what the two panes share, without the handle between them.
  p.length = std::max(std::max(available_height, kSplitMinHeight) - kSplitHandle, kMinSplitLength);
  // The share keeps both minimums satisfiable on a short page, since together they take at most
  // 90% of the length. At 600 they are 120 and 110; at 200 both are 90.
  p.score_min = std::min(kPaneMinShare * p.length, kScorePaneMin);
  p.grid_min = std::min(kPaneMinShare * p.length, kGridPaneMin);
  // What the grid's minimum leaves over: 490 at a length of 600.
  p.score_max = std::max(p.length - p.grid_min, p.score_min);
  const float f = std::isfinite(score_fraction)
                      ? std::clamp(score_fraction, kScoreFractionMin, kScoreFractionMax)
                      : kScoreFractionDefault;
  // The pane limits are applied after the fraction's own range, so they win where the two
  // disagree.
  p.score_height = std::min(std::max(f * p.length, p.score_min), p.score_max);
  return p;
}

float kept_score_fraction(float score_height, float length) noexcept {
  // Catches a zero, negative or NaN length before the division.
  if (!(length > 0.0f) || !std::isfinite(score_height)) return kScoreFractionDefault;
  return std::clamp(score_height / length, kScoreFractionMin, kScoreFractionMax);
}

// Length of one grid step in milliseconds: 60000 / 120 / 8 is 62.5 at a tempo of 120 with 8 steps
// per beat, rounded to 63. Steps shorter than 10 ms are raised to 10.
std::int64_t nudge_step_ms(float tempo, QuantizeGrid grid) noexcept {
  const double t = onset::effective_tempo(tempo);
  const double step = 60000.0 / t / steps_per_beat(grid);
  return std::max<std::int64_t>(std::llround(step), kMinNudgeMs);
}

void workspace_page(ui::Ui& ui, editor::EditorState& state,
                    std::vector<editor::EditorCommand>& out) {
  ui.style_mut().spacing.item_spacing.y = kPageSpacing;
  const PageInputs in = page_inputs(state);
  const DrumSession session = session_of(state);
  toolbar_strip(ui, toolbar_input(state, session, in), out);
  progress_and_error(ui, in, out);
  // Measured only now, after the toolbar, strip and callout have taken their height.
  const ui::Rect rest{ui.cursor(), ui.cursor() + ui.available_size()};
  const std::optional<SplitPlan> plan =
      split_plan(in.grid_visible, rest.height(), state.page_layout().score_fraction);
  if (!plan) {
    score_region_in(ui, rest, state, session, out);
    // The region draws into a child area of its own, so the page claims the space explicitly here
    // and at the end of the split path.
    ui.allocate_space(rest.size());
    return;
  }
  PageViews& views = ui.ctx().memory().get_or_insert(ui.make_id("zephyne-page-views"), PageViews{});
  ostrel::SplitPane pane(ui.make_id("zephyne-score-grid-split"), kSplitTop);
  // The default comes from the fixed default fraction, not from the stored one.
  pane.default_size(kScoreFractionDefault * plan->length)
      .pane_min_sizes(plan->score_min, plan->grid_min);
  // Adds back the handle height that the plan took off the length.
  const ui::Rect split{rest.min, {rest.max.x, rest.min.y + plan->length + kSplitHandle}};
  // A local copy that the split pane can change while it is shown; the plan itself keeps its
  // value.
  float score_height = plan->score_height;
  ostrel::show_split_pane(
      ui, pane, split, score_height,
      [&](ui::Ui& pane_ui, ui::Rect r) { score_region_in(pane_ui, r, state, session, out); },
      [&](ui::Ui& pane_ui, ui::Rect r) { grid_region(pane_ui, r, state, session, views, out); });
  // Stored as a share rather than in points, so the split keeps its proportions when the page
  // height changes. 300 of 600 gives 0.5 before the clamp.
  state.page_layout().score_fraction = kept_score_fraction(score_height, plan->length);
  ui.allocate_space(rest.size());
}

}  // namespace zephyne::workspace
