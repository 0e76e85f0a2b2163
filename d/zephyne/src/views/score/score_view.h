#pragma once
// The score view: the engraved score on its sheet inside a vertically scrolling
// canvas. It keeps the zoom, the layout cache (rebuilt only when the grid, the score
// revision, the width or the zoom changes), the scroll offset and the following of
// the playhead, paints the canvas and runs its gestures. [ui thread]

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/language.h"
#include "state/editor/editor_command.h"
#include "state/editor/host_clock.h"
#include "ui/ui.h"
#include "views/score/interact/score_gestures.h"
#include "views/score/paint/score_paint.h"
#include "zephyne/domain/analysis_options.h"
#include "zephyne/domain/layout.h"
#include "zephyne/domain/session.h"

namespace zephyne::score {

// The layout of the last frame and the keys it was built for.
struct LayoutCache {
  std::shared_ptr<const DrumLayout> layout;
  QuantizeGrid grid = QuantizeGrid::sixteenth;
  std::int64_t revision = 0;  // -1: the placeholder score
  std::int64_t width = 0;     // whole points
  std::uint16_t zoom = 0;     // per mille

  // The cached layout, rebuilt first when a key differs.
  std::shared_ptr<const DrumLayout> get(const onset::DrumScore& score, QuantizeGrid grid,
                                        std::int64_t revision, std::int64_t width,
                                        std::uint16_t zoom);
};

// Where the view scrolls by itself and whether the user took over.
struct FollowState {
  std::optional<std::uint64_t> system;    // the system followed last
  std::optional<std::uint64_t> playhead;  // the playhead seen last, ms
  bool user_scrolled = false;             // during this playback
  std::optional<std::uint64_t> take;      // the engine's take count seen last
  // A new take is shown from its first hit: the stopped playhead (which stands where
  // the host stopped, often past the take's last hit, and moves once more as the take's
  // origin reaches the player) is not followed until playback starts.
  bool showing_take = false;
};

struct ScoreViewState {
  std::uint16_t zoom = 1000;  // per mille, kept within 550..2400
  LayoutCache cache;
  float offset = 0.0f;                  // vertical scroll, points
  std::optional<float> pending_offset;  // shown in the next frame
  FollowState follow;
  CanvasEdit edit;
  PressTracker press;
};

struct ScoreViewSettings {
  QuantizeGrid grid = QuantizeGrid::sixteenth;
  bool follow_playhead = true;
  base::Language language = base::Language::English;
  ScorePalette palette;
  editor::HostClock host_clock;  // the placeholder sheet's time without a score
  std::uint64_t take = 0;        // the engine's take count: a new one is shown from its start
};

// The offset that brings the playhead's system into view, when the view should move.
// `tracking`: a press, a hit drag or a selection rectangle is under way.
std::optional<float> follow_offset(const DrumLayout& layout, const DrumSession& session,
                                   FollowState& follow, float offset, float view_height,
                                   bool tracking);

// The offset that shows a new take from the system of its first hit, when `take` is
// a new count (not on the first frame seen); records the count.
std::optional<float> new_take_offset(const DrumLayout& layout, const DrumSession& session,
                                     FollowState& follow, std::uint64_t take);

// One frame of the score view.
void score_view(ui::Ui& ui, const DrumSession& session, ScoreViewState& state,
                const ScoreViewSettings& settings, std::vector<editor::EditorCommand>& commands);

}  // namespace zephyne::score
