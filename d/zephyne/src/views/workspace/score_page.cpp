#include "views/workspace/score_page.h"

#include "views/score/score_view.h"
#include "views/workspace/hit_bar.h"

namespace zephyne::workspace {
namespace {

constexpr std::uint8_t kIvoryPaper = 1;  // the paper style with a fixed light sheet
constexpr ui::Color32 kIvory = ui::Color32::from_rgb(0xF7, 0xF2, 0xE4);
constexpr ui::Color32 kIvoryInk = ui::Color32::from_rgb(0x22, 0x1F, 0x1A);
constexpr ui::Color32 kIvoryMuted = ui::Color32::from_rgb(0x6B, 0x64, 0x58);
constexpr float kStaffInk = 0.7f;  // staff and barlines against the ink
constexpr float kBeatLineInk = 0.12f;
constexpr float kPlayingTint = 0.12f;  // the playing measure's wash of accent
constexpr std::int64_t kNudgeMs = 10;

struct ScoreRegionState {
  score::ScoreViewState view;
};

}  // namespace

score::ScorePalette score_palette(const ostrel::Theme& theme, std::uint8_t paper) {
  const bool ivory = paper == kIvoryPaper;
  score::ScorePalette c;
  c.paper = ivory ? kIvory : theme.background;
  c.ink = ivory ? kIvoryInk : theme.text;
  c.secondary_ink = ivory ? kIvoryMuted : theme.text_muted;
  c.heading_rule = c.secondary_ink;
  c.staff = c.barline = c.paper.lerp_to(c.ink, kStaffInk);
  c.beat_line = c.paper.lerp_to(c.ink, kBeatLineInk);
  c.playing_measure = c.paper.lerp_to(theme.accent, kPlayingTint);
  c.accent = theme.accent;
  c.spare = theme.border;
  c.dark_paper = !ivory && theme.dark;
  return c;
}

void show_score_region(ui::Ui& ui, editor::EditorState& state,
                       std::vector<editor::EditorCommand>& commands) {
  ScoreRegionState& region =
      ui.ctx().memory().get_or_insert(ui.make_id("zephyne-score-region"), ScoreRegionState{});
  const EngineSnapshot& snap = state.snapshot();
  DrumSession session;
  session.options = snap.options;
  session.score = snap.score;
  session.playhead = snap.playhead_ms;
  session.playing = snap.preview_playing;
  session.revision = state.revision();
  score::ScoreViewState& view = region.view;
  view.edit.selection = state.selection();
  view.zoom = static_cast<std::uint16_t>(state.zoom_per_mille());
  std::vector<std::string> selection = state.selection();
  hit_bar(ui, {&session, state.language(), &selection, &view.edit.pen, kNudgeMs, &commands});
  if (selection.empty() && !state.selection().empty()) view.edit.selection.clear();
  const score::ScoreViewSettings settings{snap.options.quantize_grid(), state.follow_playhead(),
                                          state.language(),
                                          score_palette(ostrel::Theme::for_ui(ui), state.paper())};
  score::score_view(ui, session, view, settings, commands);
  state.set_selection(view.edit.selection);
  state.set_zoom_per_mille(view.zoom);
}

}  // namespace zephyne::workspace
