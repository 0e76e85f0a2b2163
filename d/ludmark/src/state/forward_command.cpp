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

using Notes = std::shared_ptr<const std::vector<NoteDisplay>>;
using Builder =
    std::function<std::vector<ProjectEdit>(const Project&, const Clip&, const TrackId&)>;

// Submits an edit function that builds its batch from the engine's current project.
// A missing clip builds nothing.
void submit(ForwardContext& context, Builder build, UndoGroup tag = {}) {
  context.engine.edit_project([build = std::move(build), tag](
                                  PitchEngine& engine, const TrackId& track, const ClipId& clip) {
    const ProjectSnapshot current = engine.snapshot_forward();
    if (!current.project) return EditResult{};
    const Clip* found = current.project->find_clip(clip);
    if (!found) return EditResult{};
    return commit_changes(engine, current.revision, build(*current.project, *found, track), tag);
  });
}

double clip_offset(const Project& project, const Clip& clip) {
  return static_cast<double>(clip.position) /
         static_cast<double>(std::max<std::uint32_t>(project.render.sample_rate, 8000));
}

std::vector<ProjectEdit> tuning_edits(const Project& project, const GlobalTuning& tuning) {
  std::vector<ProjectEdit> edits;
  edits.push_back(
      ProjectEdit{ProjectEdit::SetCorrection{merge_tuning_into(tuning, project.correction)}});
  fx::FormantSettings formant = project.formant;
  formant.shift_semitones = std::clamp(tuning.formant_semitones, -12.0f, 12.0f);
  edits.push_back(ProjectEdit{ProjectEdit::SetFormant{formant}});
  return edits;
}

pitch::CorrectionParams correction_of(const CorrectionValues& v) {
  pitch::CorrectionParams c;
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
  if (!context.dialog) return;
  SaveQuestion question;
  if (kind == 0) {
    state.view.open.exporting = false;
    const std::string_view extension = audio_export_extension(state.view.export_encoding);
    question = {"Export Vocal Audio", suggested_export_name(snapshot.title, extension),
                extension == "wav" ? "WAV Audio" : "FLAC Audio", std::string(extension)};
  } else {
    question = {"Export MIDI", suggested_export_name(snapshot.title, "mid"), "Standard MIDI",
                "mid"};
  }
  if (context.dialog->ask(question)) state.pending_export = kind;
}

}  // namespace

void forward_command(EditorState& state, ForwardContext& context, EditorCommand command,
                     const EditorSnapshot& snapshot) {
  using ostrel::pitch::CanvasEvent;
  namespace c = command;
  const Notes notes = std::make_shared<const std::vector<NoteDisplay>>(snapshot.analysis.notes);
  const std::uint32_t rate = snapshot.analysis.sample_rate;
  const std::vector<NoteId> selection = state.view.selection;

  auto delete_selected = [&](std::vector<NoteId> ids) {
    if (ids.empty()) return;
    std::erase_if(state.view.selection,
                  [&](NoteId id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); });
    submit(context, [notes, ids](const Project&, const Clip& clip, const TrackId&) {
      return delete_notes_changes(clip, *notes, ids);
    });
  };
  auto copy_selected = [&] {
    if (!snapshot.project) return;
    // The clip's edits are the engine's: read them through an edit that changes nothing.
    context.engine.edit_project(
        [&, notes, selection](PitchEngine& engine, const TrackId&, const ClipId& clip) {
          const ProjectSnapshot current = engine.snapshot_forward();
          const Clip* found = current.project ? current.project->find_clip(clip) : nullptr;
          if (!found) return EditResult{};
          if (auto copied = copy_note_settings(*found, *notes, selection)) {
            context.copied_text = note_settings_clipboard_text(copied->size());
            state.clipboard = std::move(*copied);
          }
          return EditResult{};
        });
  };
  auto paste_to_selection = [&] {
    if (state.clipboard.empty()) return;
    std::vector<NoteDisplay> selected;
    for (const NoteDisplay& note : *notes) {
      if (std::find(selection.begin(), selection.end(), note.id) != selection.end())
        selected.push_back(note);
    }
    submit(context, [selected, clipboard = state.clipboard](const Project&, const Clip& clip,
                                                            const TrackId&) {
      return paste_note_settings(clip, selected, clipboard);
    });
  };
  auto resegment = [&](std::vector<NoteId> ids) {
    if (!snapshot.project) return;
    context.engine.post_command(resegment_request(*notes, ids, snapshot.detector));
  };
  auto lane = [&](ostrel::pitch::PropertyKind kind, const std::vector<NoteId>& ids, float value,
                  UndoGroup tag) {
    std::vector<ostrel::pitch::NoteValue> values;
    for (const NoteId id : ids) values.push_back({id, value});
    submit(
        context,
        [notes, kind, values](const Project& project, const Clip& clip, const TrackId&) {
          return set_lane_value(project, clip, *notes, kind, values);
        },
        tag);
  };

  std::visit(
      [&](auto& payload) {
        using T = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<T, EditorCommand::CanvasEdit>) {
          if (const auto* e = payload.template get<CanvasEvent::DeleteNotes>()) {
            delete_selected(e->ids);
          } else if (payload.template is<CanvasEvent::CopyNoteSettings>()) {
            copy_selected();
          } else if (payload.template is<CanvasEvent::PasteNoteSettings>()) {
            paste_to_selection();
          } else if (const auto* e = payload.template get<CanvasEvent::Resegment>()) {
            resegment({e->id});
          } else {
            submit(context, [notes, rate, event = payload](const Project& project, const Clip& clip,
                                                           const TrackId&) {
              return apply_canvas_edit(project, clip, *notes, clip_offset(project, clip), rate,
                                       event);
            });
          }
        } else if constexpr (std::is_same_v<T, c::ApplyBuiltinPreset>) {
          const GlobalTuning tuning = apply_builtin_preset(state, payload.value);
          submit(context, [tuning](const Project& project, const Clip&, const TrackId&) {
            return tuning_edits(project, tuning);
          });
        } else if constexpr (std::is_same_v<T, c::ApplyCustomPreset>) {
          const GlobalTuning tuning = apply_custom_preset(state, payload.name, payload.tuning);
          submit(context, [tuning](const Project& project, const Clip&, const TrackId&) {
            return tuning_edits(project, tuning);
          });
        } else if constexpr (std::is_same_v<T, c::OpenSavePresetDialog>) {
          open_save_preset_dialog(state);
        } else if constexpr (std::is_same_v<T, c::SaveCustomPreset>) {
          save_custom_preset(state, payload.name, payload.tuning, context.presets_file);
        } else if constexpr (std::is_same_v<T, c::DeleteCustomPreset>) {
          delete_custom_preset(state, payload.name, context.presets_file);
        } else if constexpr (std::is_same_v<T, c::SetCorrectionParams>) {
          const UndoGroup tag = begin_or_continue_group(state.undo_group, payload.gesture);
          submit(
              context,
              [values = payload.values](const Project&, const Clip&, const TrackId&) {
                std::vector<ProjectEdit> edits;
                edits.push_back(ProjectEdit{ProjectEdit::SetCorrection{correction_of(values)}});
                return edits;
              },
              tag);
        } else if constexpr (std::is_same_v<T, c::SetGlobalFormant>) {
          const UndoGroup tag = begin_or_continue_group(state.undo_group, payload.gesture);
          submit(
              context,
              [semitones = payload.semitones](const Project& project, const Clip&, const TrackId&) {
                fx::FormantSettings formant = project.formant;
                formant.shift_semitones = std::isfinite(semitones)
                                              ? std::clamp(semitones, -12.0f, 12.0f)
                                              : formant.shift_semitones;
                std::vector<ProjectEdit> edits;
                edits.push_back(ProjectEdit{ProjectEdit::SetFormant{formant}});
                return edits;
              },
              tag);
        } else if constexpr (std::is_same_v<T, c::SetScale>) {
          submit(context, [p = payload](const Project& project, const Clip& clip, const TrackId&) {
            return set_project_scale(project, clip.id, p.tonic, p.kind, p.mask);
          });
        } else if constexpr (std::is_same_v<T, c::ToggleScalePitchClass>) {
          const std::uint8_t pitch_class = payload.value;
          context.engine.edit_project(
              [pitch_class](PitchEngine& engine, const TrackId&, const ClipId& clip) {
                const ProjectSnapshot current = engine.snapshot_forward();
                if (!current.project) return EditResult{};
                auto edits = toggle_scale_pitch_class(*current.project, clip, pitch_class);
                if (!edits) return EditResult{EditResult::Kind::Error, edits.error()};
                return commit_changes(engine, current.revision, std::move(*edits), UndoGroup{});
              });
        } else if constexpr (std::is_same_v<T, c::LaneEdit>) {
          if (!payload.commit || payload.notes.empty()) return;
          lane(payload.lane, payload.notes, payload.value, UndoGroup{});
        } else if constexpr (std::is_same_v<T, c::SnapSelected>) {
          submit(context,
                 [notes, selection](const Project& project, const Clip& clip, const TrackId&) {
                   return snap_notes(project, clip, *notes, selection);
                 });
        } else if constexpr (std::is_same_v<T, c::DeleteNotes>) {
          delete_selected(selection);
        } else if constexpr (std::is_same_v<T, c::ResetSelected> ||
                             std::is_same_v<T, c::ResetAll>) {
          std::vector<NoteId> ids = selection;
          if constexpr (std::is_same_v<T, c::ResetAll>) {
            ids.clear();
            for (const NoteDisplay& note : *notes) ids.push_back(note.id);
          }
          submit(context, [ids](const Project&, const Clip& clip, const TrackId&) {
            return reset_notes(clip, ids);
          });
        } else if constexpr (std::is_same_v<T, c::SplitAtMidpoint>) {
          if (selection.empty()) return;
          const auto found = std::find_if(notes->begin(), notes->end(), [&](const NoteDisplay& n) {
            return n.id == selection.front();
          });
          if (found == notes->end()) return;
          CanvasEvent event{CanvasEvent::SplitNote{found->id, (found->start + found->end) / 2.0}};
          submit(context,
                 [notes, rate, event](const Project& project, const Clip& clip, const TrackId&) {
                   return apply_canvas_edit(project, clip, *notes, clip_offset(project, clip), rate,
                                            event);
                 });
        } else if constexpr (std::is_same_v<T, c::GlueSelected>) {
          std::vector<NoteId> order;
          for (const NoteDisplay& note : *notes) order.push_back(note.id);
          submit(context, [order, selection](const Project&, const Clip& clip, const TrackId&) {
            return glue_selected_runs(clip.id, order, selection);
          });
        } else if constexpr (std::is_same_v<T, c::ResegmentSelected>) {
          resegment(selection);
        } else if constexpr (std::is_same_v<T, c::SetNotePitchOffset>) {
          const UndoGroup tag = begin_or_continue_group(state.undo_group, payload.gesture);
          std::vector<NoteId> order;
          for (const NoteDisplay& note : *notes) order.push_back(note.id);
          submit(
              context,
              [order, p = payload](const Project& project, const Clip& clip, const TrackId&) {
                return set_note_pitch_offset(project, clip.id, order, p.note, p.value);
              },
              tag);
        } else if constexpr (std::is_same_v<T, c::SetNoteFormant> ||
                             std::is_same_v<T, c::SetNoteGain> ||
                             std::is_same_v<T, c::SetNoteVibrato> ||
                             std::is_same_v<T, c::SetNoteDrift>) {
          const UndoGroup tag = begin_or_continue_group(state.undo_group, payload.gesture);
          submit(
              context,
              [notes, p = payload](const Project&, const Clip& clip, const TrackId&) {
                if constexpr (std::is_same_v<T, c::SetNoteFormant>)
                  return set_note_formant(clip, *notes, p.note, p.value);
                else if constexpr (std::is_same_v<T, c::SetNoteGain>)
                  return set_note_gain(clip, *notes, p.note, p.value);
                else if constexpr (std::is_same_v<T, c::SetNoteVibrato>)
                  return set_note_vibrato(clip, *notes, p.note, p.value);
                else
                  return set_note_drift(clip, *notes, p.note, p.value);
              },
              tag);
        } else if constexpr (std::is_same_v<T, c::ResetNoteParameter>) {
          submit(context, [p = payload](const Project&, const Clip& clip, const TrackId&) {
            return clear_note_parameter(clip, p.notes, p.parameter);
          });
        } else if constexpr (std::is_same_v<T, c::NudgeNotes>) {
          submit(context, [notes, p = payload](const Project&, const Clip& clip, const TrackId&) {
            return nudge_manual_cents(clip, *notes, p.notes, p.cents);
          });
        } else if constexpr (std::is_same_v<T, c::SetNotesGain> ||
                             std::is_same_v<T, c::SetNotesFormant> ||
                             std::is_same_v<T, c::SetNotesVibrato> ||
                             std::is_same_v<T, c::SetNotesDrift>) {
          using ostrel::pitch::PropertyKind;
          const PropertyKind kind = std::is_same_v<T, c::SetNotesGain>      ? PropertyKind::Gain
                                    : std::is_same_v<T, c::SetNotesFormant> ? PropertyKind::Formant
                                    : std::is_same_v<T, c::SetNotesVibrato> ? PropertyKind::Vibrato
                                                                            : PropertyKind::Drift;
          lane(kind, payload.notes, payload.value,
               begin_or_continue_group(state.undo_group, payload.gesture));
        } else if constexpr (std::is_same_v<T, c::CopyNoteSettings>) {
          copy_selected();
        } else if constexpr (std::is_same_v<T, c::PasteNoteSettings>) {
          paste_to_selection();
        } else if constexpr (std::is_same_v<T, c::AddHarmonyRecipe>) {
          submit(context, [recipe = payload.value](const Project& project, const Clip& clip,
                                                   const TrackId&) {
            return add_harmony_recipe(project, clip.id, recipe);
          });
        } else if constexpr (std::is_same_v<T, c::RemoveHarmonyVoice>) {
          submit(context,
                 [voice = payload.voice](const Project&, const Clip& clip, const TrackId&) {
                   return remove_harmony_voice(clip, voice);
                 });
        } else if constexpr (std::is_same_v<T, c::ToggleHarmonyMute>) {
          submit(context,
                 [voice = payload.voice](const Project&, const Clip& clip, const TrackId&) {
                   return toggle_harmony_mute(clip, voice);
                 });
        } else if constexpr (std::is_same_v<T, c::ToggleHarmonySolo>) {
          submit(context,
                 [voice = payload.voice](const Project&, const Clip& clip, const TrackId&) {
                   return toggle_harmony_solo(clip, voice);
                 });
        } else if constexpr (std::is_same_v<T, c::SetHarmonyVoice>) {
          const HarmonyVoiceValues values{payload.voice,   payload.gain,     payload.pan,
                                          payload.formant, payload.interval, payload.degrees};
          submit(context, [values](const Project&, const Clip& clip, const TrackId&) {
            return set_harmony_voice(clip, values);
          });
        } else if constexpr (std::is_same_v<T, c::SetTrackMix>) {
          submit(context, [p = payload](const Project& project, const Clip&, const TrackId& track) {
            return set_track_mix(project, track, p.gain_db, p.pan);
          });
        } else if constexpr (std::is_same_v<T, c::SetRenderEngine>) {
          submit(context, [engine = payload.value](const Project& project, const Clip&,
                                                   const TrackId&) {
            RenderSettings render = project.render;
            render.engine = engine == 1 ? pitch::RenderMode::Classic : pitch::RenderMode::Natural;
            std::vector<ProjectEdit> edits;
            edits.push_back(ProjectEdit{ProjectEdit::SetRenderSettings{render}});
            return edits;
          });
        } else if constexpr (std::is_same_v<T, c::SetDetector>) {
          EditorRequest request;
          request.code = RequestCode::RedetectPitch;
          request.flag = payload.value == 1;
          context.engine.post_command(request);
        } else if constexpr (std::is_same_v<T, c::ExportAudio>) {
          ask_for_export(state, context, 0, snapshot);
        } else if constexpr (std::is_same_v<T, c::ExportMidi>) {
          ask_for_export(state, context, 1, snapshot);
        }
        // Every other command is the editor application's or nobody's.
      },
      command.value);
}

void poll_save_dialog(EditorState& state, ForwardContext& context) {
  if (!state.pending_export || !context.dialog) return;
  auto answer = context.dialog->poll();
  if (!answer) return;
  const std::uint8_t kind = *state.pending_export;
  state.pending_export.reset();
  if (!*answer) return;  // cancelled
  if (kind != 0) {
    context.engine.post_command(export_midi_request(std::move(**answer)));
    return;
  }
  context.engine.post_command(export_audio_request(std::move(**answer), state.view));
  // The export runs on the render worker; until its outcome reaches the snapshot the
  // editor says that it is under way.
  state.notice =
      std::string(is_chinese_ui(state.view.language) ? "正在导出处理后人声音频…"
                                                     : "Exporting processed vocal audio…");
}

}  // namespace ludmark::editor
