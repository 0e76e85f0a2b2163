/*
 * Chooses how much text the toolbar row can carry, then draws the row at that density.
 * toolbar_layout_level compares sums of measured button widths with the room and returns the first
 * level that fits; toolbar_level_flags turns that level into switches for the groups. show_toolbar
 * ties them together: it asks for the usable room, picks the level, draws the groups from left to
 * right, and reports how far the drawn row overflowed under the same id. That order matters,
 * because the report needs the rectangles of the finished row.
 */
#include "views/toolbar.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "i18n/catalog.h"
#include "ostrel/components/button.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/state/row_fit.h"
#include "ui/context.h"
#include "ui/memory.h"
#include "ui/ui.h"
#include "views/menus.h"

namespace tamblin::views {
namespace {

// The larger width; a first width that is not a number gives the second.
float larger(float a, float b) {
  // std::max gives its first argument when the second is not a number, so only a needs the test;
  // the result is not a number only when both are.
  return std::isnan(a) ? b : std::max(a, b);
}

}  // namespace

ToolbarLevelFlags toolbar_level_flags(ToolbarLevel level) noexcept {
  // Levels 3 and 4 give the same flags, and so do 5 and 6; groups that must tell them apart read
  // the level itself from width_class.
  return {level != 0, level > 1, level > 2, level > 4};
}

ToolbarMeasure toolbar_button_measure(const ui::Ui& ui) {
  // The returned measurer keeps a reference to ui, so it must not outlive it.
  return [&ui](std::string_view label, bool with_icon) {
    // The buttons the groups draw.
    ostrel::Button button = toolbar_button(std::string(label));
    if (with_icon) button.leading_icon(ostrel::Icon::Info);
    return button.width(ui);
  };
}

ToolbarLevel toolbar_layout_level(const ToolbarLevelInputs& in, const ToolbarMeasure& measure) {
  const auto text = [&](std::string_view key) { return tamblin_text(in.language, key); };
  const auto icon = [&](std::string_view label) { return measure(label, true); };
  const auto plain = [&](std::string_view label) { return measure(label, false); };

  // The wider of the two labels counts, so starting or pausing playback does not change the level.
  const float play = larger(icon(text("tb.play")), icon(text("tb.pause")));
  const float loop_a = plain(text("loop.a"));
  const float loop_b = plain(text("loop.b"));
  // Fixed sample labels are measured instead of the current speed and pitch, so the level holds
  // still while those values change.
  const float speed = icon("0.88\u00D7");
  const float pitch = icon("+12 " + std::string(text("unit.semitone")));
  const float notation =
      in.chords ? larger(icon(text("tb.absolute")), icon(text("tb.degree"))) : 0.0f;
  const float zoom = plain("24.0\u00D7");
  const float stacked = in.stem_lanes ? 28.0f : 0.0f;
  const std::string_view long_key = in.separated ? "tb.reseparate" : "tb.stems";
  const std::string_view short_key = in.separated ? "tb.reseparate_short" : "tb.stems_short";
  const float loop = icon(text("tb.loop"));
  const float long_stems = icon(text(long_key));
  const float harmony = icon(text("menu.analyze_harmony"));
  const float short_stems = icon(text(short_key));
  const float harmony_short = icon(text("tb.harmony_short"));

  // g is the part that every test below counts in full; h, wide and narrow are the alternatives
  // for the rest.
  float g = loop_a + loop_b + 28.0f + (play + 56.0f) + (speed + pitch) + (84.0f + zoom + stacked) +
            notation + 26.0f;
  float h = loop + long_stems + harmony;
  // From level 1 the loop button counts as 28 points instead of its labelled width; narrow also
  // takes the short analysis labels.
  float wide = long_stems + 28.0f + harmony;
  float narrow = short_stems + 28.0f + harmony_short;
  float j = 4.0f;
  float host_saving = 0.0f;
  if (in.plugin) {
    const float deck_in =
        icon(std::string(text("deck.input")) + " " + ostrel::format_percent(in.language, 100));
    g += 8.0f + deck_in;
    h += icon(text("deck.daw_sync")) + icon(text("deck.bypass"));
    wide += 56.0f;
    narrow += 56.0f;
    j = 5.0f;
    host_saving = deck_in - 28.0f;
  }

  // Every comparison fails on a width that is not a number.
  if (in.available >= g + h + 21.0f * j + 32.0f) return 0;
  // Outside the plug-in j is 4, so level 0 needs g + h + 84 + 32 points, while the compact levels
  // lose only 2 * 11 = 22 points to gaps.
  float m = in.available - g - 2.0f * (j + 7.0f);
  // g includes the zoom label, so its width is given back while the timeline is not zoomed.
  if (!in.zoomed) m += zoom;
  if (m >= wide) return 1;
  if (m >= narrow) return 2;
  // Without chords notation is 0, and the max keeps 0 - 28 from being subtracted for a button that
  // is not there.
  const float m3 = m + (play - 28.0f) + std::max(notation - 28.0f, 0.0f);
  if (m3 >= narrow) return 3;
  // Level 4 gains what the icons of the two short analysis buttons take up.
  const float m4 = m3 + (short_stems - plain(text(short_key))) +
                   (harmony_short - plain(text("tb.harmony_short")));
  if (m4 >= narrow) return 4;
  // host_saving is 0 outside the plug-in, where this repeats the test that just failed, so level 5
  // is returned only in the plug-in.
  if (m4 + host_saving >= narrow) return 5;
  return 6;
}

void show_toolbar(ui::Ui& ui, const editor::WorkspaceModel& model,
                  editor::WorkspaceState& workspace, editor::CommandList& commands,
                  const PracticeGroups& practice) {
  const MenuFacts facts = menu_facts(model);
  ui::Context& ctx = ui.ctx();
  // The estimate is checked against the row as drawn (a language's labels may run
  // longer than it thinks).
  const ui::Id fit_id = ui::Id::from("tmb-tb-fit");
  const float available = ui.available_size().x;
  ToolbarLevelInputs in;
  in.available = ostrel::row_fit_room(ctx, fit_id, model.language, available);
  in.language = model.language;
  in.chords = facts.chords_present;
  in.stem_lanes = facts.stem_waveforms_present;
  in.separated = facts.stems_available;
  in.zoomed = workspace.timeline_zoom > 1.05f;
  in.plugin = model.hosted;
  const ToolbarMeasure measure = toolbar_button_measure(ui);
  const ToolbarLevel level = toolbar_layout_level(in, measure);
  const ToolbarLevelFlags flags = toolbar_level_flags(level);

  ToolbarGroupFlags groups;
  groups.compact = flags.compact;
  groups.enabled = facts.song_loaded;
  groups.emphasise_play = facts.song_loaded && !facts.playing;
  groups.width_class = level;
  // The transport has its own copy because it keeps its labels through levels 1 and 2, when the
  // other groups are already compact.
  ToolbarGroupFlags transport = groups;
  transport.compact = flags.compact_transport;

  ui.horizontal([&](ui::Ui& row) {
    row.style_mut().spacing.item_spacing = {flags.compact ? 2.0f : 4.0f, 4.0f};
    transport_group(row, facts, transport, commands);
    if (!flags.compact) toolbar_divider(row);
    loop_group(row, facts, groups, commands);
    if (!flags.compact) toolbar_divider(row);
    ToolbarGroupFlags analysis = groups;
    analysis.compact = flags.short_analysis;
    analysis_group(row, facts, analysis, commands);
    if (!flags.compact) toolbar_divider(row);
    if (practice) practice(row, flags);
    // The view group sits at the right end, its items in their own order: the room
    // before it comes from its width in the last pass (a change repaints once more).
    const ui::Id view_id = ui::Id::from("tmb-tb-view");
    // On the first pass the stored width is 0, so the view group starts at the row's right end;
    // the width written below puts it in place on the repaint.
    const float known = ctx.memory().read<float>(view_id).value_or(0.0f);
    // Read before the spacer is added, since the overflow below needs the end of the left groups
    // alone.
    const float left_end = row.min_rect().max.x;
    const float room = row.available_size().x - known;
    if (room > 0.0f) row.add_space(room - row.style().spacing.item_spacing.x);
    const ui::Response view = row.push_id("tmb-tb-view", [&](ui::Ui& right) {
      timeline_view_group(right, facts, flags.compact, level, commands, workspace);
    });
    // The half-point tolerance keeps tiny differences in width from asking for a repaint on each
    // pass.
    if (std::abs(view.rect.width() - known) > 0.5f) {
      ctx.memory().write<float>(view_id, view.rect.width());
      ctx.request_repaint();
    }
    // Measured without the room before the view group, which lags its width by a pass.
    const float overflow =
        left_end + row.style().spacing.item_spacing.x + view.rect.width() - row.max_rect().max.x;
    // Asks which level another room would get with this frame's labels and facts, changing nothing
    // but the width.
    const auto level_at = [&](float room) {
      ToolbarLevelInputs other = in;
      other.available = room;
      return toolbar_layout_level(other, measure);
    };
    ostrel::RowFitEstimate estimate;
    // Level 6 has nothing denser and level 0 nothing fuller, so that callback stays empty. Both
    // refer to locals of this pass and must not be kept after it.
    if (level < 6) estimate.denser_at = [&](float room) { return level_at(room) > level; };
    if (level > 0) estimate.fuller_at = [&](float room) { return level_at(room) < level; };
    // Takes the row's real width, not the room already adjusted in in.available. With left groups
    // ending at 600, spacing 2, a view group of 200 and a row end at 780, the overflow is 22.
    ostrel::row_fit_measured(ctx, fit_id, available, overflow, estimate);
  });
}

}  // namespace tamblin::views
