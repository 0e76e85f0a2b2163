/*
 * Draws one frame of the score region and turns what the user does there into editor commands or
 * changes of the editor's state. show_score_region copies the selection and zoom from EditorState
 * into the view state kept in the context's memory, shows one of two header rows, then the divider
 * and the score view, and writes both values back at the end. The order matters: the header row
 * may change the zoom or clear the selection, and the score view must draw with the result in the
 * same frame. The session passed in is a copy made from the snapshot, so the drawing code does not
 * touch the engine.
 */
#include "views/workspace/score_page.h"

#include <algorithm>

#include "ostrel/components/button.h"
#include "ostrel/notation/staff/zoom.h"
#include "ui/containers.h"
#include "ui/context.h"
#include "views/score/score_view.h"
#include "views/shell/catalog.h"
#include "views/workspace/hit_bar.h"
#include "views/workspace/page.h"

namespace zephyne::workspace {
namespace {

constexpr std::uint8_t kIvoryPaper = 1;  // the paper style with a fixed light sheet
constexpr ui::Color32 kIvory = ui::Color32::from_rgb(0xF7, 0xF2, 0xE4);
constexpr ui::Color32 kIvoryInk = ui::Color32::from_rgb(0x22, 0x1F, 0x1A);
constexpr ui::Color32 kIvoryMuted = ui::Color32::from_rgb(0x6B, 0x64, 0x58);
constexpr float kStaffInk = 0.7f;  // staff and barlines against the ink
constexpr float kBeatLineInk = 0.12f;
constexpr float kPlayingTint = 0.12f;     // the playing measure's wash of accent
constexpr float kHitBarTintDark = 0.12f;  // the hit bar's frame: the accent at this opacity
constexpr float kHitBarTintLight = 0.08f;
constexpr float kToolsSpacing = 6.0f;

// The hit bar in its tinted frame.
void hit_bar_row(ui::Ui& ui, const HitBarInput& in) {
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  ui::Frame frame;
  frame.inner_margin = ui::Margin{10.0f, 10.0f, 5.0f, 5.0f};
  frame.fill = theme.accent.multiply(theme.dark ? kHitBarTintDark : kHitBarTintLight);
  frame.show(ui, [&](ui::Ui& inner) {
    inner.set_min_width(inner.available_size().x);
    hit_bar(inner, in);
  });
}

// The zoom percentage (a click returns to 100 %) and the ivory paper switch.
void tools_row(ui::Ui& ui, editor::EditorState& state,
               std::vector<editor::EditorCommand>& commands) {
  ui::Frame frame;
  frame.inner_margin = ui::Margin{12.0f, 12.0f, 5.0f, 5.0f};
  frame.show(ui, [&](ui::Ui& inner) {
    inner.set_min_width(inner.available_size().x);
    inner.horizontal([&](ui::Ui& row) {
      row.style_mut().spacing.item_spacing.x = kToolsSpacing;
      // The cap at 65535 comes before the narrowing cast, which would otherwise wrap: 65636 would
      // turn into 100.
      auto zoom = ostrel::notation::clamp_zoom(
          static_cast<std::uint16_t>(std::min<std::uint32_t>(state.zoom_per_mille(), UINT16_MAX)));
      ostrel::notation::zoom_button(row, zoom, zephyne_text(state.language(), "menu.reset_zoom"));
      // Written back on each frame that shows this row, clicked or not, so the state also takes
      // over the clamped value.
      state.set_zoom_per_mille(zoom);
      // Any paper value other than 1 counts as not ivory. A click sends the opposite of what is
      // shown: 0 while ivory is on, 1 while it is off.
      const bool ivory = state.paper() == kIvoryPaper;
      if (ostrel::Button::secondary(std::string(zephyne_text(state.language(), "paper.ivory")))
              .leading_icon(ostrel::Icon::FileText)
              .selected(ivory)
              .size(ostrel::ButtonSize::Small)
              .show(row)
              .clicked())
        commands.push_back(
            editor::cmd::SetPaper{static_cast<std::uint8_t>(ivory ? 0 : kIvoryPaper)});
    });
  });
}

}  // namespace

// The id is fixed, so callers with the same context share one object, and the default is used on
// the first call alone. The result is a reference, so changes made through it last into the next
// frame.
ScoreRegionState& score_region_state(ui::Context& ctx) {
  return ctx.memory().get_or_insert(ui::Id::from("zephyne-score-region"), ScoreRegionState{});
}

DrumSession session_of(const editor::EditorState& state) {
  const EngineSnapshot& snap = state.snapshot();
  DrumSession session;
  session.options = snap.options;
  session.score = snap.score;
  session.playhead = snap.playhead_ms;
  session.playing = snap.preview_playing;
  session.revision = state.revision();
  return session;
}

// Paper and the two inks are set first because the blends below read them. A blend starts at the
// paper, so the small beat line share stays near the sheet's colour and the larger staff share
// comes close to the ink, on light and dark sheets alike.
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
  // Ivory is a light sheet even under a dark theme, so the theme's darkness counts just for the
  // theme's own paper.
  c.dark_paper = !ivory && theme.dark;
  return c;
}

void show_score_region(ui::Ui& ui, editor::EditorState& state, const DrumSession& session,
                       std::vector<editor::EditorCommand>& commands) {
  ScoreRegionState& region = score_region_state(ui.ctx());
  const EngineSnapshot& snap = state.snapshot();
  score::ScoreViewState& view = region.view;
  // EditorState owns the selection between frames; the view works on this copy until it is handed
  // back below.
  view.edit.selection = state.selection();
  // A second copy, which the hit bar receives by pointer. Emptying it is how the bar reports that
  // it was closed.
  std::vector<std::string> selection = state.selection();
  const float tempo = session.score ? session.score->tempoBpm : editor::host_clock(snap).tempo;
  // The bar's input holds pointers to locals and to the region's pen, so it must not be kept
  // beyond this call.
  const HitBarInput bar{&session,
                        state.language(),
                        &selection,
                        &view.edit.pen,
                        nudge_step_ms(tempo, snap.options.quantize_grid()),
                        &commands};
  // Selected ids alone do not bring up the bar: without a score, or when no hit is found for them,
  // the tools row is shown.
  if (session.score && !selected_hits(session, selection).empty()) {
    hit_bar_row(ui, bar);
    if (selection.empty()) view.edit.selection.clear();  // the bar was closed
  } else {
    tools_row(ui, state, commands);
  }
  const ui::Rect divider = ui.allocate_space({ui.available_size().x, 1.0f});
  ui.painter().rect_filled(divider, {}, ostrel::Theme::for_ui(ui).border);
  // Read after the header row, so a zoom reset clicked there already applies to this frame's
  // drawing.
  view.zoom = static_cast<std::uint16_t>(state.zoom_per_mille());
  const score::ScoreViewSettings settings{
      .grid = snap.options.quantize_grid(),
      .follow_playhead = state.follow_playhead(),
      .language = state.language(),
      .palette = score_palette(ostrel::Theme::for_ui(ui), state.paper()),
      .host_clock = editor::host_clock(snap),
      .take = snap.takes};
  score::score_view(ui, session, view, settings, commands);
  // The score view may have changed both values through its view state, so they go back to
  // EditorState after it has run.
  state.set_selection(view.edit.selection);
  state.set_zoom_per_mille(view.zoom);
}

}  // namespace zephyne::workspace
