#pragma once
// The drum workspace page below the top row: the transport toolbar, the job's progress
// strip, the error callout, then the score region alone or above the Groove Grid in a
// resizable split. The page places and sizes the other views; the split's sizes, the
// strip's values and the hit bar's nudge step are plain functions for the tests.
//
// [ui thread]

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/language.h"
#include "state/editor/editor_command.h"
#include "state/editor/editor_state.h"
#include "ui/ui.h"
#include "zephyne/domain/analysis_options.h"

namespace zephyne::workspace {

inline constexpr float kSplitMinHeight = 240.0f;  // below this the score fills the page
inline constexpr float kScoreFractionMin = 0.35f;
inline constexpr float kScoreFractionMax = 0.75f;
inline constexpr float kScoreFractionDefault = 0.56f;

// A job's progress as the view model carries it.
enum class JobKind : std::uint32_t { running = 0, with_fraction = 1, none = 2 };

struct PageInputs {
  JobKind job_kind = JobKind::none;
  float job_fraction = 0.0f;
  float job_elapsed = 0.0f;  // seconds
  bool grid_visible = false;
  std::optional<std::string> job_title;
  std::optional<std::string> error;
  base::Language language = base::Language::English;
};
// The page's inputs from the editor's snapshot and choices.
PageInputs page_inputs(const editor::EditorState& state);

struct StripValues {
  float fraction = 0.0f;
  bool indeterminate = true;
  float elapsed = 0.0f;
};
// Kind 1: the fraction (not finite: 0) kept in 0..1; kinds 0 and 2 sweep, and kind 2
// shows no elapsed time.
StripValues progress_strip_values(const PageInputs& in) noexcept;

// The score/grid split of an available height: its length, the two minimums, the
// score pane's upper bound and its starting height from the stored fraction.
struct SplitPlan {
  float length = 0.0f;
  float score_min = 0.0f;
  float grid_min = 0.0f;
  float score_max = 0.0f;
  float score_height = 0.0f;
};
// None when the grid is hidden or the height is below 240: no split.
std::optional<SplitPlan> split_plan(bool grid_visible, float available_height,
                                    float score_fraction) noexcept;
// The fraction kept after a frame: the score pane's share of the split, in 0.35..0.75.
float kept_score_fraction(float score_height, float length) noexcept;

// The hit bar's nudge: one grid step at the score's effective tempo, to the
// nearest ms and at least 10 ms.
std::int64_t nudge_step_ms(float tempo, QuantizeGrid grid) noexcept;

// One frame of the page into the editor's central area.
void workspace_page(ui::Ui& ui, editor::EditorState& state,
                    std::vector<editor::EditorCommand>& out);

}  // namespace zephyne::workspace
