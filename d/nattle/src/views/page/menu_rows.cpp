/*
 * Decides the content of the File, Edit, Listen and View menus without drawing anything.
 * menu_facts reduces the view model and editor state to plain values; the four row functions read
 * just those values and append rows in display order through the Rows builder. A choice that makes
 * no sense in the current mode is either left out or kept but disabled, row by row. page_text
 * resolves the catalog keys that rows and titles carry, picking the catalog by the key's prefix.
 */
#include "views/page/menu_rows.h"

#include <array>
#include <utility>

#include "fx/mixbus/param_table.h"
#include "nattle/components/copy.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/primitives/icon.h"
#include "views/editor_state.h"
#include "views/frame/view_model.h"

namespace nattle::views {
namespace {

// Icons of the kit's atlas.
constexpr ostrel::Icon kRemoveReferenceIcon = ostrel::Icon::Close;
constexpr ostrel::Icon kDemoIcon = ostrel::Icon::Music;
constexpr ostrel::Icon kPresetFileIcon = ostrel::Icon::FilePlus;
constexpr ostrel::Icon kCopyIcon = ostrel::Icon::Copy;
constexpr ostrel::Icon kKeepBlendIcon = ostrel::Icon::Check;
constexpr ostrel::Icon kMatchToneIcon = ostrel::Icon::Levels;
constexpr ostrel::Icon kResetIcon = ostrel::Icon::Refresh;
constexpr ostrel::Icon kStopIcon = ostrel::Icon::Stop;
constexpr ostrel::Icon kPresetsIcon = ostrel::Icon::SidebarLeft;
constexpr ostrel::Icon kLoudnessIcon = ostrel::Icon::SidebarRight;

// Level targets need an Amount of at least this share of its range.
constexpr float kAdjustLevelLeastAmount = 0.1f;

// Collects the rows of one menu; most methods return the builder so that calls can be chained in
// display order. It is meant for one list, since take() moves the rows out.
class Rows {
 public:
  explicit Rows(const MenuFacts& facts) : facts_(facts) {}

  // Rows of commands that host-input mode leaves out are left out here too.
  Rows& command(EditorCommand c) {
    // Both conditions must hold to drop the row: outside host-input mode every command is added,
    // and in it only the blocked ones are skipped.
    if (!(facts_.host_input && blocked_in_host_input(c)))
      rows_.push_back({.kind = MenuRowKind::Command, .command = c});
    return *this;
  }
  Rows& action(std::string_view label, ostrel::Icon icon, EditorAction a, bool enabled = true) {
    // The label is kept as a view, so its characters must outlive the row. The callers pass string
    // literals, which do.
    rows_.push_back({.kind = MenuRowKind::Action,
                     .label = label,
                     .icon = icon,
                     .enabled = enabled,
                     .action = a});
    return *this;
  }
  Rows& program(std::string_view label, ostrel::Icon icon, ProgramCommand::Kind kind,
                bool enabled) {
    // Wraps the program command in an edit_program action, so the row is drawn and activated like
    // any other Action row.
    return action(label, icon, EditorAction::edit_program(ProgramCommand::of(kind)), enabled);
  }
  Rows& submenu(std::string_view label, Submenu which) {
    rows_.push_back({.kind = MenuRowKind::Submenu, .label = label, .submenu = which});
    return *this;
  }
  Rows& separator() {
    // A default MenuRow is a separator, so empty braces are enough; changing that default kind
    // would change this row too.
    rows_.push_back({});
    return *this;
  }
  Rows& toggle(MenuRowKind kind, std::string_view label, ostrel::Icon icon, bool checked) {
    rows_.push_back({.kind = kind, .label = label, .icon = icon, .checked = checked});
    return *this;
  }
  // Checks the row added last.
  void check_last(bool checked) { rows_.back().checked = checked; }
  std::vector<MenuRow> take() { return std::move(rows_); }

 private:
  // Held by reference, so the facts must outlive the builder. Each row function uses it within its
  // own call.
  const MenuFacts& facts_;
  std::vector<MenuRow> rows_;
};

// Key areas that are the kit's words.
constexpr std::array<std::string_view, 5> kKitAreas{"menu.", "about.", "transport.", "search.",
                                                    "window."};

EditorAction of(EditorActionKind kind) {
  return EditorAction::of(kind);
}

}  // namespace

MenuFacts menu_facts(const ViewModel& model, const EditorState& state) {
  const fx::mixbus::Patch& heard = model.view.heard;
  // A comparison in the model means that a preview runs.
  const bool preview = model.comparison.has_value();
  const bool passages = model.quiet_passage.has_value() || model.loud_passage.has_value();
  // own_version reads the comparison only when there is one, as `!preview ||` stops first.
  // adjust_level needs every condition at once: neither host nor live input, a quiet or loud
  // passage, no running job, no preview, bypass off and enough Amount. A normalized Amount of 0.05
  // fails and 0.1 passes. A preset job counts towards `busy` but does not by itself withhold
  // adjust_level, which tests model.busy alone.
  return {
      .host_input = model.host_input,
      .live_input = model.live_input,
      .reference = model.reference != nullptr,
      .busy = model.busy || model.preset_job,
      .preview = preview,
      .own_version = !preview || model.comparison->own_version,
      .blend = model.view.program.morph,
      .adjust_level = !model.host_input && !model.live_input && passages && !model.busy &&
                      !preview && !heard.switches[fx::mixbus::kBypass - fx::mixbus::kValueCount] &&
                      heard.normalized_param(fx::mixbus::kAmount) >= kAdjustLevelLeastAmount,
      .recent = state.recent_projects.paths.size(),
      .library_hidden = state.flags.library_hidden,
      .loudness_hidden = state.flags.loudness_hidden,
      .listen_mode = model.listen_mode,
  };
}

std::vector<MenuRow> file_menu_rows(const MenuFacts& facts) {
  using C = EditorCommand;
  Rows rows(facts);
  rows.command(C::OpenProject);
  // An empty list gets no submenu at all, rather than one that opens on nothing.
  if (!facts.host_input && facts.recent > 0)
    rows.submenu("menus.recent_projects", Submenu::RecentProjects);
  rows.command(C::OpenAudio).command(C::OpenReference);
  if (facts.reference)
    rows.action("menus.remove_reference", kRemoveReferenceIcon,
                of(EditorActionKind::ClearReference));
  // The separator belongs to this block because it divides the demo from the save rows; the one
  // that opens the preset group is added in both modes.
  if (!facts.host_input) {
    rows.action("welcome.try_demo", kDemoIcon, of(EditorActionKind::OpenDemo)).separator();
    rows.command(C::SaveProject).command(C::SaveProjectAs).command(C::Export);
  }
  rows.separator().command(C::LoadPreset).command(C::SavePreset);
  // Stays in the menu during a job but disabled, and a preset job counts as one.
  rows.action("menus.save_preset_file", kPresetFileIcon,
              EditorAction::open_file_dialog(picker::DialogPurpose::SavePreset), !facts.busy);
  rows.separator().command(C::Settings);
  return rows.take();
}

std::vector<MenuRow> edit_menu_rows(const MenuFacts& facts) {
  using C = EditorCommand;
  using K = ProgramCommand::Kind;
  Rows rows(facts);
  rows.command(C::Undo).command(C::Redo).command(C::MixAssist);
  if (facts.adjust_level) rows.submenu("meters.adjust_level", Submenu::AdjustLevel);
  rows.separator().command(C::CompareA).command(C::CompareB);
  // Strictly between the slots: a blend of 0.5 enables "keep blend" and disables "copy to other
  // slot", while 0 or 1 does the reverse. The two are never enabled together, and a preview
  // disables both.
  const bool between = facts.blend > 0.0f && facts.blend < 1.0f;
  rows.program("menus.copy_to_other_slot", kCopyIcon, K::CopyToOtherSlot,
               !facts.preview && !between);
  rows.program("menus.keep_blend", kKeepBlendIcon, K::KeepBlend, !facts.preview && between);
  // Needs a loaded reference and, during a preview, the user's own version being the one heard.
  rows.separator().action("reference.match_tone", kMatchToneIcon,
                          of(EditorActionKind::MatchReferenceTone),
                          facts.reference && facts.own_version);
  rows.program("menus.reset_sound", kResetIcon, K::ResetSound, true);
  return rows.take();
}

std::vector<MenuRow> listen_menu_rows(const MenuFacts& facts) {
  using C = EditorCommand;
  using Mode = fx::mixbus::ListenMode;
  Rows rows(facts);
  // The separator is added inside this block, so that in host-input mode the menu does not begin
  // with one.
  if (!facts.host_input) {
    rows.command(C::PlayPause).action("transport.stop", kStopIcon, of(EditorActionKind::Stop));
    if (!facts.live_input)
      rows.command(C::SofterPassage).command(C::LouderPassage).command(C::FullSong);
    rows.separator();
  }
  rows.command(C::MatchLevel).command(C::Bypass).separator();
  struct ModeRow {
    std::string_view label;
    Mode mode;
  };
  constexpr std::array<ModeRow, 4> kModes{{{"listen.stereo", Mode::Normal},
                                           {"listen.mono", Mode::Mono},
                                           {"listen.sides", Mode::Side},
                                           {"listen.delta", Mode::Difference}}};
  // The modes act as a radio group: the row whose mode equals the current one is checked, so at
  // most one is.
  for (const ModeRow& m : kModes) {
    EditorAction listen = of(EditorActionKind::SetListening);
    // Set before the action is handed over, because the row keeps its own copy.
    listen.listen_mode = m.mode;
    rows.action(m.label, ostrel::Icon::None, listen);
    // Must directly follow action(), since check_last marks whichever row is at the end of the
    // list.
    rows.check_last(facts.listen_mode == m.mode);
  }
  return rows.take();
}

std::vector<MenuRow> view_menu_rows(const MenuFacts& facts) {
  Rows rows(facts);
  // The flags say "hidden" while a check means "shown", hence the negation here and in the next
  // row.
  rows.toggle(MenuRowKind::ToggleLibrary, "library.presets", kPresetsIcon, !facts.library_hidden);
  rows.toggle(MenuRowKind::ToggleLoudness, "menus.loudness", kLoudnessIcon, !facts.loudness_hidden);
  rows.action("meters.reset", kResetIcon, of(EditorActionKind::ResetMeters));
  return rows.take();
}

// The order is relied on by the menu bar, which pairs the first four keys with the row functions
// by index and takes the last for Help.
std::vector<std::string_view> menu_title_keys(bool host_input) {
  return {host_input ? "library.presets" : "menu.file", "menu.edit", "transport.listen",
          "menus.view", "menu.help"};
}

// The dot at the end of each area is part of the match. "menu.file" starts with "menu." and goes
// to the kit's catalog, while "menus.view" does not and goes to the plug-in's.
std::string page_text(base::Language language, std::string_view key) {
  for (const std::string_view area : kKitAreas)
    if (key.starts_with(area)) return std::string(ostrel::kit_text(language, key));
  return std::string(components::nattle_text(language, key));
}

}  // namespace nattle::views
