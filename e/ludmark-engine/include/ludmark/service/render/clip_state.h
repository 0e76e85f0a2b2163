#pragma once
// The render state of one clip, made once before its render workers start: its
// formant stage, the drawn curves of its edits, its correction request and, when
// the request moves pitch, its notes re-derived from the corrected contour; and
// the pitch curve a clip's revision is re-sounded along. [worker]

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "fx/formant/plan.h"
#include "ludmark/api/engine_error.h"
#include "ludmark/domain/note_json.h"
#include "ludmark/domain/project.h"
#include "ludmark/service/render/clip_render.h"
#include "ludmark/service/render/note_key.h"
#include "pcm/cancel_token.h"
#include "pcm/sample_span.h"
#include "pitch/contour/source_pitch_curve.h"
#include "pitch/correction/correction_edits.h"
#include "pitch/notes/sequence/note_sequence.h"
#include "pitch/synthesis/render.h"

namespace ludmark {

// A note edit's drawn offset curve.
struct EditCurve {
  pitch::NoteId note;
  std::vector<pitch::DrawnPoint> points;
  friend bool operator==(const EditCurve&, const EditCurve&) = default;
};

// One curve per note edit that draws one, in edit order.
std::vector<EditCurve> collect_edit_curves(const pitch::CorrectionEdits& request);

// The clip's correction request: the project's settings, the track's patch, the
// note edits and the selections.
pitch::CorrectionEdits correction_request(const ClipContext& clip);

// Anything but the neutral request.
bool has_pitch_edits(const pitch::CorrectionEdits& request);

// Gains and leveling change loudness only; any other edit can move a note's
// pitch, so its notes must be derived again from the corrected contour.
bool needs_note_rebuild(const pitch::CorrectionEdits& request);

// Per note: its gain factor 10^(value * gain_db / 20) (the note's edit, 0 dB
// without one) times its length in frames. A gain that is not finite or lies
// outside -24..=12 dB is Correction "invalid, duplicate or unordered note edit".
std::expected<std::vector<double>, EngineError> entry_weights(
    std::span<const pitch::Note> notes, std::span<const pitch::NoteEdit> edits, float value);

// Each note of positive weight as its MIDI centre at `a4` with that weight, in
// note order; a centre without MIDI pitch is Theory.
std::expected<std::vector<WeightedPitch>, EngineError> guide_points_from_weights(
    std::span<const pitch::Note> notes, std::span<const double> weights, double a4);

// The notes of `selection` re-derived from the contour corrected toward the
// automatic targets: the clip's own notes when it has them, else the analysed
// ones; their targets from the project's rules, else the key of the weighted
// guides when the weighting is active and gives any, else the key of the notes.
// Notes outside the selection stay as they are. Failures as entry_weights,
// guide_points_from_weights, estimate_note_key, clip_note_targets,
// corrected_contour and rebuild_from_contour.
std::expected<pitch::NoteSequence, EngineError> rebuild_selection_notes(
    const ClipContext& clip, const Project& project, const AnalysisResult& analysis,
    pcm::SampleSpan selection, const WeightingRequest& weighting, const pcm::CancelToken& cancel);

struct ClipRenderState {
  std::uint32_t source_rate = 0;
  std::shared_ptr<const fx::FormantPlan> formant;  // absent: no formant stage
  float formant_shift = 0.0f;                      // net semitones
  std::vector<EditCurve> curves;
  pitch::CorrectionEdits request;
  std::optional<pitch::NoteSequence> notes;  // when the request moves pitch
};

// InvalidInput "zero source rate"; a clip without pitch edits gets only its
// rate. Otherwise its curves, its net formant shift (Formant), a formant plan at
// the source rate when that shift is not 0 or the clip preserves formants
// (Formant), and, when the request moves pitch, its notes over the whole source
// re-derived: that needs the clip's analysis (InvalidInput "analyze the clip
// asset before applying pitch edits"; the read's own failure, Cancelled
// included, passes through) and fails as rebuild_selection_notes.
std::expected<ClipRenderState, EngineError> prepare_clip_render(const ClipRenderContext& clip,
                                                                const pcm::CancelToken& cancel);

// The pitch curve the clip is re-sounded along: nothing without both a revision
// and an override. Else the override's (or the revision's) notes corrected by
// its edits over a source curve: the render request's when one is given, else
// the analysed one. The clip's analysis is read when that curve is needed and
// always without a revision: InvalidInput "pitch revision has no original
// analysis" without a link, the read's failure passing through. The
// correction's cancellation is Cancelled, its other failures Correction.
std::expected<std::optional<pitch::SourcePitchCurve>, EngineError> clip_pitch_data(
    const ClipRenderContext& clip, const PitchRevision* override_data,
    const pitch::RenderRequest* request, const pcm::CancelToken& cancel);

}  // namespace ludmark
