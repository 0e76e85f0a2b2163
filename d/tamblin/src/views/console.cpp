/*
 * Draws the mixer as a split with the master strip on one side and six stem strips on the other,
 * and turns what the user does into commands instead of changing the session. show_console works
 * out the shared layout values once, in its own copy of the inputs, and hands that copy to both
 * panes. Each pane opens a clipped region, shows its fader widgets and then, when rows are on,
 * hangs a companion row below them. The commands of both panes are joined into one list; the split
 * position goes back through master_fraction.
 */
#include "views/console.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "i18n/catalog.h"
#include "ostrel/components/button.h"
#include "ostrel/components/list_rows.h"
#include "ostrel/components/menu_item.h"
#include "ostrel/components/split_pane.h"
#include "ostrel/studio/stem_strip/widget.h"
#include "ostrel/theme/theme.h"
#include "state/editor/parameter_edits.h"
#include "tamblin/language.h"
#include "tamblin/practice_session.h"
#include "ui/area.h"
#include "ui/context.h"
#include "ui/menu.h"
#include "ui/painter.h"
#include "ui/ui.h"
#include "views/companion_slot.h"
#include "views/menus.h"

namespace tamblin::views {
namespace {

using namespace editor::command;
using ostrel::studio::stem::MixerStrip;
using ostrel::studio::stem::StripResponse;

constexpr float kPrintWidth = 42.0f;
constexpr float kMinStripWidth = 46.0f;
constexpr float kSlotHeight = 28.0f;
constexpr float kBusIconWidth = 108.0f;
// The strip takes its icon as the kit's byte.
constexpr std::array<std::uint8_t, 6> kStemIcons{
    std::to_underlying(ostrel::Icon::Mic),      std::to_underlying(ostrel::Icon::Activity),
    std::to_underlying(ostrel::Icon::Waveform), std::to_underlying(ostrel::Icon::Music),
    std::to_underlying(ostrel::Icon::Piano),    std::to_underlying(ostrel::Icon::Layers)};
constexpr std::uint8_t kMasterIcon = std::to_underlying(ostrel::Icon::VolumeHigh);
constexpr ostrel::Icon kBypassedIcon = ostrel::Icon::Power;
constexpr ostrel::Icon kBusIcon = ostrel::Icon::SlidersVertical;

std::string text(base::Language language, std::string_view key) {
  return std::string(tamblin_text(language, key));
}

// A short meter array reads as silence instead of out of bounds. Entries 0 to 5 are the stems, 6
// and 7 the master's pair.
float meter(const ConsoleInputs& in, std::size_t index) {
  return index < in.meters.size() ? shown_level(in.meters[index]) : 0.0f;
}

bool has_audio(const PracticeSession& session) {
  return session.currentAudioPath.has_value() || session.audioMetadata.has_value();
}

// A child region over `rect`, clipped to it and to the parent's clip, sized to it.
ui::Ui pane_region(ui::Ui& ui, ui::Rect rect, ui::Id id) {
  ui::Ui child = ui.child_with_id(rect, ui::Layout::top_down(), id);
  child.set_clip_rect(rect.intersect(ui.clip_rect()));
  return child;
}

editor::GestureFlags gesture_of(const StripResponse& r, bool changed) {
  return {changed, r.dragging, r.drag_started, r.drag_stopped};
}

// The companion row under a strip: a 1-point rule 2.5 points above the slot and the
// slot's own region, inset 5 (compact) or 9 points.
template <typename Slot>
void companion_row(ui::Ui& strip_ui, ui::Rect used, const ConsoleInputs& in, ui::Color32 border,
                   Slot&& slot) {
  // With used starting at y 100 and a 200-point fader, the slot begins at 305, the rule lies at
  // 302.5 and the row ends at 333.
  const float y = used.min.y + in.fader_height + 5.0f;
  strip_ui.painter().line_segment({used.min.x, y - 2.5f}, {used.max.x, y - 2.5f}, {1.0f, border});
  const float inset = in.compact ? 5.0f : 9.0f;
  // The right edge never falls left of the left one: a strip 12 points wide with inset 9 gives an
  // empty row, not an inverted one.
  const ui::Rect row{{used.min.x + inset, y},
                     {std::max(used.max.x - inset, used.min.x + inset), y + kSlotHeight}};
  ui::Ui insert = strip_ui.child(row, ui::Layout::top_down(), "insert");
  insert.set_clip_rect(row.intersect(strip_ui.clip_rect()));
  slot(insert);
}

}  // namespace

// What the companion row and 8 further points leave, but never less than the minimum: 300 without
// rows gives 292 if the minimum is no higher. A NaN or infinite height also ends as the minimum.
float console_fader_height(float console_height, bool companion_rows) noexcept {
  const float row = companion_rows ? kCompanionRowHeight : 0.0f;
  const float h = console_height - row - 8.0f;
  return std::isfinite(h) ? std::max(h, kMinFaderHeight) : kMinFaderHeight;
}

// Levels over 1 show as 1, negative ones as 0, and NaN or infinity as silence.
float shown_level(float level) noexcept {
  return std::isfinite(level) ? std::clamp(level, 0.0f, 1.0f) : 0.0f;
}

editor::CommandList show_stem_strips(ui::Ui& ui, ui::Rect pane, ui::Id pane_id,
                                     const ConsoleInputs& in) {
  editor::CommandList commands;
  // Without a session, or with a non-finite rectangle, nothing is drawn and the list stays empty.
  if (!in.session || !pane.is_finite()) return commands;
  const PracticeSession& session = *in.session;
  ui::Ui region = pane_region(ui, pane, pane_id);
  const float w = pane.width() / 6.0f;
  for (std::uint8_t k = 0; k < 6; ++k) {
    const StemKind kind = static_cast<StemKind>(k);
    // Both edges come from the same formula, so one strip's right edge is the next one's left. A
    // pane 600 wide starting at 10 puts strip 2 at 210 to 310.
    const ui::Rect strip{{pane.min.x + w * k, pane.min.y}, {pane.min.x + w * (k + 1), pane.max.y}};
    ui::Ui strip_ui = region.child_with_id(strip, ui::Layout::top_down(), pane_id.with("strip", k));
    strip_ui.set_clip_rect(strip.intersect(region.clip_rect()));
    const ostrel::Theme theme = ostrel::Theme::for_ui(strip_ui);

    const StemState state = session.stem_state(kind);
    const bool has_file = session.stem_path(kind).has_value();
    // A copy for the widget; the session is const here, and a new value leaves only through
    // SetStemVolume.
    float volume = state.volume;
    MixerStrip widget(pane_id.with("stem", k),
                      std::string(stem_kind_localized_label(in.language, kind)), volume);
    // Print 0 belongs to the master, so the stems take 1 to 6.
    widget.with_print(ostrel::studio::stem::channel_print(ui.ctx(), k + 1u, kPrintWidth))
        .accent(stem_color(k, theme.dark))
        .range(0.0f, 2.0f)
        .default_value(1.0f)
        .with_level(meter(in, k))
        .min_size(std::max(strip_ui.available_size().x, kMinStripWidth),
                  std::max(in.fader_height, kMinFaderHeight))
        .interactive(has_file)
        .compact(in.compact)
        .solo(has_file && state.soloed, text(in.language, "mixer.solo_tip"))
        .mute(has_file && state.muted, text(in.language, "mixer.mute_tip"))
        .icon(kStemIcons[k])
        .hover_text(text(in.language, has_file ? "mixer.fader" : "mixer.waiting"));
    const StripResponse r = widget.show(strip_ui);
    if (has_file) {
      // Passed on whether or not the value changed, so that the drag flags get through as well. A
      // stem without a file sends no fader, solo or mute commands.
      editor::push_with_gesture(gesture_of(r, r.changed), kStemVolumeGroup, k,
                                SetStemVolume{k, volume}, commands);
      if (r.solo_clicked) commands.push_back(ToggleSolo{k});
      if (r.mute_clicked) commands.push_back(ToggleMute{k});
    }

    // Has to follow widget.show: the row's position comes from the region the strip has used by
    // then.
    if (in.companion_rows && k < in.slots.size()) {
      companion_row(strip_ui, strip_ui.min_rect(), in, theme.border, [&](ui::Ui& slot) {
        show_companion_slot(slot, k, in.slots[k], session, in.language, commands);
      });
    }
    // Half a point in, a 1-point line covers exactly the strip's first point.
    if (k > 0)
      region.painter().line_segment({strip.min.x + 0.5f, pane.min.y},
                                    {strip.min.x + 0.5f, pane.max.y}, {1.0f, in.divider});
  }
  return commands;
}

// The master strip has no mute flag to read: a volume of exactly 0 counts as muted, and the mute
// button swaps between 0 and a remembered volume.
void show_master_strip(ui::Ui& ui, ui::Id pane_id, const ConsoleInputs& in,
                       editor::CommandList& commands) {
  if (!in.session) return;
  const float stored = in.session->masterVolume;
  // A stored 2.6 shows as 2, and NaN as 1.
  float volume = std::isfinite(stored) ? std::clamp(stored, 0.0f, 2.0f) : 1.0f;
  MixerStrip widget(pane_id.with("master"), text(in.language, "deck.master"), volume);
  widget.with_print(ostrel::studio::stem::channel_print(ui.ctx(), 0, kPrintWidth))
      .range(0.0f, 2.0f)
      .default_value(1.0f)
      .with_levels(meter(in, 6), meter(in, 7))
      .min_size(std::max(ui.available_size().x, kMinStripWidth),
                std::max(in.fader_height, kMinFaderHeight))
      .interactive(true)
      .compact(in.compact)
      .extra_button("0 " + text(in.language, "unit.db"), text(in.language, "mixer.unity"))
      .mute(volume == 0.0f, text(in.language, "mixer.master_mute"))
      .icon(kMasterIcon)
      .hover_text(text(in.language, "mixer.fader"));
  const StripResponse r = widget.show(ui);

  bool changed = r.changed;
  if (r.mute_clicked) {
    // The volume before the mute lives in the ui's memory under this pane's id, not in the
    // session. At 0.8 a click stores 0.8 and sends 0; the next click takes 0.8 back. With nothing
    // remembered, the volume returns to 1.
    const ui::Id memory = pane_id.with("tmb-master-pre-mute-vol");
    if (volume != 0.0f) {
      ui.ctx().memory().write<float>(memory, volume);
      volume = 0.0f;
    } else {
      const std::optional<float> before = ui.ctx().memory().take<float>(memory);
      volume = before && std::isfinite(*before) ? std::clamp(*before, 0.0f, 2.0f) : 1.0f;
    }
    // The new volume came from a button, not the fader, so the flag is raised by hand to have it
    // count as a change.
    changed = true;
  } else if (r.extra_clicked) {
    volume = 1.0f;
    changed = true;
  }
  editor::push_with_gesture(gesture_of(r, changed), kMasterGroup, 0, SetMaster{volume}, commands);
}

void show_master_bus_slot(ui::Ui& ui, const ConsoleInputs& in, editor::CommandList& commands) {
  if (!in.session) return;
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  // Only bit 0 of the first byte means loaded; any non-zero second byte means bypassed, and a
  // non-zero third shows the button selected.
  const bool loaded = (in.master_insert[0] & 1) != 0;
  const bool bypassed = in.master_insert[1] != 0;
  const bool enabled = has_audio(*in.session);
  ostrel::Button button = ostrel::Button::secondary(text(in.language, "mixer.bus"));
  button.with_font({11.5f, "proportional"})
      .size(ostrel::ButtonSize::Small)
      .fill_width(true)
      .selected(in.master_insert[2] != 0);
  if (ui.available_size().x >= kBusIconWidth) {
    button.leading_icon(bypassed ? kBypassedIcon : kBusIcon)
        .icon_color(bypassed ? theme.warning : theme.accent);
  }
  ui::Response response;
  ui.add_enabled_ui(enabled, [&](ui::Ui& inner) { response = button.show(inner); });
  // Missing audio outranks both states, and bypassed outranks loaded.
  const std::string tip = !enabled   ? text(in.language, "worker.requires_audio")
                          : bypassed ? text(in.language, "mixer.score_bypassed")
                          : loaded   ? text(in.language, "mixer.score_active")
                                     : text(in.language, "mixer.bus_tip");
  ui::show_tooltip_text(response, tip);
  if (enabled && response.clicked()) commands.push_back(ToggleMasterInsert{});
  // A session that holds a master insert keeps the menu even while none is loaded.
  if (!loaded && !in.session->masterInsert) return;
  // The insert's own menu: bypass (checked while bypassed) and unload.
  ui::context_menu(response, [&](ui::Ui& menu) {
    show_insert_menu(menu, master_insert_menu_entries(in.language, loaded, bypassed), commands);
  });
}

editor::CommandList show_master_pane(ui::Ui& ui, ui::Rect pane, ui::Id pane_id,
                                     const ConsoleInputs& in) {
  editor::CommandList commands;
  if (!in.session || !pane.is_finite()) return commands;
  ui::Ui region = pane_region(ui, pane, pane_id);
  show_master_strip(region, pane_id, in, commands);
  if (in.companion_rows) {
    const ostrel::Theme theme = ostrel::Theme::for_ui(region);
    companion_row(region, region.min_rect(), in, theme.border,
                  [&](ui::Ui& slot) { show_master_bus_slot(slot, in, commands); });
  }
  return commands;
}

// Takes the inputs by value because it overwrites compact, companion_rows, fader_height and
// divider, whatever the caller put there.
editor::CommandList show_console(ui::Ui& ui, ConsoleInputs in, float& master_fraction,
                                 bool hosts_companions) {
  editor::CommandList commands;
  const ui::Rect rect = ui.max_rect();
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  ui.painter().rect_filled(rect, ui::CornerRadius{}, theme.surface);
  in.compact = rect.height() < kCompactConsoleBelow;
  in.companion_rows = hosts_companions;
  in.fader_height = console_fader_height(rect.height(), hosts_companions);
  in.divider = theme.border;
  // The floor of 1 keeps the division at the end valid in a very narrow console.
  const float w = std::max(rect.width() - 8.0f, 1.0f);
  // The caller keeps a fraction while the split works in points: a width of 1008 gives w 1000, so
  // 0.2 becomes 200, and a drag to 250 goes back as 0.25. A non-finite fraction starts at a
  // seventh, an equal share for the master and each stem.
  float size = std::isfinite(master_fraction) ? master_fraction * w : w / 7.0f;
  const ostrel::SplitPane split = ostrel::SplitPane(ui::Id::from("tmb-master-stems"), 0)
                                      .default_size(std::max(w / 7.0f, 48.0f))
                                      .pane_min_sizes(108.0f, 684.0f);
  const auto append = [&](editor::CommandList more) {
    for (editor::AppCommand& c : more) commands.push_back(std::move(c));
  };
  ostrel::show_split_pane(
      ui, split, rect, size,
      [&](ui::Ui& pane, ui::Rect r) { append(show_master_pane(pane, r, pane.id(), in)); },
      [&](ui::Ui& pane, ui::Rect r) { append(show_stem_strips(pane, r, pane.id(), in)); });
  master_fraction = size / w;
  return commands;
}

}  // namespace tamblin::views
