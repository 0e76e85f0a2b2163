/*
 * Connects the keyboard handler to one frame. A flat record of the facts that shortcuts depend on
 * is copied from the view model, plus the preset dialog's state, and passed on with callbacks into
 * the view table. Resulting actions join the same list the views push to.
 */
#include "views/frame/frame_keyboard.h"

#include "views/commands/commands.h"
#include "views/editor_state.h"
#include "views/frame/view_model.h"

namespace nattle::views {

CommandFrame command_frame_of(const ViewFrame& frame) {
  const ViewModel& m = frame.model;
  const bool preview = m.comparison.has_value();
  CommandFrame out;
  out.host_input = m.host_input;
  out.live_input = m.live_input;
  out.duration = static_cast<float>(m.duration);
  out.busy = m.busy ? 1u : 0u;
  out.preset_pending = m.preset_job;
  out.preset_dialog_open = frame.state.presets.dialog.kind != PresetDialogKind::None;
  out.load_job_titled = m.busy_title.has_value();
  out.can_undo = m.view.can_undo;
  out.can_redo = m.view.can_redo;
  out.preview_state = preview ? kPreviewShown : kNoPreview;
  // True while a candidate mix is heard, false for the user's own version. The test of `preview`
  // comes first because the comparison may be empty.
  out.preview_side = preview && !m.comparison->own_version;
  out.assist_open = m.assist_open;
  // Switch parameters are numbered after the values, so subtracting the value count turns the
  // parameter's number into an index among the switches.
  out.bypass = m.view.heard.switches[fx::mixbus::kBypass - fx::mixbus::kValueCount];
  out.blend = m.view.program.morph;
  out.listen_mode = static_cast<std::uint8_t>(m.listen_mode);
  out.match_level = m.match_level;
  out.language = m.language;
  out.loop_playback = m.repeat;
  out.position = m.position;
  out.passage = m.loop;
  out.soft_passage = m.quiet_passage;
  out.loud_passage = m.loud_passage;
  out.reference_loaded = m.reference != nullptr;
  return out;
}

void run_frame_keyboard(ui::Context& ctx, ViewFrame& frame) {
  const ViewTable& views = frame.views;
  ShortcutCommands commands;
  if (views.run_command) {
    commands.enabled = [&](const ShortcutEntry& row) {
      // A table without command_enabled leaves every row enabled.
      return !views.command_enabled || views.command_enabled(row, frame);
    };
    commands.run = [&](EditorCommand command) { views.run_command(command, frame); };
  }
  handle_shortcuts(ctx, command_frame_of(frame), frame.state.flags, frame.actions, commands);
}

}  // namespace nattle::views
