#pragma once
// A clip's canvas view: the analysed and corrected contours thinned to about
// 1400 points in render seconds and MIDI pitch, one view per note (envelope,
// measured and target pitch, correction amount, formant, gain), harmony voice
// lanes, the reference lane, warp handles and the drawn duration. Pure
// functions of the document, the clip's analysis and its edits; the canvas only
// draws what they return. [any thread]

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "harmony/target_rules.h"
#include "ludmark/api/engine_error.h"
#include "ludmark/domain/note_json.h"
#include "ludmark/domain/project.h"
#include "ludmark/service/render/gain.h"
#include "ludmark/service/render/plan.h"
#include "pcm/cancel_token.h"
#include "pitch/contour/pitch_track.h"
#include "pitch/contour/source_pitch_curve.h"
#include "pitch/correction/correction_edits.h"
#include "pitch/correction/correction_params.h"
#include "resample/time_map.h"
#include "tonality/melody_key.h"

namespace ludmark {

// One frame of a contour: whether it is voiced, its pitch and its source frame.
struct ContourFrame {
  bool voiced = false;
  float pitch_hz = 0.0f;
  std::uint64_t source_frame = 0;
};

struct ContourView {
  std::uint32_t rate = 0;  // of the source frames
  std::vector<ContourFrame> frames;

  // One frame per pitch-track frame, voiced where the track has a pitch.
  static ContourView of(const pitch::PitchTrack& track);
};

// Whether source frame `frame` lies in a voiced stretch: the last contour frame
// at or before it is voiced.
bool contour_has_pitch_at(const ContourView& contour, std::uint64_t frame);

struct CurvePoint {
  std::uint32_t voiced = 0;  // 1 or 0
  float midi = 0.0f;
  double time = 0.0;      // render seconds
  float presence = 0.0f;  // 1 for a pitched point, 0 for a gap or unvoiced point
};

// The contour thinned to every d-th frame (d = frames / 1400, at least 1) plus the
// last, with break points at gaps and cuts; frames in `removed` are unvoiced.
std::vector<CurvePoint> display_curve(std::span<const ContourFrame> frames,
                                      std::span<const FrameRange> removed, const VoiceSpanMap& map,
                                      double a4);

// One entry of a clip's level list: mean absolute level and absolute peak.
struct LevelEntry {
  float level = 0.0f;
  float peak = 0.0f;
};

// Levels over `frames` source frames, one entry per equal share.
struct LevelFrames {
  std::uint64_t frames = 0;
  std::vector<LevelEntry> entries;
};

struct NoteEnvelope {
  float overall = 0.0f;       // 0.1..=1
  std::vector<float> shape;   // 24 measured values, or the 4 default ones
};

// The note's level against `reference`; the default envelope, from `note_level`,
// without levels or when the note lies past them.
NoteEnvelope note_envelope(std::uint64_t start, std::uint64_t end, float note_level,
                           const LevelFrames& levels, float reference);

struct WarpHandle {
  std::uint32_t number = 0;  // from 1 at the second marker
  double source_seconds = 0.0;
  double render_seconds = 0.0;
};

// Every marker but the first and the last, for maps of more than two markers.
std::vector<WarpHandle> warp_handles(std::span<const resample::WarpMarker> markers,
                                     std::uint32_t clip_rate, double clip_start_seconds);

// The upper median of the points' cent offsets; 0 without points.
float median_offset(std::span<const pitch::DrawnPoint> points);

// The upper median MIDI pitch of the contour's voiced frames in [start, end),
// using only frames strictly after start + 1 and before end - 2 when there are at
// least 3 such; nothing without voiced frames.
std::optional<float> measured_pitch(std::span<const ContourFrame> frames, std::uint64_t start,
                                    std::uint64_t end, double a4);

// The drawn length of a clip: the extent's end in seconds, at least 0.25 s.
double clip_view_duration(std::uint64_t extent_end, std::uint32_t project_rate);

// Levels per pitch frame of a track: each frame's RMS level as a linear mean and
// peak, over the track's source frames.
LevelFrames level_frames_of(const pitch::PitchTrack& track);

// The target plan of a clip's notes, one choice per note: the project's explicit
// rules, else the major or minor scale of `key`, with the clip's regions; empty
// without rules and regions. A note frequency without MIDI pitch is Theory, the
// resolution's failures Theory with its text.
std::expected<std::vector<harmony::TargetChoice>, EngineError> clip_note_targets(
    std::span<const pitch::Note> notes, const std::optional<tonality::melody::KeyCandidate>& key,
    const std::optional<harmony::TargetRules>& rules,
    std::span<const harmony::TargetRegion> regions, double a4);

// The clip's contour after correction toward the plan's targets with the clip's
// edits, frame by frame beside the analysed one. A target frequency that is no
// positive finite float is InvalidInput "target frequency is unrepresentable";
// the correction as Correction, a cancellation as Cancelled.
std::expected<ContourView, EngineError> corrected_contour(
    const ClipContext& context, const pitch::NoteSequence& notes, const pitch::PitchTrack& track,
    std::span<const harmony::TargetChoice> plan, double a4, const pcm::CancelToken& cancel);

// The clip's contour corrected with `correction`'s edits toward the targets of
// `notes`: the project's rules, else the key of the notes, with the clip's
// regions. Failures as estimate_note_key, clip_note_targets and corrected_contour.
std::expected<ContourView, EngineError> corrected_lead_contour(
    const Project& project, const Clip& clip, const AnalysisResult& analysis,
    const pitch::NoteSequence& notes, const ClipContext& correction,
    const pcm::CancelToken& cancel);

// The corrected contour of the clip's lead as its time map renders it: the
// corrected_lead_contour of its notes (its own when it has them, else the
// analysed ones), in which a frame whose stretch of
// source frames (up to the next frame, the last up to the track's end) the map
// renders nowhere, in a cut or past the map's end, is unvoiced. Failures as
// estimate_note_key, clip_note_targets and corrected_contour.
std::expected<ContourView, EngineError> render_stretched_selection(
    const Project& project, const Clip& clip, const AnalysisResult& analysis,
    const ClipContext& correction, const pcm::CancelToken& cancel);

// The corrected contour of a clip's lead when its correction is not the default
// one (none for an uncorrected request or a voice), and the frames its notes are
// cut at: the bounds of the patched selections, once the correction changed the
// contour at all. With `through_map` the contour is the one its time map renders
// (render_stretched_selection), as a listener hears it; without, the one the
// lead's audio is resynthesised along. The clip's resolution as Project; the rest
// as corrected_lead_contour.
struct LeadCorrection {
  std::optional<ContourView> contour;
  std::vector<std::uint64_t> splits;
};
std::expected<LeadCorrection, EngineError> lead_correction(const Project& project,
                                                           const Track& track, const Clip& clip,
                                                           const AnalysisResult& analysis,
                                                           const pitch::NoteSequence& notes,
                                                           const RenderRequest& request,
                                                           const pcm::CancelToken& cancel,
                                                           bool through_map);

// `track` with the pitches of `contour` (frame by frame, the same frames).
pitch::PitchTrack track_with_contour(const pitch::PitchTrack& track, const ContourView& contour);

// The notes rebuilt over their own ranges from `contour`: ids and ranges kept,
// centre, confidence, curve and expression derived again; a note the contour
// leaves without voiced frames keeps its centre. Failures as Notes.
std::expected<pitch::NoteSequence, EngineError> rebuild_from_contour(
    const pitch::NoteSequence& notes, const pitch::PitchTrack& contour);

// What a note's edit or the plan makes of it.
enum class NoteTargetKind : std::uint8_t { Keep = 0, Bypass = 1, Fixed = 2, Deferred = 3 };

struct NoteView {
  NoteEnvelope envelope;
  pitch::NoteId id;
  std::uint64_t source_start = 0;
  std::uint64_t source_end = 0;
  double start = 0.0;  // render seconds
  double end = 0.0;
  float center = 0.0f;    // MIDI of the note's frequency
  float measured = 0.0f;  // upper median MIDI of its voiced frames
  float target = 0.0f;
  float manual_cents = 0.0f;
  float correction_cents = 0.0f;
  float envelope_level = 0.0f;
  float vibrato_depth_cents = 0.0f;  // 0 without vibrato
  float vibrato_rate_hz = 0.0f;
  float vibrato_preserve = 1.0f;  // of the effective correction
  float drift = 0.0f;
  float formant_shift = 0.0f;   // semitones, -12..=12
  float formant_offset = 0.0f;  // the note's own
  float gain_db = 0.0f;
  float level_offset_db = 0.0f;  // leveling toward the median envelope level
  float fine_cents = 0.0f;
  bool vibrato_overridden = false;  // the edit patches vibrato_preserve
  bool drift_overridden = false;    // the edit patches drift
  bool edited = false;
};

struct NoteViewInputs {
  std::span<const pitch::Note> notes;
  const Clip* clip = nullptr;  // its per-note formants
  std::span<const pitch::NoteEdit> edits;
  const LevelFrames* levels = nullptr;
  std::span<const ContourFrame> contour;  // the corrected one
  pitch::CorrectionParams params;         // the clip's effective correction
  std::span<const harmony::TargetChoice> plan;
  float formant_shift = 0.0f;  // the project's net shift
  VoiceSpanMap map;
  double a4 = 440.0;
};

// What every note of one clip shares.
struct NoteViewConstants {
  const NoteViewInputs* inputs = nullptr;
  std::vector<NoteEnvelope> envelopes;  // one per note
  float median_level = 0.0f;
  float level_limit = 0.0f;
  float level_strength = 0.0f;  // 0: no leveling
};
NoteViewConstants note_view_constants(const NoteViewInputs& inputs);

// Nothing for a note whose render span lasts 2 ms or less or whose frequency has
// no MIDI pitch.
std::optional<NoteView> note_view(const NoteViewConstants& constants, std::size_t index,
                                  const pitch::Note& note);
// Every note's view that exists, in note order.
std::vector<NoteView> note_views(const NoteViewInputs& inputs);

struct VoiceLane {
  std::string label;  // "Voice {n}"
  std::vector<VoiceNoteSpan> spans;
  std::uint64_t voice = 0;
  bool audible = false;  // unmuted, and soloed when any voice of the clip is
};

// Each voice planned over the lead notes and contour (failures as Harmony) and
// its planned notes placed on the render timeline.
std::expected<std::vector<VoiceLane>, EngineError> voice_lanes(
    const Clip& clip, const pitch::NoteSequence& notes, const pitch::SourcePitchCurve& contour,
    const VoiceSpanMap& map, double a4, const pcm::CancelToken& cancel);

struct ClipView {
  std::vector<NoteView> notes;
  std::vector<CurvePoint> original;
  std::vector<CurvePoint> corrected;
  std::vector<VoiceLane> voices;
  std::vector<VoiceNoteWindow> reference;  // one per match of the saved alignment
  std::vector<WarpHandle> warp_handles;
  std::vector<harmony::TargetChoice> note_targets;
  tonality::melody::KeyEstimate key;  // of the clip's notes, with the alternatives
  double duration = 0.25;             // seconds
  std::uint32_t project_rate = 0;
  std::uint32_t asset_rate = 0;
};

// The whole view of `clip` on track `track`. InvalidInput "clip references
// missing audio asset"; the key, targets and pitch conversions as Theory or
// Tonality; the clip's resolution and extent as Project; voices as Harmony;
// Cancelled.
std::expected<ClipView, EngineError> build_clip_view(const Project& project, const TrackId& track,
                                                     const Clip& clip,
                                                     const AnalysisResult& analysis,
                                                     const pcm::CancelToken& cancel);

}  // namespace ludmark
