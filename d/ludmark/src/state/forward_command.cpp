// Forwarding editor commands to the engine and to the editor's own state.

#include "state/forward_command.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "state/forwarding.h"
#include "state/retime/note_edits.h"
#include "state/tuning_presets.h"
#include "views/shell/editor_catalog.h"

namespace ludmark::editor {
namespace {

namespace c = command;
using ostrel::pitch::CanvasEvent;
using Notes = std::shared_ptr<const std::vector<NoteDisplay>>;
using Builder =
    std::function<std::vector<ProjectEdit>(const Project&, const Clip&, const TrackId&)>;

// Submits an edit function that builds its batch from the engine's current project.
// A missing clip builds nothing.
void submit(ForwardContext& context, Builder build, UndoGroup tag = {}) {
  // The builder and the undo tag are moved or copied into the function, because it can run after
  // submit has returned. A builder must likewise own what it captures, and it gets the project,
  // clip and track as arguments instead of keeping them from the frame.
  context.engine.edit_project([build = std::move(build), tag](
                                  PitchEngine& engine, const TrackId& track, const ClipId& clip) {
    // The project and its revision come from the same snapshot, so the batch is committed with the
    // revision it was built from. The clip found below points into this project, so the snapshot
    // has to stay in scope until the builder is done.
    const ProjectSnapshot current = engine.snapshot_forward();
    if (!current.project) return EditResult{};
    const Clip* found = current.project->find_clip(clip);
    if (!found) return EditResult{};
    return commit_changes(engine, current.revision, build(*current.project, *found, track), tag);
  });
}

double clip_offset(const Project& project, const Clip& clip) {
  // Gives the clip's position in seconds: position 96000 at 48000 Hz is 2.0. The rate is raised to
  // at least 8000, which also keeps a rate of 0 from dividing by zero.
  return static_cast<double>(clip.position) /
         static_cast<double>(std::max<std::uint32_t>(project.render.sample_rate, 8000));
}

std::vector<ProjectEdit> tuning_edits(const Project& project, const GlobalTuning& tuning) {
  std::vector<ProjectEdit> edits;
  // The tuning is merged into the project's present correction, unlike SetCorrectionParams, which
  // builds a whole new set of parameters from its values.
  edits.push_back(
      ProjectEdit{ProjectEdit::SetCorrection{merge_tuning_into(tuning, project.correction)}});
  // Starting from the project's settings keeps the other formant fields; only the shift changes,
  // limited to 12 semitones either way. Correction and formant travel in one batch.
  fx::FormantSettings formant = project.formant;
  formant.shift_semitones = std::clamp(tuning.formant_semitones, -12.0f, 12.0f);
  edits.push_back(ProjectEdit{ProjectEdit::SetFormant{formant}});
  return edits;
}

pitch::CorrectionParams correction_of(const CorrectionValues& v) {
  pitch::CorrectionParams c;
  // The values carry no names: value i goes to entry i of this table. The order here must match
  // the order in which CorrectionValues is filled, and the table needs an entry for each value,
  // since the loop runs over the values.
  float* fields[] = {&c.center,          &c.modulation,       &c.drift,
                     &c.shift_semitones, &c.fine_cents,       &c.retune_ms,
                     &c.humanize,        &c.flex_cents,       &c.vibrato_depth_cents,
                     &c.vibrato_rate_hz, &c.vibrato_preserve, &c.vibrato_onset_ms,
                     &c.transition_ms,   &c.tilt_cents,       &c.offset_cents,
                     &c.scale,           &c.limit_cents,      &c.leveling};
  for (std::size_t i = 0; i < v.size(); ++i) *fields[i] = v[i];
  return c;
}

void ask_for_export(EditorState& state, ForwardContext& context, std::uint8_t kind,
                    const EditorSnapshot& snapshot) {
  // Without a dialog nothing changes, not even the flag for the open export panel.
  if (!context.dialog) return;
  SaveQuestion question;
  if (kind == 0) {
    state.view.open.exporting = false;
    // The chosen encoding decides the extension, which sets both the suggested name and the file
    // type shown: "wav" gives "WAV Audio", anything else "FLAC Audio".
    const std::string_view extension = audio_export_extension(state.view.export_encoding);
    question = {"Export Vocal Audio", suggested_export_name(snapshot.title, extension),
                extension == "wav" ? "WAV Audio" : "FLAC Audio", std::string(extension)};
  } else {
    question = {"Export MIDI", suggested_export_name(snapshot.title, "mid"), "Standard MIDI",
                "mid"};
  }
  // The kind is remembered only if the dialog took the question, because poll_save_dialog treats a
  // set pending_export as a question awaiting its answer.
  if (context.dialog->ask(question)) state.pending_export = kind;
}

// One forwarded command against the frame's snapshot: a handler per command kind.
// The notes and the selection are the frame's, copied into the edit functions that
// run later under the processor lock.
class Forwarder {
 public:
  // The notes are copied once into a shared vector, so the edit functions can hold them without
  // copying the list again. The selection is a copy as well, so later changes to the editor's
  // selection do not reach a handler that is already at work.
  Forwarder(EditorState& state, ForwardContext& context, const EditorSnapshot& snapshot)
      : state_(state),
        context_(context),
        snapshot_(snapshot),
        notes_(std::make_shared<const std::vector<NoteDisplay>>(snapshot.analysis.notes)),
        rate_(snapshot.analysis.sample_rate),
        selection_(state.view.selection) {}

  void on(const EditorCommand::CanvasEdit& event) {
    // Four canvas events are taken out here because they share their path with a menu-style
    // command: deletion also updates the selection, copy and paste use the editor's clipboard, and
    // resegmenting is a posted request. The rest become project edits through canvas_edit.
    if (const auto* e = event.get<CanvasEvent::DeleteNotes>()) {
      delete_notes(e->ids);
    } else if (event.is<CanvasEvent::CopyNoteSettings>()) {
      copy_selected();
    } else if (event.is<CanvasEvent::PasteNoteSettings>()) {
      paste_to_selection();
    } else if (const auto* e = event.get<CanvasEvent::Resegment>()) {
      resegment({e->id});
    } else {
      canvas_edit(event);
    }
  }
  void on(const c::ApplyBuiltinPreset& p) { set_tuning(apply_builtin_preset(state_, p.value)); }
  void on(const c::ApplyCustomPreset& p) {
    set_tuning(apply_custom_preset(state_, p.name, p.tuning));
  }
  void on(const c::OpenSavePresetDialog&) { open_save_preset_dialog(state_); }
  void on(const c::SaveCustomPreset& p) {
    save_custom_preset(state_, p.name, p.tuning, context_.presets_file);
  }
  void on(const c::DeleteCustomPreset& p) {
    delete_custom_preset(state_, p.name, context_.presets_file);
  }
  void on(const c::SetCorrectionParams& p) {
    submit(
        context_,
        [values = p.values](const Project&, const Clip&, const TrackId&) {
          std::vector<ProjectEdit> edits;
          // The values replace the correction as a whole; nothing is merged from the project's
          // current one.
          edits.push_back(ProjectEdit{ProjectEdit::SetCorrection{correction_of(values)}});
          return edits;
        },
        group(p.gesture));
  }
  void on(const c::SetGlobalFormant& p) {
    submit(
        context_,
        [semitones = p.semitones](const Project& project, const Clip&, const TrackId&) {
          fx::FormantSettings formant = project.formant;
          // A value that is not finite leaves the project's shift as it is, since clamping would
          // let NaN through. Finite values are limited: 15 becomes 12.
          formant.shift_semitones = std::isfinite(semitones) ? std::clamp(semitones, -12.0f, 12.0f)
                                                             : formant.shift_semitones;
          std::vector<ProjectEdit> edits;
          edits.push_back(ProjectEdit{ProjectEdit::SetFormant{formant}});
          return edits;
        },
        group(p.gesture));
  }
  void on(const c::SetScale& p) {
    submit(context_, [p](const Project& project, const Clip& clip, const TrackId&) {
      return set_project_scale(project, clip.id, p.tonic, p.kind, p.mask);
    });
  }
  void on(const c::ToggleScalePitchClass& p) {
    // This does not use submit because toggling can fail: the error has to be returned as an
    // EditResult, whereas a submit builder can only return a list of edits.
    context_.engine.edit_project(
        [pitch_class = p.value](PitchEngine& engine, const TrackId&, const ClipId& clip) {
          const ProjectSnapshot current = engine.snapshot_forward();
          if (!current.project) return EditResult{};
          auto edits = toggle_scale_pitch_class(*current.project, clip, pitch_class);
          if (!edits) return EditResult{EditResult::Kind::Error, edits.error()};
          return commit_changes(engine, current.revision, std::move(*edits), UndoGroup{});
        });
  }
  void on(const c::LaneEdit& p) {
    // Only the committed edit reaches the engine; the steps of a drag before it are dropped. That
    // is why a lane edit needs no gesture and gets an empty undo group.
    if (!p.commit || p.notes.empty()) return;
    lane(p.lane, p.notes, p.value, UndoGroup{});
  }
  void on(const c::SnapSelected&) {
    submit(context_, [notes = notes_, selection = selection_](const Project& project,
                                                              const Clip& clip, const TrackId&) {
      return snap_notes(project, clip, *notes, selection);
    });
  }
  void on(const c::DeleteNotes&) { delete_notes(selection_); }
  void on(const c::ResetSelected&) { reset(selection_); }
  // Same path as ResetSelected, but with the id of each note in the frame, whatever is selected.
  void on(const c::ResetAll&) { reset(note_order()); }
  void on(const c::SplitAtMidpoint&) {
    if (selection_.empty()) return;
    const auto found = std::find_if(notes_->begin(), notes_->end(), [&](const NoteDisplay& n) {
      // Only the first selected note is split, even when several are selected.
      return n.id == selection_.front();
    });
    if (found == notes_->end()) return;
    // The split point is the middle in seconds: a note from 1.0 to 2.0 is split at 1.5. It goes on
    // as an ordinary canvas split, so both ways of splitting share one path.
    canvas_edit(CanvasEvent{CanvasEvent::SplitNote{found->id, (found->start + found->end) / 2.0}});
  }
  void on(const c::GlueSelected&) {
    // The selection is passed along with the display order of all the frame's notes, because the
    // selected ids alone do not show which notes are neighbours.
    submit(context_, [order = note_order(), selection = selection_](
                         const Project&, const Clip& clip, const TrackId&) {
      return glue_selected_runs(clip.id, order, selection);
    });
  }
  void on(const c::ResegmentSelected&) { resegment(selection_); }
  void on(const c::SetNotePitchOffset& p) {
    // The group is worked out now, while the command is handled, and copied into the edit. The
    // edit function itself then has no need of the editor's undo state.
    const UndoGroup tag = group(p.gesture);
    submit(
        context_,
        [order = note_order(), p](const Project& project, const Clip& clip, const TrackId&) {
          return set_note_pitch_offset(project, clip.id, order, p.note, p.value);
        },
        tag);
  }
  // These four commands differ only in the function that makes the edits, which note_value
  // receives as an argument.
  void on(const c::SetNoteFormant& p) { note_value(p, set_note_formant); }
  void on(const c::SetNoteGain& p) { note_value(p, set_note_gain); }
  void on(const c::SetNoteVibrato& p) { note_value(p, set_note_vibrato); }
  void on(const c::SetNoteDrift& p) { note_value(p, set_note_drift); }
  void on(const c::ResetNoteParameter& p) {
    submit(context_, [p](const Project&, const Clip& clip, const TrackId&) {
      return clear_note_parameter(clip, p.notes, p.parameter);
    });
  }
  void on(const c::NudgeNotes& p) {
    submit(context_, [notes = notes_, p](const Project&, const Clip& clip, const TrackId&) {
      return nudge_manual_cents(clip, *notes, p.notes, p.cents);
    });
  }
  // The commands for several notes go through the lane edit with the matching property, but with
  // an undo group taken from their gesture, which a LaneEdit does not have.
  void on(const c::SetNotesGain& p) { notes_value(PropertyKind::Gain, p); }
  void on(const c::SetNotesFormant& p) { notes_value(PropertyKind::Formant, p); }
  void on(const c::SetNotesVibrato& p) { notes_value(PropertyKind::Vibrato, p); }
  void on(const c::SetNotesDrift& p) { notes_value(PropertyKind::Drift, p); }
  void on(const c::CopyNoteSettings&) { copy_selected(); }
  void on(const c::PasteNoteSettings&) { paste_to_selection(); }
  void on(const c::AddHarmonyRecipe& p) {
    submit(context_, [recipe = p.value](const Project& project, const Clip& clip, const TrackId&) {
      return add_harmony_recipe(project, clip.id, recipe);
    });
  }
  void on(const c::RemoveHarmonyVoice& p) { harmony_voice(p.voice, remove_harmony_voice); }
  void on(const c::ToggleHarmonyMute& p) { harmony_voice(p.voice, toggle_harmony_mute); }
  void on(const c::ToggleHarmonySolo& p) { harmony_voice(p.voice, toggle_harmony_solo); }
  void on(const c::SetHarmonyVoice& p) {
    const HarmonyVoiceValues values{p.voice, p.gain, p.pan, p.formant, p.interval, p.degrees};
    submit(context_, [values](const Project&, const Clip& clip, const TrackId&) {
      return set_harmony_voice(clip, values);
    });
  }
  void on(const c::SetTrackMix& p) {
    submit(context_, [p](const Project& project, const Clip&, const TrackId& track) {
      return set_track_mix(project, track, p.gain_db, p.pan);
    });
  }
  void on(const c::SetRenderEngine& p) {
    submit(context_, [engine = p.value](const Project& project, const Clip&, const TrackId&) {
      RenderSettings render = project.render;
      // Only 1 selects Classic; any other value gives Natural. The settings are copied from the
      // project first so that the rest of them, such as the sample rate, are kept.
      render.engine = engine == 1 ? pitch::RenderMode::Classic : pitch::RenderMode::Natural;
      std::vector<ProjectEdit> edits;
      edits.push_back(ProjectEdit{ProjectEdit::SetRenderSettings{render}});
      return edits;
    });
  }
  void on(const c::SetDetector& p) {
    // Changing the detector is a posted request and not a project edit; the flag is true for YIN
    // (1) and false for any other value.
    EditorRequest request;
    request.code = RequestCode::RedetectPitch;
    request.flag = p.value == 1;
    context_.engine.post_command(request);
  }
  void on(const c::ExportAudio&) { ask_for_export(state_, context_, 0, snapshot_); }
  void on(const c::ExportMidi&) { ask_for_export(state_, context_, 1, snapshot_); }
  // Every other command is the editor application's or nobody's.
  template <class Other>
  void on(const Other&) {}

 private:
  using PropertyKind = ostrel::pitch::PropertyKind;

  UndoGroup group(bool gesture) { return begin_or_continue_group(state_.undo_group, gesture); }

  // The ids of the frame's notes in their display order.
  std::vector<NoteId> note_order() const {
    std::vector<NoteId> order;
    for (const NoteDisplay& note : *notes_) order.push_back(note.id);
    return order;
  }

  void set_tuning(const GlobalTuning& tuning) {
    submit(context_, [tuning](const Project& project, const Clip&, const TrackId&) {
      return tuning_edits(project, tuning);
    });
  }

  void canvas_edit(const CanvasEvent& event) {
    // The clip's offset is computed inside the edit function, from the project as it stands when
    // the edit runs, so a clip that has moved since the frame is placed correctly. The notes and
    // the analysis rate are still the frame's.
    submit(context_, [notes = notes_, rate = rate_, event](const Project& project, const Clip& clip,
                                                           const TrackId&) {
      return apply_canvas_edit(project, clip, *notes, clip_offset(project, clip), rate, event);
    });
  }

  void delete_notes(const std::vector<NoteId>& ids) {
    if (ids.empty()) return;
    // The ids leave the editor's selection at once, without waiting for the engine. DeleteNotes
    // passes selection_, which is a separate copy, so erasing here does not alter the list being
    // searched.
    std::erase_if(state_.view.selection,
                  [&](NoteId id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); });
    submit(context_, [notes = notes_, ids](const Project&, const Clip& clip, const TrackId&) {
      return delete_notes_changes(clip, *notes, ids);
    });
  }

  void reset(std::vector<NoteId> ids) {
    submit(context_, [ids = std::move(ids)](const Project&, const Clip& clip, const TrackId&) {
      return reset_notes(clip, ids);
    });
  }

  void copy_selected() {
    if (!snapshot_.project) return;
    // The clip's edits are the engine's: read them through an edit that changes nothing.
    context_.engine.edit_project([this, notes = notes_, selection = selection_](
                                     PitchEngine& engine, const TrackId&, const ClipId& clip) {
      const ProjectSnapshot current = engine.snapshot_forward();
      const Clip* found = current.project ? current.project->find_clip(clip) : nullptr;
      if (!found) return EditResult{};
      // When there is nothing to copy, the previous clipboard and its text stay as they were. The
      // text is made from the count before the settings are moved away.
      if (auto copied = copy_note_settings(*found, *notes, selection)) {
        context_.copied_text = note_settings_clipboard_text(copied->size());
        state_.clipboard = std::move(*copied);
      }
      return EditResult{};
    });
  }

  void paste_to_selection() {
    if (state_.clipboard.empty()) return;
    std::vector<NoteDisplay> selected;
    // Walking the notes and not the selection puts the targets in display order, whatever order
    // they were selected in. Selected ids that the frame no longer has are left out.
    for (const NoteDisplay& note : *notes_) {
      if (std::find(selection_.begin(), selection_.end(), note.id) != selection_.end())
        selected.push_back(note);
    }
    // The clipboard is copied into the edit, so copying other notes afterwards does not change a
    // paste already submitted.
    submit(context_, [selected, clipboard = state_.clipboard](const Project&, const Clip& clip,
                                                              const TrackId&) {
      return paste_note_settings(clip, selected, clipboard);
    });
  }

  void resegment(const std::vector<NoteId>& ids) {
    if (!snapshot_.project) return;
    // Uses the detector chosen for the next detection, not detector_ran, which tells what made the
    // analysis shown.
    context_.engine.post_command(resegment_request(*notes_, ids, snapshot_.detector));
  }

  void lane(PropertyKind kind, const std::vector<NoteId>& ids, float value, UndoGroup tag) {
    std::vector<ostrel::pitch::NoteValue> values;
    // Each id gets the same value: ids 3 and 7 with value 2 become the pairs (3, 2) and (7, 2).
    for (const NoteId id : ids) values.push_back({id, value});
    submit(
        context_,
        [notes = notes_, kind, values](const Project& project, const Clip& clip, const TrackId&) {
          return set_lane_value(project, clip, *notes, kind, values);
        },
        tag);
  }

  // One note's formant, gain, vibrato or drift, set by `edit`.
  template <class Command, class Edit>
  void note_value(const Command& p, Edit edit) {
    const UndoGroup tag = group(p.gesture);
    // The command and the edit function are captured by value, so neither depends on the caller's
    // objects once the handler has returned.
    submit(
        context_,
        [notes = notes_, p, edit](const Project&, const Clip& clip, const TrackId&) {
          return edit(clip, *notes, p.note, p.value);
        },
        tag);
  }

  // The same gain, formant, vibrato or drift for several notes, as a lane edit.
  template <class Command>
  void notes_value(PropertyKind kind, const Command& p) {
    lane(kind, p.notes, p.value, group(p.gesture));
  }

  template <class Edit>
  void harmony_voice(std::uint64_t voice, Edit edit) {
    // The voice is passed on as given and is looked up by `edit` in the clip found when the edit
    // runs.
    submit(context_, [voice, edit](const Project&, const Clip& clip, const TrackId&) {
      return edit(clip, voice);
    });
  }

  EditorState& state_;
  ForwardContext& context_;
  // A reference to the caller's snapshot, meant for use while the command is handled; what an edit
  // function needs later is kept in the copies below.
  const EditorSnapshot& snapshot_;
  const Notes notes_;
  const std::uint32_t rate_;
  const std::vector<NoteId> selection_;
};

}  // namespace

void forward_command(EditorState& state, ForwardContext& context, EditorCommand command,
                     const EditorSnapshot& snapshot) {
  Forwarder forwarder(state, context, snapshot);
  // The handler is chosen by the payload's type at compile time. A command kind added without its
  // own handler still compiles: it matches the catch-all template and does nothing.
  std::visit([&](const auto& payload) { forwarder.on(payload); }, command.value);
}

void poll_save_dialog(EditorState& state, ForwardContext& context) {
  if (!state.pending_export || !context.dialog) return;
  auto answer = context.dialog->poll();
  // The answer has two levels. An empty outer value means that the dialog is still open, so the
  // pending export is kept and polled again; an empty inner value is a cancelled dialog.
  if (!answer) return;
  const std::uint8_t kind = *state.pending_export;
  // Cleared before the cancel check, so that a cancelled dialog also ends the wait. The kind is
  // copied out first because it is still needed below.
  state.pending_export.reset();
  if (!*answer) return;  // cancelled
  if (kind != 0) {
    // A MIDI export sets neither a notice nor a watch, so follow_export plays no part in it.
    context.engine.post_command(export_midi_request(std::move(**answer)));
    return;
  }
  context.engine.post_command(export_audio_request(std::move(**answer), state.view));
  // The export runs on the render worker; until its outcome reaches the snapshot the
  // editor says that it is under way.
  state.notice =
      std::string(is_chinese_ui(state.view.language) ? "正在导出处理后人声音频…"
                                                     : "Exporting processed vocal audio…");
  // Starts a fresh watch with no revision and nothing seen running, which follow_export fills in
  // from the next snapshots.
  state.export_watch.emplace();
}

void follow_export(EditorState& state, const EditorSnapshot& snapshot) {
  if (!state.export_watch) return;
  EditorState::ExportWatch& watch = *state.export_watch;
  // The first call only records the revision to compare with and decides nothing, even if that
  // snapshot shows a job or an older "Exported" status.
  if (!watch.sent_revision) {
    // This snapshot was made before the engine took the request.
    watch.sent_revision = snapshot.revision;
    return;
  }
  // Any job text counts as the export running, whatever its wording; the watch goes on until a
  // snapshot without a job arrives.
  if (snapshot.job) {
    watch.seen_running = true;
    return;
  }
  // A quick export can begin and end between two snapshots: a newer snapshot
  // whose status is the export's outcome ends it as well.
  const bool newer = snapshot.revision != *watch.sent_revision;
  const bool exported = snapshot.status.starts_with("Exported ");
  // Once a job was seen, the first snapshot without one ends the watch. Otherwise it takes a
  // changed revision and an outcome: sent at 10, a snapshot at 11 with "Exported take" ends it,
  // while one at 11 with another status and no error keeps waiting.
  if (!watch.seen_running && !(newer && (exported || snapshot.error))) return;
  // This destroys what `watch` refers to, so it must not be used after this line.
  state.export_watch.reset();
  // The finished text replaces the notice; a failure shows in the error banner.
  if (exported && !snapshot.error) {
    state.notice = snapshot.status;
  } else {
    // Reached on an error, and also when the job ended without an "Exported" status; either way
    // the text saying that the export is under way must not remain.
    state.notice.reset();
  }
}

}  // namespace ludmark::editor
