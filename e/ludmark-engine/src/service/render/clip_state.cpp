/*
 * Turns a clip's stored pitch edits into the state a render works from: the edit request, the
 * drawn curves, a formant plan and, where pitch changes, notes measured again. prepare_clip_render
 * drives this and calls rebuild_selection_notes only when needs_note_rebuild finds a change beyond
 * loudness. That rebuild picks a key, chooses targets, corrects the contour and derives the
 * touched notes from the result. clip_pitch_data is a separate path that builds a trajectory from
 * a pitch revision's own notes and edits, without targets. Errors from the pitch and formant code
 * are wrapped in EngineError on the way out.
 */
#include "ludmark/service/render/clip_state.h"

#include <algorithm>
#include <cmath>

#include "harmony/midi_pitch.h"
#include "ludmark/service/render/contour.h"
#include "pitch/correction/trajectory.h"

namespace ludmark {
namespace {

template <class T>
std::unexpected<EngineError> fail(T error) {
  return std::unexpected(EngineError(std::move(error)));
}

// Cancellation keeps its own error instead of being wrapped, so a caller can tell a stopped job
// from a failed one.
std::unexpected<EngineError> correction_failed(pitch::CorrectionError error) {
  if (error.kind == pitch::CorrectionError::Kind::Cancelled)
    return std::unexpected(EngineError::cancelled());
  return fail(std::move(error));
}

// The request with everything that only changes loudness put back to neutral.
pitch::CorrectionEdits pitch_part(pitch::CorrectionEdits request) {
  // Leveling returns to the default-constructed value, not to a literal, because has_pitch_edits
  // later compares the whole request with a default one.
  request.global.leveling = pitch::CorrectionParams{}.leveling;
  request.track.leveling.reset();
  for (pitch::NoteEdit& edit : request.notes) {
    edit.gain_db = 0.0f;
    edit.parameters.leveling.reset();
  }
  for (pitch::SelectionEdit& selection : request.selections) selection.parameters.leveling.reset();
  // After the reset an edit may hold nothing but its id, and a leftover entry would still make the
  // request differ from an empty one. A note whose sole edit is gain_db = -6 is erased here, so
  // needs_note_rebuild answers false for it.
  std::erase_if(request.notes, [](const pitch::NoteEdit& e) { return e == pitch::NoteEdit{e.id}; });
  std::erase_if(request.selections, [](const pitch::SelectionEdit& s) {
    // Just the patch is compared, so a selection with an empty patch goes whatever else it holds.
    return s.parameters == pitch::ParameterPatch{};
  });
  return request;
}

}  // namespace

std::vector<EditCurve> collect_edit_curves(const pitch::CorrectionEdits& request) {
  std::vector<EditCurve> curves;
  for (const pitch::NoteEdit& edit : request.notes)
    if (!edit.curve.empty()) curves.push_back({edit.id, edit.curve});
  return curves;
}

pitch::CorrectionEdits correction_request(const ClipContext& clip) {
  return {clip.correction, clip.track_correction, clip.note_edits, clip.selections};
}

// Any difference from a default request counts, gain and leveling included. needs_note_rebuild is
// the narrower test that ignores loudness.
bool has_pitch_edits(const pitch::CorrectionEdits& request) {
  return !(request == pitch::CorrectionEdits{});
}

bool needs_note_rebuild(const pitch::CorrectionEdits& request) {
  return has_pitch_edits(pitch_part(request));
}

// Gives one weight per note, in note order: the length in frames times the edit's gain as an
// amplitude factor, with value scaling the gain in dB. A 1000-frame note at +6 dB weighs about
// 1995 when value is 1 and 1000 when value is 0.
std::expected<std::vector<double>, EngineError> entry_weights(
    std::span<const pitch::Note> notes, std::span<const pitch::NoteEdit> edits, float value) {
  std::vector<double> weights;
  weights.reserve(notes.size());
  for (const pitch::Note& note : notes) {
    auto edit = std::ranges::find(edits, note.id, &pitch::NoteEdit::id);
    const float gain_db = edit == edits.end() ? 0.0f : edit->gain_db;
    // The range test is written negated so that a NaN gain, for which both comparisons are false,
    // is rejected too.
    if (!(gain_db >= -24.0f && gain_db <= 12.0f))
      return fail(pitch::CorrectionError::invalid("invalid, duplicate or unordered note edit"));
    const double factor = std::pow(10.0, static_cast<double>(value) * gain_db / 20.0);
    weights.push_back(factor * static_cast<double>(note.range.end - note.range.start));
  }
  return weights;
}

std::expected<std::vector<WeightedPitch>, EngineError> guide_points_from_weights(
    std::span<const pitch::Note> notes, std::span<const double> weights, double a4) {
  std::vector<WeightedPitch> guides;
  // Notes and weights are paired by index, so both lists must share one order. Weights that are
  // zero, negative or NaN are skipped, which can leave the result empty.
  for (std::size_t i = 0; i < notes.size() && i < weights.size(); ++i) {
    if (!(weights[i] > 0.0)) continue;
    auto midi = harmony::hz_to_midi(a4, notes[i].center.hz());
    if (!midi) return fail(std::move(midi.error()));
    guides.push_back({*midi, weights[i]});
  }
  return guides;
}

std::expected<pitch::NoteSequence, EngineError> rebuild_selection_notes(
    const ClipContext& clip, const Project& project, const AnalysisResult& analysis,
    pcm::SampleSpan selection, const WeightingRequest& weighting, const pcm::CancelToken& cancel) {
  // Notes stored on the clip take precedence over the analysed ones.
  const pitch::NoteSequence& entries =
      clip.clip != nullptr && clip.clip->notes ? *clip.clip->notes : analysis.notes;
  const double a4 = project.tuning.concert_pitch_hz;
  std::vector<WeightedPitch> guides;
  if (weighting.active) {
    auto weights = entry_weights(entries.notes, clip.note_edits, weighting.value);
    if (!weights) return std::unexpected(std::move(weights.error()));
    auto points = guide_points_from_weights(entries.notes, *weights, a4);
    if (!points) return std::unexpected(std::move(points.error()));
    guides = std::move(*points);
  }
  if (cancel.is_cancelled()) return std::unexpected(EngineError::cancelled());
  // The guides are empty when weighting is off or when no note had a positive weight. Both cases
  // use the unweighted estimate.
  auto key = guides.empty() ? estimate_note_key(std::span<const pitch::Note>(entries.notes), a4)
                            : estimate_weighted_key(guides);
  if (!key) return std::unexpected(std::move(key.error()));
  const std::vector<harmony::TargetRegion> none;
  const auto& regions = clip.clip != nullptr ? clip.clip->target_regions : none;
  auto plan = clip_note_targets(entries.notes, key->key, project.tuning.rules, regions, a4);
  if (!plan) return std::unexpected(std::move(plan.error()));
  auto contour = corrected_contour(clip, entries, analysis.pitch, *plan, a4, cancel);
  if (!contour) return std::unexpected(std::move(contour.error()));

  // Only the notes the selection touches are derived again.
  pitch::NoteSequence touched = entries;
  // Both ranges are half-open: a note covering 100 to 200 is not touched by a selection that
  // starts at 200.
  std::erase_if(touched.notes, [&](const pitch::Note& n) {
    return !(n.range.start < selection.end && selection.start < n.range.end);
  });
  auto rebuilt = rebuild_from_contour(touched, track_with_contour(analysis.pitch, *contour));
  if (!rebuilt) return std::unexpected(std::move(rebuilt.error()));
  pitch::NoteSequence out = entries;
  // One forward pass is enough because the rebuilt notes are a subset of entries in the same
  // order. Reordering either list would leave notes unreplaced.
  auto next = rebuilt->notes.begin();
  for (pitch::Note& n : out.notes)
    if (next != rebuilt->notes.end() && next->id == n.id) n = std::move(*next++);
  return out;
}

std::expected<ClipRenderState, EngineError> prepare_clip_render(const ClipRenderContext& clip,
                                                                const pcm::CancelToken& cancel) {
  if (clip.source_rate == 0) return std::unexpected(EngineError::invalid_input("zero source rate"));
  ClipRenderState state;
  state.source_rate = clip.source_rate;
  const ClipRenderSettings& settings = clip.settings;
  // A missing project or clip, or a request without edits, is a success: the state then carries
  // just the source rate.
  if (settings.project == nullptr || settings.clip == nullptr) return state;
  pitch::CorrectionEdits request = correction_request(*settings.clip);
  if (!has_pitch_edits(request)) return state;

  state.curves = collect_edit_curves(request);
  const fx::FormantSettings& formant = settings.project->formant;
  auto shift = formant.net_shift();
  if (!shift) return fail(shift.error());
  state.formant_shift = *shift;
  // Preservation needs the plan even when the net shift is zero.
  if (*shift != 0.0f || formant.preserve > 0.0f) {
    auto plan = fx::FormantPlan::create(clip.source_rate);
    if (!plan) return fail(plan.error());
    state.formant = std::make_shared<const fx::FormantPlan>(std::move(*plan));
  }
  // A request that changes loudness alone never loads the analysis and leaves state.notes
  // untouched.
  if (needs_note_rebuild(request)) {
    if (!clip.analysis)
      return std::unexpected(
          EngineError::invalid_input("analyze the clip asset before applying pitch edits"));
    auto analysis = clip.analysis(cancel);
    if (!analysis) return std::unexpected(std::move(analysis.error()));
    auto notes =
        rebuild_selection_notes(*settings.clip, *settings.project, **analysis,
                                {0, (*analysis)->pitch.source_frames}, settings.weighting, cancel);
    if (!notes) return std::unexpected(std::move(notes.error()));
    state.notes = std::move(*notes);
  }
  // The full request is stored, loudness included. It is moved last because the steps above still
  // read it.
  state.request = std::move(request);
  return state;
}

// The override wins over the clip's own revision. With neither present the result is an empty
// optional, not an error.
std::expected<std::optional<pitch::SourcePitchCurve>, EngineError> clip_pitch_data(
    const ClipRenderContext& clip, const PitchRevision* override_data,
    const pitch::RenderRequest* request, const pcm::CancelToken& cancel) {
  const bool own = clip.revision_data != nullptr;
  if (!own && override_data == nullptr) return std::optional<pitch::SourcePitchCurve>{};
  const PitchRevision& data = override_data != nullptr ? *override_data : *clip.revision_data;
  std::shared_ptr<const AnalysisResult> analysis;
  // The analysis is skipped only when the clip has its own revision and the request already
  // supplies a source curve.
  if (!own || request == nullptr) {
    if (!clip.analysis)
      return std::unexpected(EngineError::invalid_input("pitch revision has no original analysis"));
    auto read = clip.analysis(cancel);
    if (!read) return std::unexpected(std::move(read.error()));
    analysis = std::move(*read);
  }
  std::optional<pitch::SourcePitchCurve> analysed;
  if (request == nullptr) {
    auto curve = pitch::SourcePitchCurve::from_track(analysis->pitch);
    if (!curve) return fail(std::move(curve.error()));
    analysed = std::move(*curve);
  }
  // analysed is filled exactly when request is null, so the dereference finds a value. The
  // reference points into one of the two and copies nothing.
  const pitch::SourcePitchCurve& source = request != nullptr ? request->source_curve : *analysed;
  auto corrected = pitch::build_trajectory_without_targets(source, data.notes, data.edits, cancel);
  if (!corrected) return correction_failed(std::move(corrected.error()));
  return std::optional<pitch::SourcePitchCurve>(std::move(*corrected));
}

}  // namespace ludmark
