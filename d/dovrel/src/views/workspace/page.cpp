/*
 * Lays out the page as nested splits and keeps the sizes the user drags in the editor state. The
 * workspace page puts the waveform over the score, and the score over the roll beside the mixer;
 * otherwise the score stands over the roll or alone. Each split reads its size from the state,
 * lets the kit change a local copy, and writes it back after drawing. Pane bodies get the state
 * and the action list through a PageCell, which one body at a time may hold.
 */
#include "views/workspace/page.h"

#include <algorithm>
#include <cmath>

#include "base/invariant.h"
#include "ostrel/components/split_pane.h"
#include "ostrel/theme/theme.h"
#include "ui/containers.h"
#include "ui/ui.h"
#include "views/score/score_view.h"
#include "views/workspace/mixer.h"
#include "views/workspace/roll_pane.h"
#include "views/workspace/waveform.h"

namespace dovrel {
namespace {

constexpr float kHandle = 8;
// kBelowWaveMin is both the minimum under the waveform and the floor in score_split_spec, so the
// inner split gets the height it assumes.
constexpr float kWaveDefault = 116, kWaveMin = 94, kWaveMax = 204, kBelowWaveMin = 338;
constexpr float kMixerMin = 354, kRollMin = 450, kMixerDefault = 240;

float finite_or(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

ui::Rect available_rect(const ui::Ui& ui) {
  return ui::Rect::from_min_size(ui.cursor(), ui.available_size());
}

// A split whose two panes are pane bodies sharing one page cell.
void split(ui::Ui& ui, const ostrel::SplitPane& pane, float& size, const WorkspaceFrameInput& frame,
           EditorState& state, ActionList& commands, const PaneBody& first, const PaneBody& second) {
  // A new cell for each split lets a pane body draw a further split while its own cell is held.
  PageCell cell{&state, &commands, false};
  const ui::Rect rect = available_rect(ui);
  ostrel::show_split_pane(
      ui, pane, rect, size, [&](ui::Ui& u, ui::Rect r) { show_page_pane(u, r, cell, frame, first); },
      [&](ui::Ui& u, ui::Rect r) { show_page_pane(u, r, cell, frame, second); });
  // The panes were drawn at a fixed rectangle; this reserves that space in the parent.
  ui.allocate_rect(rect, ui::Sense::hover());
}

// The vertical score split of either page: score on top of `below`.
void score_over(ui::Ui& ui, const char* id, bool workspace, const WorkspaceFrameInput& frame,
                EditorState& state, ActionList& commands, const PaneBody& below) {
  const ScoreSplitSpec spec = score_split_spec(ui.available_size().y, workspace);
  const ostrel::SplitPane pane =
      ostrel::SplitPane(ui::Id::from(id), 2)
          .default_size(spec.default_size)
          .pane_min_sizes(spec.min_primary, spec.min_secondary);
  // Both pages share score_fraction. Storing a share rather than points lets it carry over between
  // different heights.
  float size = requested_score_size(spec, state.score_fraction);
  split(ui, pane, size, frame, state, commands, show_score_view, below);
  if (std::isfinite(size)) state.score_fraction = stored_score_fraction(spec, size);
}

}  // namespace

// The shares keep the two minimums below the usable height. At the workspace floor, 338 − 8 = 330,
// each minimum is 151.8; at 800 high, usable is 792 and the fixed caps 158 and 154 apply.
ScoreSplitSpec score_split_spec(float available_height, bool workspace) {
  const float floor = workspace ? kBelowWaveMin : kCaptureRollMinHeight;
  const float h = std::max(finite_or(available_height, floor), floor) - kHandle;
  if (workspace) return {h, 0.6f * h, std::min(0.46f * h, 158.0f), std::min(0.46f * h, 154.0f)};
  return {h, 0.56f * h, std::min(0.48f * h, 126.0f), std::min(0.45f * h, 110.0f)};
}

float requested_score_size(const ScoreSplitSpec& spec, float fraction) {
  const float upper = spec.usable - spec.min_secondary;
  // Written as a negated comparison so that a NaN in the spec fails as well.
  if (!(upper >= spec.min_primary)) base::fail_invariant("score split: empty size range");
  // A fraction that is not finite means no size was chosen, and NAN passes that on to the split.
  if (!std::isfinite(fraction)) return NAN;
  return std::min(upper, std::max(spec.min_primary, fraction * spec.usable));
}

// With 792 usable, a size of 200 is a share of 0.25 and is stored as 0.35, so the next frame asks
// for 277.2.
float stored_score_fraction(const ScoreSplitSpec& spec, float size) {
  return std::clamp(size / spec.usable, 0.35f, 0.75f);
}

// A size that is not finite is kept, so an unset height stays unset; 300 becomes 204.
float stored_wave_height(float size) {
  return std::isfinite(size) ? std::clamp(size, kWaveMin, kWaveMax) : size;
}

void show_page_pane(ui::Ui& ui, ui::Rect rect, PageCell& cell, const WorkspaceFrameInput& frame,
                    const PaneBody& body) {
  const ui::Rect parent = ui.clip_rect();
  // An edge that is not finite falls back to the parent's clip edge.
  const auto pick = [](float own, float fallback) { return std::isfinite(own) ? own : fallback; };
  const ui::Rect pane{{pick(rect.min.x, parent.min.x), pick(rect.min.y, parent.min.y)},
                      {pick(rect.max.x, parent.max.x), pick(rect.max.y, parent.max.y)}};
  ui::Ui child = ui.child(pane, ui::Layout::top_down(), "pane");
  child.set_clip_rect(pane.intersect(parent));
  child.set_min_width(pane.width());
  child.set_min_height(pane.height());
  // Held only while the body runs, so panes drawn one after the other can share a cell but nested
  // ones cannot.
  if (cell.held) base::fail_invariant("page cell taken by a second pane");
  cell.held = true;
  body(child, frame, *cell.state, *cell.commands);
  cell.held = false;
}

void show_mixer_pane(ui::Ui& ui, const WorkspaceFrameInput& frame, EditorState& state,
                     ActionList& commands) {
  ui::Frame box;
  box.inner_margin = ui::Margin{7, 7, 4, 4};
  box.fill = ostrel::Theme::for_ui(ui).surface;
  box.show(ui, [&](ui::Ui& inner) { mixer_channels_panel(inner, frame, state, commands); });
}

void show_mixer_split(ui::Ui& ui, const WorkspaceFrameInput& frame, EditorState& state,
                      ActionList& commands) {
  // The first minimum belongs to the sized pane, here the mixer, although the roll is passed first
  // to split.
  const ostrel::SplitPane pane = ostrel::SplitPane(ui::Id::from("dvk-mixer-split"), 1)
                                     .default_size(finite_or(state.mixer_width, kMixerDefault))
                                     .pane_min_sizes(kMixerMin, kRollMin);
  float size = state.mixer_width;
  // The sized pane of a right-hand split is the kit's second one: the mixer.
  split(ui, pane, size, frame, state, commands, show_roll_pane, show_mixer_pane);
  state.mixer_width = size;
}

void show_score_split(ui::Ui& ui, const WorkspaceFrameInput& frame, EditorState& state,
                      ActionList& commands) {
  score_over(ui, "dvk-score-split", true, frame, state, commands, show_mixer_split);
}

void show_page_layout(ui::Ui& ui, const WorkspaceFrameInput& frame, EditorState& state,
                      ActionList& commands) {
  if (frame.workspace_page()) {
    const ostrel::SplitPane pane = ostrel::SplitPane(ui::Id::from("dvk-wave-split"), 2)
                                       .default_size(kWaveDefault)
                                       .pane_min_sizes(kWaveMin, kBelowWaveMin);
    float size = state.wave_height;
    split(ui, pane, size, frame, state, commands, show_waveform_view, show_score_split);
    state.wave_height = stored_wave_height(size);
    return;
  }
  // The height test means the floor in score_split_spec never exceeds the real height; a shorter
  // page shows the score alone.
  if (state.piano_roll_shown && ui.available_size().y >= kCaptureRollMinHeight) {
    score_over(ui, "dvk-plug-score-roll", false, frame, state, commands, show_roll_pane);
    return;
  }
  PageCell cell{&state, &commands, false};
  show_page_pane(ui, available_rect(ui), cell, frame, show_score_view);
}

}  // namespace dovrel
