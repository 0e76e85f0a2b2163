// The toolbar's scale group and the custom-scale popover.

#include "views/workspace/scale_lock.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "ostrel/components/button.h"
#include "ostrel/pitch/ribbon/pitch_class_ribbon.h"
#include "ui/area.h"
#include "ui/containers.h"
#include "ui/context.h"
#include "ui/ui.h"
#include "ui/widgets.h"
#include "views/shell/editor_catalog.h"
#include "views/workspace/capture_controls.h"
#include "views/workspace/glyph_button.h"

namespace ludmark::editor {

namespace {

constexpr std::array<std::uint8_t, 12> kPitchClasses = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// Non-finite input becomes 0 and the clamp runs before rounding, so the unsigned cast sees only
// 0..100: 0.876 gives 88, 1.3 gives 100.
std::uint32_t confidence_percent(float confidence) {
  const float c = std::isfinite(confidence) ? std::clamp(confidence, 0.0f, 1.0f) : 0.0f;
  return static_cast<std::uint32_t>(std::lround(c * 100.0f));
}

// A labelled toolbar toggle, or its glyph alone in the narrow toolbar.
bool toolbar_toggle(ui::Ui& ui, bool narrow, ostrel::Icon icon, std::string_view label,
                    std::string_view tip, bool selected) {
  // The glyph button takes the tip itself; the labelled button needs the tooltip attached to its
  // response afterwards. Either way the return value is true only for a click, and the caller
  // flips the state.
  if (narrow)
    return GlyphButton(icon, std::string(tip))
        .style(ostrel::ControlVariant::Ghost)
        .selected(selected)
        .show(ui)
        .clicked();
  const ui::Response r =
      ostrel::Button::ghost(std::string(label)).leading_icon(icon).selected(selected).show(ui);
  ui::show_tooltip_text(r, tip);
  return r.clicked();
}

}  // namespace

// Keeps the input order, so an index in the list is also an index into the given pitch classes.
// With the full 0..11 table, index and tonic are the same number, which tonic_picked relies on.
std::vector<ostrel::SelectOption> tonic_items(std::span<const std::uint8_t> pitch_classes) {
  std::vector<ostrel::SelectOption> out;
  out.reserve(pitch_classes.size());
  for (const std::uint8_t pc : pitch_classes) {
    ostrel::SelectOption o;
    o.label = std::string(tonic_name(pc));
    out.push_back(std::move(o));
  }
  return out;
}

std::vector<ostrel::SelectOption> scale_kind_items(base::Language language,
                                                   std::span<const std::uint16_t> kinds) {
  std::vector<ostrel::SelectOption> out;
  // One extra slot leaves room for the Custom entry that scale_selector_items may append.
  out.reserve(kinds.size() + 1);
  for (const std::uint16_t kind : kinds) {
    ostrel::SelectOption o;
    o.label = std::string(scale_kind_text(language, kind));
    out.push_back(std::move(o));
  }
  return out;
}

void refresh_scale_memory(WorkspaceViewState& view, const ScaleValue& project) {
  // An unlocked project leaves the memory alone; otherwise unlocking would overwrite the very
  // scale the next lock should bring back.
  if (!scale_locked(project)) return;
  // Stored before the Custom check, so a custom scale still passes on its tonic. With Minor
  // remembered (kind 2) and a custom scale on tonic 9 locked, the memory becomes Minor on 9.
  view.scale_tonic = project.tonic;
  // A custom scale is never what the lock toggle restores.
  if (project.kind == kCustomScale) return;
  view.scale_kind = project.kind;
  view.scale_mask = project.mask;
}

ScaleValue remembered_scale(const WorkspaceViewState& view) {
  return ScaleValue{view.scale_kind, view.scale_mask, view.scale_tonic};
}

command::SetScale lock_toggle_command(bool locked, const WorkspaceViewState& view) {
  // Kind 0 is what scale_locked reads as unlocked. The tonic 12 lies outside 0..11, and
  // project_scale_value would read a stored 12 as 0. The memory is not changed here, so the next
  // toggle can post it.
  if (locked) return command::SetScale{0, 0, 12};
  return command::SetScale{view.scale_kind, view.scale_mask, view.scale_tonic};
}

std::string detected_key_text(base::Language language, const DetectedKey& key) {
  return fmt::format("{} ({}%)", key_display_name(language, key.tonic, key.mode),
                     confidence_percent(key.confidence));
}

ScaleSelectorItems scale_selector_items(base::Language language, const ScaleValue& shown) {
  ScaleSelectorItems out;
  out.tonics = tonic_items(kPitchClasses);
  // A tonic outside 0..11 selects the first entry, which keeps the index inside the list of
  // twelve.
  out.tonic_index = shown.tonic < 12 ? shown.tonic : 0;
  out.kinds = scale_kind_items(language, kScaleSelectorKinds);
  // Custom is listed only while a custom scale is shown, and always last, at index 12. That
  // position must stay beyond kScaleSelectorKinds, because scale_picked recognises the entry by
  // its index alone.
  if (shown.kind == kCustomScale) {
    ostrel::SelectOption custom;
    custom.label = std::string(editor_text(language, "scale.custom"));
    out.kinds.push_back(std::move(custom));
    out.kind_index = out.kinds.size() - 1;
  } else {
    // List order differs from kind order, so the index has to be searched for: kind 5 is found at
    // index 2, kind 3 at index 10. A kind that is not listed, such as 0 or 14, falls back to index
    // 0.
    const auto it = std::find(kScaleSelectorKinds.begin(), kScaleSelectorKinds.end(), shown.kind);
    out.kind_index = it == kScaleSelectorKinds.end()
                         ? 0
                         : static_cast<std::size_t>(it - kScaleSelectorKinds.begin());
  }
  return out;
}

void scale_popover(ui::Ui& ui, bool locked, const EditorSnapshot& snapshot,
                   const WorkspaceViewState& view, PendingCommands& commands) {
  const Language language = view.language;
  ui::Frame frame;
  frame.inner_margin = ui::Margin{8.0f, 8.0f, 6.0f, 6.0f};
  frame.show(ui, [&](ui::Ui& body) {
    // 308 to 332 points: the ribbon and the key row fit without wrapping.
    body.set_min_width(308.0f);
    body.style_mut().spacing.item_spacing = ui::Vec2{8.0f, 8.0f};
    // The checkbox flips this copy, while the command is built from the state before the click, as
    // lock_toggle_command expects.
    bool checked = locked;
    if (ui::checkbox(body, checked, editor_text(language, "scale.lock_enable")).changed)
      commands.push_back(EditorCommand{lock_toggle_command(locked, view)});

    const ScalePitchFlags flags =
        scale_pitch_flags(snapshot.project ? snapshot.project->project.get() : nullptr);
    const ostrel::pitch::PitchClassRibbon ribbon{body.make_id("pitch-popover-scale-ribbon"), 26.0f,
                                                 flags.flags, flags.tonic};
    // Posts only the pitch class that was pressed, not a new mask. The flags drawn here come from
    // the snapshot, so the ribbon shows the change once a later snapshot carries it.
    if (auto pc = ribbon.with_height(28.0f).show(body))
      commands.push_back(EditorCommand{command::ToggleScalePitchClass{*pc}});

    if (const std::optional<DetectedKey> key = detected_key(snapshot)) {
      body.horizontal([&](ui::Ui& row) {
        ui::label(row, fmt::format("{}: {} ({}%)", editor_text(language, "scale.detected"),
                                   key_display_name(language, key->tonic, key->mode),
                                   confidence_percent(key->confidence)));
        // The command carries no key: the one printed beside the button is display only.
        if (ostrel::Button::secondary(std::string(editor_text(language, "action.apply_key")))
                .show(row)
                .clicked())
          commands.push_back(EditorCommand{command::AutoKey{}});
      });
    }
  });
}

void scale_lock_group(ui::Ui& ui, const EditorSnapshot& snapshot, WorkspaceViewState& view,
                      bool narrow, bool narrowest, PendingCommands& commands) {
  const Language language = view.language;
  const ScaleValue project = project_scale_value(snapshot);
  const bool locked = scale_locked(project);
  // Must run before the shown scale and the toggle's command are derived, since both may read the
  // memory. It runs on each drawn frame, so a scale locked by other means is remembered too.
  refresh_scale_memory(view, project);
  // While a custom scale is locked, the memory still holds the last listed kind; after unlocking,
  // the selectors therefore show that kind instead of Custom.
  const ScaleValue shown = locked ? project : remembered_scale(view);

  if (toolbar_toggle(ui, narrow, locked ? ostrel::Icon::Lock : ostrel::Icon::Unlock,
                     editor_text(language, "scale.label"), editor_text(language, "scale.lock_tip"),
                     locked))
    commands.push_back(EditorCommand{lock_toggle_command(locked, view)});

  // Has to stay a named local: ScaleSelectors holds only spans into these two lists and reads them
  // while drawing.
  const ScaleSelectorItems items = scale_selector_items(language, shown);
  ScaleSelectors{locked,      narrow,           narrowest, items.tonics, items.tonic_index,
                 items.kinds, items.kind_index, shown}
      .show(ui, view, commands);

  const ui::Response custom =
      GlyphButton(ostrel::Icon::Piano,
                  std::string(editor_text(language, "scale.custom_popover_tip")))
          .style(ostrel::ControlVariant::Ghost)
          .selected(locked && shown.kind == kCustomScale)
          .show(ui);
  const ui::Id popover = ui.make_id("pitch-custom-scale-popover");
  // The toggle comes before the popup call below, so that call already sees the new open state.
  // The id must be the same in both places and from frame to frame.
  if (custom.clicked()) ui.ctx().toggle_popup(popover);
  ui::show_popup_below(
      ui, popover, custom, ui::PopupCloseBehavior::close_on_click_outside,
      [&](ui::Ui& body) { scale_popover(body, locked, snapshot, view, commands); });

  // Snap is view state only: the flag flips in place and no command is posted.
  if (toolbar_toggle(ui, narrow, ostrel::Icon::Sparkles, editor_text(language, "scale.snap"),
                     editor_text(language, "scale.snap_tip"), view.snap))
    view.snap = !view.snap;
}

}  // namespace ludmark::editor
