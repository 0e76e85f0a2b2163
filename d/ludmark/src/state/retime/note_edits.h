#pragma once
// The edits the editor makes on the notes of the current clip: pitch changes and
// snapping, splits, drawn curves, retiming with its length limits and linked
// neighbours, pasting copied note settings, the project scale and the harmony
// recipes. Each builder reads the project and the clip's analysed notes and returns
// the batch of project edits that commit_changes submits as one step; a missing
// clip, note or analysis gives an empty batch, never an error.
//
// Render frames of a note are taken from its render seconds (the time map already
// applied by the engine's note view) relative to the clip's start.
//
// [any thread] holding the processor lock Pure functions of their inputs.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ludmark/domain/editing/project_edit.h"
#include "ostrel/pitch/canvas/canvas_event.h"
#include "state/editor_snapshot.h"
#include "state/view_state.h"

namespace ludmark::editor {

// A note can be squeezed to a quarter or stretched to four times its analysed length,
// never below 16 frames.
struct LengthLimits {
  std::uint64_t min = 16;
  std::uint64_t max = 64;
};
LengthLimits note_length_limits(std::uint64_t source_frames);

pitch::NoteEdit note_edit_or_default(const Clip& clip, NoteId note);

// The note's manual offset moved by (target - pitch) semitones; nothing for a missing
// note or a change under 0.05 cent.
std::optional<ProjectEdit> pitch_change_for_note(const Clip& clip,
                                                 std::span<const NoteDisplay> notes, NoteId note,
                                                 float target);
// Every listed note moved to its nearest pitch of the project's scale (every semitone
// while no scale is locked).
std::vector<ProjectEdit> snap_notes(const Project& project, const Clip& clip,
                                    std::span<const NoteDisplay> notes,
                                    std::span<const NoteId> ids);

// Where a split asked at `seconds` falls: 15..85 % into the note, strictly inside.
std::optional<std::uint64_t> split_frame(const NoteDisplay& note, double seconds);
// The drawn points as the note's curve: sorted by time, mapped into the note (the end
// maps to end - 1), later points on a taken frame dropped, cents within +-2400.
std::vector<pitch::DrawnPoint> drawn_curve(const NoteDisplay& note,
                                           std::span<const ostrel::pitch::PathPoint> points);

// The note spans a retime asks for. `offset` is the clip's start in seconds, `rate` the
// analysis rate (at least 8000 is used).
std::vector<ProjectEdit> retime_note(const Clip& clip, std::span<const NoteDisplay> notes,
                                     double offset, std::uint32_t rate,
                                     const ostrel::pitch::CanvasEvent::Retime& request);

// The clipboard's entries applied to the selected notes in turn (entry k mod n).
std::vector<ProjectEdit> paste_note_settings(const Clip& clip,
                                             std::span<const NoteDisplay> selected,
                                             std::span<const CopiedNoteSettings> clipboard);

// A lane value per note: quantized to the lane's range and step (non-finite values
// take the lane default); the formant relative to the project's net shift, the gain
// relative to the note's base gain. Overrides that come back to neutral are removed.
std::vector<ProjectEdit> set_lane_value(const Project& project, const Clip& clip,
                                        std::span<const NoteDisplay> notes,
                                        ostrel::pitch::PropertyKind lane,
                                        std::span<const ostrel::pitch::NoteValue> values);
// Single-note setters (gain dB, drift, vibrato keep, formant semitones).
std::vector<ProjectEdit> set_note_gain(const Clip& clip, std::span<const NoteDisplay> notes,
                                       NoteId note, float db);
std::vector<ProjectEdit> set_note_drift(const Clip& clip, std::span<const NoteDisplay> notes,
                                        NoteId note, float amount);
std::vector<ProjectEdit> set_note_vibrato(const Clip& clip, std::span<const NoteDisplay> notes,
                                          NoteId note, float keep);
std::vector<ProjectEdit> set_note_formant(const Clip& clip, std::span<const NoteDisplay> notes,
                                          NoteId note, float semitones);
// Every listed note's manual offset moved by `cents` (under 0.05 or non-finite: nothing).
std::vector<ProjectEdit> nudge_manual_cents(const Clip& clip, std::span<const NoteDisplay> notes,
                                            std::span<const NoteId> ids, float cents);
// 0 pitch, 1 gain, 2 formant, 3 vibrato, 4 drift back to their neutral values.
std::vector<ProjectEdit> clear_note_parameter(const Clip& clip, std::span<const NoteId> ids,
                                              std::uint8_t group);
std::vector<ProjectEdit> delete_notes_changes(const Clip& clip, std::span<const NoteDisplay> notes,
                                              std::span<const NoteId> ids);
std::vector<ProjectEdit> reset_notes(const Clip& clip, std::span<const NoteId> ids);

// Where a dragged warp handle sits in the clip's time map now: the handle's own index
// while that inner marker still has the handle's source frame (`anchor_frame`, one
// frame either way for rounding), else the inner marker that has it. The map may have
// changed since the frame the drag started on; nothing once the marker is gone.
std::optional<std::size_t> warp_marker_index(const resample::TimeMap& map, std::uint64_t handle,
                                             std::uint64_t anchor_frame);
// A finished marker drag: the marker keeps its source frame and moves to the dropped
// render frame (seconds relative to the clip start `offset`, at the asset's rate).
// Nothing for a live preview, a missing asset, a marker gone from the map or a drop
// where it already is.
std::vector<ProjectEdit> move_warp_marker(const Project& project, const Clip& clip, double offset,
                                          const ostrel::pitch::CanvasEvent::MoveWarpMarker& drag);

// The edits of one canvas event (SetPitches, SetProperty, DrawPath and warp marker
// drags only once final); events that edit nothing (selection, seeking, copy, paste,
// audition, re-segmenting) give none here.
std::vector<ProjectEdit> apply_canvas_edit(const Project& project, const Clip& clip,
                                           std::span<const NoteDisplay> notes, double offset,
                                           std::uint32_t rate,
                                           const ostrel::pitch::CanvasEvent& event);

// Harmony voice commands on a copy of the clip's voice list; a missing clip or voice
// gives nothing.
std::vector<ProjectEdit> remove_harmony_voice(const Clip& clip, std::uint64_t voice);
std::vector<ProjectEdit> toggle_harmony_mute(const Clip& clip, std::uint64_t voice);
std::vector<ProjectEdit> toggle_harmony_solo(const Clip& clip, std::uint64_t voice);
struct HarmonyVoiceValues {
  std::uint64_t voice = 0;
  float gain = 1.0f;  // linear fader
  float pan = 0.0f;
  float formant = 0.0f;
  std::optional<std::int32_t> interval;
  std::optional<std::int32_t> degrees;
};
std::vector<ProjectEdit> set_harmony_voice(const Clip& clip, const HarmonyVoiceValues& values);
// The track's mix with gain within -60..24 dB and pan within -1..1, mute and solo kept.
std::vector<ProjectEdit> set_track_mix(const Project& project, const TrackId& track, float gain_db,
                                       float pan);

// The locked scale (kind 0: lock off, chromatic rules with a 0.55 semitone limit),
// then the diatonic voices moved to it.
std::vector<ProjectEdit> set_project_scale(const Project& project, const ClipId& clip,
                                           std::uint8_t tonic, std::uint16_t kind,
                                           std::uint16_t mask);
// A detected key (mode 0 major, 1 minor, 3 none: the alternative is used) as the scale.
std::vector<ProjectEdit> apply_detected_key(
    const Project& project, const ClipId& clip, std::uint8_t tonic, std::uint8_t mode,
    std::optional<std::pair<std::uint8_t, std::uint8_t>> alternative);
// 0 third above, 1 third below, 2 double, 3 choir: the clip's voices with the recipe's
// voices appended.
std::vector<ProjectEdit> add_harmony_recipe(const Project& project, const ClipId& clip,
                                            std::uint8_t recipe);

}  // namespace ludmark::editor
