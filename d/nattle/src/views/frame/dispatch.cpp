// The effect of every editor action on the state, and the frame's view model.
#include <algorithm>

#include "fx/mixbus/param_table.h"
#include "nattle/service/spectrum/tonal_rules.h"
#include "nattle/service/tracks/track_analysis.h"
#include "nattle/views/memory_keys.h"
#include "ostrel/i18n/window.h"
#include "ui/context.h"
#include "views/file_commands.h"
#include "views/frame/editor_app.h"
#include "views/preset_actions.h"
#include "views/status_texts.h"

namespace nattle::views {
namespace {

// Factory sound indices run from 0 to 71; edit_program ignores anything higher.
constexpr std::uint64_t kFactorySounds = 72;
constexpr std::string_view kNoSignal = "notice.no_signal";

using Kind = EditorActionKind;
using Command = ProgramCommand::Kind;

// Compares all six fields whatever the kind, so two commands that differ in a field their kind
// does not use still count as different.
bool same_command(const ProgramCommand& a, const ProgramCommand& b) {
  return a.kind == b.kind && a.index == b.index && a.id == b.id && a.value == b.value &&
         a.version == b.version && a.section == b.section;
}

// Two empty passages are equal; an empty one never equals a set one.
bool same_passage(const std::optional<Passage>& a, const std::optional<Passage>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->start == b->start && a->end == b->end && a->loudness == b->loudness);
}

// Drops the comparison together with the edits made in it; the program state keeps what it had.
// finish_comparison is the way to keep the heard edit.
void end_comparison(EditorState& state) {
  state.comparison.reset();
}

void close_assist(EditorState& state) {
  state.assist_open = false;
}

// Sends an edit to whichever version is heard. With a comparison running, ordinary edits go into
// it and leave the program alone. Loading a factory sound, Compare and ResetSound concern the
// whole program, so they end the comparison first and are then applied to the program state.
void edit_program(EditorState& state, const ProgramCommand& edit) {
  close_assist(state);
  const bool whole = edit.kind == Command::Compare || edit.kind == Command::ResetSound;
  if (edit.kind == Command::LoadFactorySound) {
    // Checked before the comparison is ended, so an index out of range, such as 72, costs the user
    // no running comparison.
    if (edit.index >= kFactorySounds) return;
    end_comparison(state);
  } else if (!whole && state.comparison) {
    // Bypass while an edit plays is heard on the own version first.
    if (edit.kind == Command::SetParameter && edit.id == fx::mixbus::kBypass &&
        !state.comparison->model().own_version)
      state.comparison->listen_own(1);
    if (!state.comparison->edit(edit)) state.status = kFileError;
    return;
  }
  if (whole) end_comparison(state);
  if (!state.program_state.apply(edit)) state.status = kFileError;
}

void seek_to(EditorState& state, float fraction) {
  // NaN reads as the start.
  const float to = fraction >= 0.0f ? std::min(fraction, 1.0f) : 0.0f;
  // A seek outside the loop drops it, while one onto its edges keeps it: with a loop from 0.2 to
  // 0.5, seeking to 0.5 stays in the loop and 0.7 clears it. The test uses the fraction as it
  // came, before clamping.
  if (state.loop && (fraction < state.loop->start || fraction > state.loop->end))
    state.loop.reset();
  state.position = to;
}

// Playback jumps to the start of the new loop, and a running comparison is told to compare that
// passage. Clearing the loop returns early, so the position and the comparison's passage stay as
// they were.
void loop_passage(EditorState& state, const std::optional<Passage>& passage) {
  state.loop = passage;
  if (!passage) return;
  state.position = passage->start >= 0.0f ? std::min(passage->start, 1.0f) : 0.0f;
  if (state.comparison) state.comparison->set_passage(passage);
}

// Rewinds to the loop's start, or to 0 without a loop. The loop itself and a running comparison
// survive.
void stop(EditorState& state) {
  close_assist(state);
  state.position = state.loop ? state.loop->start : 0.0f;
  state.status = kReady;
}

// The first click opens the panel; a click while the panel is open or a comparison runs closes
// both and drops the edits heard. The upkeep call lets a job that is already full be analysed
// within the same click.
void toggle_mix_assist(EditorState& state) {
  if (!state.comparison && !state.assist_open) {
    state.assist_open = true;
    // The capture starts now: what played before the panel opened is not analysed.
    if (state.analysis) state.analysis->set_capture(true);
    assist_upkeep(state);
    return;
  }
  close_assist(state);
  end_comparison(state);
}

// The reference's tonal balance on the heard patch: into the comparison's version when
// one runs, else into the selected scene.
void match_reference_tone(EditorState& state) {
  if (!state.reference || !state.reference->analysis || !state.analysis) return;
  const TrackAnalysis& track = *state.reference->analysis;
  // Filled by position, so the order of these four has to follow SpectrumAnalysis.
  const SpectrumAnalysis reference{track.bands, track.range_levels, track.spectrum,
                                   track.correlation};
  // The match is computed from the patch being heard and must be written back to that same
  // version, which is why the target below is again chosen by state.comparison. No match changes
  // nothing and sets no error.
  const fx::mixbus::Patch heard = project::heard_patch(state.program_state, state.comparison.get());
  const std::optional<fx::mixbus::Patch> matched =
      tone_match(state.analysis->input_spectrum(), reference, heard);
  if (!matched) return;
  const bool applied = state.comparison ? state.comparison->apply_patch(*matched).has_value()
                                        : state.program_state.apply_patch(*matched).has_value();
  if (!applied) state.status = kFileError;
}

// The actions that need a loaded source or a project: with host input they end
// without effect.
// Empties the recent-projects list and writes the persisted store; a store that
// cannot be written leaves the list empty for this run and says "File error".
void clear_recent_projects(EditorState& state, ui::Context& ctx) {
  const std::optional<std::filesystem::path> file = project::editor_memory_file();
  // Without a store file there is nothing to persist, so the list in memory is cleared and no
  // error is shown.
  if (!file) {
    state.recent_projects.paths.clear();
    return;
  }
  if (!project::remember_project(state.recent_projects, ostrel::persisted_memory(ctx, *file),
                                 std::nullopt))
    state.status = kFileError;
}

// SaveProject closes the prompt but leaves save_choice standing, while cancelling or discarding
// clears both.
void dispatch_project_action(EditorState& state, ui::Context& ctx, const EditorAction& action) {
  switch (action.kind) {
    case Kind::MeasureLevel:
      finish_comparison(state);
      break;
    case Kind::SaveProject:
      state.flags.unsaved_prompt = UnsavedPrompt::None;
      break;
    case Kind::CancelPrompt:
    case Kind::DiscardChanges:
      state.flags.unsaved_prompt = UnsavedPrompt::None;
      state.flags.save_choice = SaveChoice::None;
      break;
    case Kind::ClearRecentProjects:
      clear_recent_projects(state, ctx);
      break;
    default:  // OpenDemo, RequestClose, ContinueSave, OpenRecentProject
      break;
  }
}

}  // namespace

// Compares just the payload a kind uses: two SeekTo actions with different values differ, two Stop
// actions are equal whatever their other fields hold. A new kind that carries data needs its own
// case, or the default would treat all of its actions as the same.
bool same_action(const EditorAction& a, const EditorAction& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Kind::PreviewEdit:
      return a.edit_kind == b.edit_kind;
    case Kind::OpenPresetDialog:
    case Kind::ConfirmPresetChange:
      return a.preset == b.preset;
    case Kind::ApplyPreset:
      return a.identity == b.identity;
    case Kind::EditProgram:
      return same_command(a.edit, b.edit);
    case Kind::OpenFileDialog:
      return a.purpose == b.purpose;
    case Kind::SeekTo:
    case Kind::MeasureLevel:
      return a.value == b.value;
    case Kind::LoopPassage:
      return same_passage(a.passage, b.passage);
    case Kind::SetListening:
      return a.flag == b.flag && a.listen_mode == b.listen_mode;
    case Kind::SetLanguage:
      return a.language == b.language;
    case Kind::SaveProject:
    case Kind::ContinueSave:
    case Kind::ListenOwnVersion:
      return a.flag == b.flag;
    case Kind::OpenRecentProject:
      return a.index == b.index;
    default:
      return true;
  }
}

// On failure the status reports the error and the answer is false, so a caller can hold back what
// depends on the edit being kept.
bool finish_comparison(EditorState& state) {
  if (project::commit_preview(state.program_state, state.comparison)) return true;
  state.status = kFileError;
  return false;
}

// Turns a full capture into a comparison. It does nothing unless the panel is open, and it closes
// the panel before analysing, so each opening leads to at most one analysis. If that yields no
// comparison, the notice is set and the user has to open the panel again.
void assist_upkeep(EditorState& state) {
  if (!state.assist_open) return;
  if (state.comparison) {
    close_assist(state);
    return;
  }
  if (!state.assist || state.assist->progress() < 1.0f) return;
  close_assist(state);
  // Ends an open gesture first, so the analysis does not start from a program in the middle of a
  // drag.
  state.program_state.end_gesture();
  state.comparison = state.assist->analyse(state.program_state);
  if (!state.comparison) {
    state.notice = kNoSignal;
    return;
  }
  // The card explains the result as soon as there is one; changing the stage hides it.
  state.flags.report_shown = true;
}

// Actions for a comparison or the meters are ignored when there is none, so a click that arrives
// after the comparison ended does no harm. Kinds without a case here go on to
// dispatch_project_action.
void dispatch_action(EditorState& state, ui::Context& ctx, const EditorAction& action) {
  switch (action.kind) {
    case Kind::ShowExport:
      state.export_panel = true;
      break;
    case Kind::ToggleMixAssist:
      toggle_mix_assist(state);
      break;
    case Kind::PreviewEdit:
      if (state.comparison) state.comparison->preview(static_cast<std::uint8_t>(action.edit_kind));
      break;
    case Kind::OpenPresetDialog:
      open_preset_dialog(state, action.preset);
      break;
    case Kind::ConfirmPresetChange:
      confirm_preset_change(state, action.preset);
      break;
    case Kind::ApplyPreset:
      apply_preset(state, action.identity);
      break;
    case Kind::RefreshPresets:
      refresh_presets(state);
      break;
    case Kind::EditProgram:
      edit_program(state, action.edit);
      break;
    case Kind::OpenFileDialog:
      run_file_command(state, action.purpose, ostrel::active_language(ctx));
      break;
    case Kind::Stop:
      stop(state);
      break;
    case Kind::SeekTo:
      seek_to(state, action.value);
      break;
    case Kind::LoopPassage:
      loop_passage(state, action.passage);
      break;
    case Kind::ToggleRepeat:
      state.repeat = !state.repeat;
      break;
    case Kind::SetListening:
      state.match_level = action.flag;
      state.listen_mode = action.listen_mode;
      break;
    case Kind::CancelFileJob:
      cancel_file_job(state);
      break;
    case Kind::SetLanguage:
      // The language is stored through the ui context and not in the state, which is why
      // build_view_model takes it as a parameter.
      ostrel::store_language(ctx, action.language);
      break;
    case Kind::HideMixAssist:
      close_assist(state);
      break;
    case Kind::ClearReference:
      state.reference.reset();
      break;
    case Kind::MatchReferenceTone:
      match_reference_tone(state);
      break;
    case Kind::ResetMeters:
      if (state.meters) state.meters->request_meter_reset();
      break;
    case Kind::ListenOwnVersion:
      if (state.comparison) state.comparison->listen_own(action.flag ? 1 : 0);
      break;
    // Leaving discards the heard edit, whereas ApplyEdit below commits it.
    case Kind::LeaveMixAssist:
      close_assist(state);
      end_comparison(state);
      break;
    case Kind::ApplyEdit:
      finish_comparison(state);
      break;
    case Kind::DismissNotice:
      state.notice.reset();
      break;
    default:
      dispatch_project_action(state, ctx, action);
      break;
  }
}

// Gathers what the views read in one frame. The presets, reference and analysis members point into
// the state, so the model must not be used after the state drops or replaces them.
ViewModel build_view_model(const EditorState& state, ostrel::Language language) {
  ViewModel model;
  // During a comparison the controls show the version heard, so the user's own scene and blend are
  // taken separately from the program state further down.
  model.view = state.comparison ? state.comparison->view() : state.program_state.view();
  model.factory_match = model.view.program.matching_factory_preset();
  model.status = std::string(state.status);
  model.notice = state.notice;
  model.bar = status_bar_texts(state, language);
  model.busy_title = state.busy_title;
  if (state.file_worker) {
    model.busy = state.file_worker->busy();
    model.busy_fraction = state.file_worker->progress().value_or(0.0f);
  }
  model.preset_job = state.presets.worker && state.presets.worker->pending();
  model.host_input = state.host_input;
  model.live_input = state.live_input;
  model.match_level = state.match_level;
  model.listen_mode = state.listen_mode;
  model.repeat = state.repeat;
  model.position = state.position;
  model.loop = state.loop;
  model.sample_rate = state.sample_rate;
  model.language = language;
  model.assist_open = state.assist_open;
  if (state.assist) {
    model.assist_progress = state.assist->progress();
    model.assist_spectrum = state.assist->spectrum();
  }
  if (state.comparison) {
    model.comparison = state.comparison->model();
    model.report = state.comparison->report();
    const Program& own = state.program_state.program();
    model.own_sound = own.selected_scene();
    model.own_blend = own.morph;
  }
  // An open panel takes precedence over a comparison; with neither, the scenes are shown.
  model.detail = state.assist_open  ? DetailMode::Progress
                 : state.comparison ? DetailMode::Compare
                                    : DetailMode::Scenes;
  model.presets = &state.presets.listing;
  model.current_preset = state.presets.current_preset;
  model.reference = state.reference ? &*state.reference : nullptr;
  model.analysis = state.analysis.get();
  model.recent_projects = state.recent_projects.paths;
  return model;
}

}  // namespace nattle::views
