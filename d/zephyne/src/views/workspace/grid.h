#pragma once
// The Groove Grid: the score as ten lanes, one per drum piece, under a bar ruler and
// over a velocity lane. Every hit is a diamond in its piece's lane at its time, its
// velocity a stem below. The geometry is a plain function of the score, the grid and
// the available size, so the tests read it without drawing; the pointer input is in
// gridinput.h.
//
// [ui thread]

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "onset/drum_score.h"
#include "ostrel/theme/theme.h"
#include "state/editor/editor_command.h"
#include "state/editor/host_clock.h"
#include "ui/painter.h"
#include "ui/ui.h"
#include "views/score/interact/pen.h"
#include "views/score/interact/score_gestures.h"
#include "zephyne/domain/analysis_options.h"
#include "zephyne/domain/session.h"

namespace zephyne::workspace {

inline constexpr std::size_t kGridLanes = onset::kDrumPieceCount;
inline constexpr float kLaneHeaderWidth = 124.0f;
inline constexpr float kRulerHeight = 20.0f;
inline constexpr float kVelocityGap = 4.0f;
inline constexpr float kGridZoomMin = 0.5f;
inline constexpr float kGridZoomMax = 2.5f;

// The lane of each row, top to bottom: the staff order.
inline constexpr const std::array<onset::DrumPiece, kGridLanes>& kLaneOrder = onset::kStaffOrder;
// The row of a piece.
std::size_t lane_of(onset::DrumPiece piece) noexcept;

// One frame's grid geometry; x in content coordinates from the content's left.
struct GridGeometry {
  double measure_ms = 2000.0;        // at least 1
  std::uint64_t shown_measures = 1;  // g
  double shown_ms = 2000.0;          // T = g × measure
  double step_ms = 125.0;            // one grid step, at least 1
  std::uint64_t steps_per_measure = 16;
  std::uint8_t numerator = 4;
  float view_width = 220.0f;  // w
  float measure_width = 156.0f;
  float content_width = 156.0f;
  bool scrolls = false;
  float usable_height = 164.0f;  // K
  float velocity_height = 28.0f;
  float lane_height = 11.0f;  // h

  float lanes_top() const noexcept { return kRulerHeight; }
  float lanes_bottom() const noexcept { return kRulerHeight + kGridLanes * lane_height; }
  float velocity_top() const noexcept { return lanes_bottom() + kVelocityGap; }
  // x of a time; the time's share of T is kept in 0..1.
  float x_of(double ms) const noexcept;
  // The time at x, the share kept in 0..1.
  double time_at(float x) const noexcept;
  // A time rounded to a whole number of grid steps from 0, kept in 0..T − 1.
  std::uint64_t snapped(double ms) const noexcept;
};

// `available`: the grid's area including the lane-header column; `scroll_bar`: the
// height a horizontal scroll bar takes when the content is wider than the view.
GridGeometry grid_geometry(const onset::DrumScore& score, QuantizeGrid grid, ui::Vec2 available,
                           float zoom, float scroll_bar);

// The centre line of the lane header's "VELOCITY" label: the middle of the velocity
// lane (from its rule at `line_y` to `lane_bottom`), raised while a pane cut off below
// (`visible_bottom`) would cut the label, but never above the rule.
float velocity_label_y(float line_y, float lane_bottom, float visible_bottom) noexcept;

// Half the diagonal of a hit's diamond: the velocity's share (0.15..1) grows it, the
// lane height bounds it.
float diamond_half_size(std::uint8_t velocity, float lane_height) noexcept;
// The velocity stem's length in a velocity lane of that height.
float velocity_stem_length(std::uint8_t velocity, float velocity_height) noexcept;

// What a grid view keeps between frames.
struct GridViewState {
  float zoom = 1.0f;  // 0.5..2.5
  float scroll = 0.0f;
  std::optional<float> pending_scroll;  // an offset the view set, shown in the next frame
  bool user_scrolled = false;
  std::optional<std::uint64_t> last_playhead;
  bool scrubbing = false;
  score::PressTracker press;
  std::optional<score::DragState> drag;
  std::optional<onset::DrumPiece> flash_piece;  // the lane clicked last
  double flash_until = 0.0;                     // seconds of the ui clock
};

// Where the view scrolls for the playhead this frame, if it moves (the following rule).
std::optional<float> follow_scroll(const GridGeometry& g, const GridViewState& state,
                                   std::uint64_t playhead, bool playing);

// What the grid edits: the selection and the pen, both shared with the score canvas.
struct GridEdit {
  std::vector<std::string>* selection = nullptr;
  score::Pen* pen = nullptr;
};

struct GridFrame {
  const DrumSession* session = nullptr;
  base::Language language = base::Language::English;
  bool follow = true;
  GridEdit edit;
  editor::HostClock host_clock;  // the placeholder groove's time without a score
};

// One frame of the grid: lane header, scroll area and canvas.
void groove_grid_view(ui::Ui& ui, const GridFrame& frame, GridViewState& state,
                      std::vector<editor::EditorCommand>& out);

// The 124-point column of lane names; a click makes a lane the pen piece.
void grid_lane_header(ui::Ui& ui, const GridFrame& frame, GridViewState& state,
                      const GridGeometry& g, std::vector<editor::EditorCommand>& out);

// Draws the grid into `canvas` (screen points), painting only what meets `clip`.
struct GridPaint {
  ui::Rect canvas;
  ui::Rect clip;
  const GridGeometry* geometry = nullptr;
  const onset::DrumScore* score = nullptr;
  std::span<const std::string> selection;
  const score::DragState* drag = nullptr;
  std::uint64_t playhead = 0;
  ostrel::Theme theme;
};
void paint_groove_grid(const ui::Painter& painter, const GridPaint& paint);

}  // namespace zephyne::workspace
