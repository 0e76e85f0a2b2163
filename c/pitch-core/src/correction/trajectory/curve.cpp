/*
 * Turns a source pitch curve into a corrected one by computing a cents offset at a sorted list of
 * positions and scaling the pitch there by it. Edits are validated first, since later steps look
 * up notes by edit id without checking the result. One forward pass then pairs positions with
 * notes, caching per-note state and layering settings from global through track and note to
 * selections. Positions without pitch and bypassed notes skip the correction.
 */
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "../note_index.h"
#include "pitch/correction/trajectory.h"
#include "pitch/notes/analysis/vibrato.h"

namespace pitch {

namespace {

// Whether an edit does anything beyond plain automatic correction of its note.
bool edit_has_own_effect(const NoteEdit& edit, const NoteTarget& automatic,
                         const CorrectionParams& track) {
  if (edit.target && !(*edit.target == automatic)) return true;
  if (edit.manual_cents != 0.0f) return true;
  // Compares merged settings, so a patch that repeats the track's values has no effect of its own;
  // gain_db is not looked at here.
  if (!(track.patched(edit.parameters) == track)) return true;
  return std::any_of(edit.curve.begin(), edit.curve.end(),
                     [](const DrawnPoint& d) { return d.offset_cents != 0.0f; });
}

// [s - 1 (s > 0), s, e - 1, e (e < frames)] of a range [s, e).
void add_boundaries(std::vector<std::uint64_t>& out, SampleSpan range, std::uint64_t frames) {
  // For [100, 200) of 1000 frames this adds 99, 100, 199 and 200, so both sides of each edge get a
  // point. The range must not be empty, because of end - 1.
  if (range.start > 0) out.push_back(range.start - 1);
  out.push_back(range.start);
  out.push_back(range.end - 1);
  if (range.end < frames) out.push_back(range.end);
}

// What stays the same over one note: its target and settings before selection
// patches, its edit and its fitted vibrato.
struct NoteState {
  const Note* note = nullptr;
  const NoteEdit* edit = nullptr;
  NoteTarget target;
  CorrectionParams params;
  VibratoPhase vibrato;
};

// The correction in cents inside a note (everything but the constant base).
double note_correction(const NoteState& n, const CorrectionParams& q, std::uint64_t position,
                       double x, std::uint32_t rate) {
  const Note& note = *n.note;
  const double r_s = static_cast<double>(rate);
  // The position must not lie before the note, or the unsigned subtraction would wrap.
  const double t = static_cast<double>(position - note.range.start) / r_s;
  const double length = static_cast<double>(note.range.end - note.range.start) / r_s;
  const double u = t / length;
  const double centre = note.center.hz();
  const double dev = 1200.0 * std::log2(x / centre);
  // The drift as a straight line through zero at mid-note: 20 cents run from -10 at the start
  // towards +10 at the end.
  const double drift_line = static_cast<double>(note.expression.drift_cents) * (u - 0.5);
  const double a = n.vibrato.sin_amplitude, b = n.vibrato.cos_amplitude;
  const double own_rate = n.vibrato.rate_hz;
  const double natural = a * std::sin(2.0 * std::numbers::pi * own_rate * t) +
                         b * std::cos(2.0 * std::numbers::pi * own_rate * t);
  const double rate_hz = q.vibrato_rate_hz != 0.0f ? q.vibrato_rate_hz : own_rate;
  const double onset = static_cast<double>(q.vibrato_onset_ms) / 1000.0;
  // Fades vibrato in over 40 ms after the onset: with a 100 ms onset it is at half strength at 120
  // ms. An onset of 0 skips the fade.
  const double ramp = onset != 0.0 ? std::clamp((t - onset) / 0.04, 0.0, 1.0) : 1.0;
  // The added sine needs a rate even when neither the setting nor the note gives one, hence 5.5
  // Hz.
  const double w = rate_hz > 0.0 ? 2.0 * std::numbers::pi * rate_hz : 2.0 * std::numbers::pi * 5.5;
  const double vib =
      ramp * (q.vibrato_preserve * (a * std::sin(2.0 * std::numbers::pi * rate_hz * t) +
                                    b * std::cos(2.0 * std::numbers::pi * rate_hz * t)) +
              q.vibrato_depth_cents * std::sin(w * (t - onset)));
  // With modulation 1, drift 0, vibrato preserved at 1 and at its own rate, and no onset or added
  // depth, the parts sum back to dev; scale 1 and no tilt then make c come out as 0.
  const double shaped =
      vib + q.modulation * (dev - drift_line - natural) + (1.0 - q.drift) * drift_line;
  double c = q.tilt_cents * (u - 0.5) + q.scale * shaped - dev;
  if (n.target.kind == NoteTarget::Kind::Tune) {
    const double g = 1200.0 * std::log2(static_cast<double>(n.target.pitch->hz()) / centre);
    // Approaches the target exponentially, about 63% after retune_ms; 0 jumps there at once.
    const double retune = q.retune_ms > 0.0f ? 1.0 - std::exp(-1000.0 * t / q.retune_ms) : 1.0;
    // Humanize has no effect on notes up to 0.15 s and full effect from 0.8 s, where a value of 1
    // fades the pull out towards the note's end.
    const double w_len = std::clamp((length - 0.15) / 0.65, 0.0, 1.0);
    const double sign = g > 0.0 ? 1.0 : (g < 0.0 ? -1.0 : 0.0);
    // The first flex_cents of the distance are left alone: at full strength, a target 80 cents
    // away with flex 30 is pulled by 50.
    c += (1.0 - u * q.humanize * w_len) * retune * q.center * sign *
         std::max(std::abs(g) - q.flex_cents, 0.0);
  }
  if (q.transition_ms > 0.0f) {
    // Smoothstep from the nearer edge: 25 ms in with a 100 ms transition, k is 0.25 and c keeps
    // about 16%.
    const double k = std::clamp(std::min(t, length - t) * 1000.0 / q.transition_ms, 0.0, 1.0);
    c *= k * k * (3.0 - 2.0 * k);
  }
  return c;
}

// Each note's automatic target, by note index; an unknown or repeated note is invalid.
std::expected<std::vector<std::optional<NoteTarget>>, CorrectionError> automatic_targets(
    const NoteSequence& sequence, const detail::NoteIndex& index,
    std::span<const AutomaticTarget> targets) {
  std::vector<std::optional<NoteTarget>> automatic_of(sequence.notes.size());
  for (const AutomaticTarget& a : targets) {
    const std::optional<std::size_t> at = index.find(a.note);
    if (!at || automatic_of[*at]) {
      return std::unexpected(
          CorrectionError::invalid("duplicate or unknown automatic target note"));
    }
    automatic_of[*at] = a.target;
  }
  return automatic_of;
}

// The trajectory's positions: the contour's points, the drawn points, the selections'
// and (in automatic mode) the boundaries of notes with an effect of their own or a
// bypass; sorted, once each.
std::vector<std::uint64_t> trajectory_positions(
    const SourcePitchCurve& curve, const NoteSequence& sequence, const CorrectionEdits& edits,
    bool automatic, const std::vector<std::optional<NoteTarget>>& automatic_of,
    const std::vector<const NoteEdit*>& edit_of, const CorrectionParams& track) {
  const std::vector<Note>& notes = sequence.notes;
  std::vector<std::uint64_t> positions;
  positions.reserve(curve.points().size());
  for (const PitchPoint& p : curve.points()) positions.push_back(p.position);
  for (const NoteEdit& e : edits.notes) {
    for (const DrawnPoint& d : e.curve) positions.push_back(d.position);
  }
  const std::uint64_t frames = curve.frames();
  for (const SelectionEdit& s : edits.selections) add_boundaries(positions, s.range, frames);
  if (automatic) {
    for (std::size_t i = 0; i < notes.size(); ++i) {
      const NoteTarget auto_target = automatic_of[i].value_or(NoteTarget::keep());
      const bool own = edit_of[i] && edit_has_own_effect(*edit_of[i], auto_target, track);
      if (own || auto_target.kind == NoteTarget::Kind::Bypass) {
        add_boundaries(positions, notes[i].range, frames);
      }
    }
  }
  // Sorting comes first because unique drops only neighbouring duplicates; the later pass also
  // needs ascending positions.
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  return positions;
}

// The corrected pitch at position p from the source pitch x: the shifts, the note's
// correction and its manual and drawn offsets, within the limit; none when the
// result leaves the numeric range.
std::expected<float, CorrectionError> corrected_pitch(const NoteState* state,
                                                      const CorrectionParams& q, std::uint64_t p,
                                                      float source, std::uint32_t rate) {
  const double x = source;
  double c = 100.0 * q.shift_semitones + q.fine_cents + q.offset_cents;
  if (state) {
    c += note_correction(*state, q, p, x, rate);
    if (state->edit) c += state->edit->manual_cents + drawn_offset_at(state->edit->curve, p);
  }
  // The limit covers the sum of shift, note correction and manual offsets: 12 semitones up with a
  // limit of 600 yields 600 cents. Validation keeps it from being negative, which clamp needs.
  c = std::clamp(c, -static_cast<double>(q.limit_cents), static_cast<double>(q.limit_cents));
  float y = source;
  // An exact zero returns the source bit for bit, which lets the caller see that nothing changed.
  if (c != 0.0) {
    y = static_cast<float>(x * std::exp2(c / 1200.0));
    // Every positive float is above 2^-150, so this refuses zero from underflow along with
    // infinity and NaN.
    if (!(std::isfinite(y) && static_cast<double>(y) > 0x1p-150)) {
      return std::unexpected(CorrectionError::invalid("target pitch is outside numeric range"));
    }
  }
  return y;
}

std::expected<SourcePitchCurve, CorrectionError> build_trajectory(
    const SourcePitchCurve& curve, const NoteSequence& sequence,
    std::span<const AutomaticTarget> targets, const CorrectionEdits& edits, bool automatic,
    const pcm::CancelToken& cancel) {
  if (auto ok = edits.validate(sequence); !ok) return std::unexpected(ok.error());
  if (curve.rate() != sequence.rate || curve.frames() != sequence.source_frames) {
    return std::unexpected(
        CorrectionError::invalid("note sequence and contour have different sources"));
  }
  const std::vector<Note>& notes = sequence.notes;
  const detail::NoteIndex index(sequence);
  auto automatic_found = automatic_targets(sequence, index, targets);
  if (!automatic_found) return std::unexpected(std::move(automatic_found.error()));
  const std::vector<std::optional<NoteTarget>>& automatic_of = *automatic_found;
  // Validation has checked that every edit names a note and no note twice.
  std::vector<const NoteEdit*> edit_of(notes.size(), nullptr);
  for (const NoteEdit& e : edits.notes) edit_of[*index.find(e.id)] = &e;
  const CorrectionParams track = edits.global.patched(edits.track);
  const std::vector<VibratoPhase> vibrato = fit_vibrato_phases(notes, sequence.rate);
  const std::vector<std::uint64_t> positions =
      trajectory_positions(curve, sequence, edits, automatic, automatic_of, edit_of, track);

  std::vector<PitchPoint> out;
  out.reserve(positions.size());
  bool changed = false;
  std::size_t next_note = 0;
  std::optional<std::size_t> state_of;  // the note `state` describes
  NoteState state;
  for (const std::uint64_t p : positions) {
    if (cancel.is_cancelled()) return std::unexpected(CorrectionError::cancelled());
    while (next_note < notes.size() && notes[next_note].range.end <= p) ++next_note;
    // Positions and notes both ascend, so the note index moves forward only; a position in a gap
    // between notes is not inside.
    const bool inside = next_note < notes.size() && notes[next_note].range.start <= p;
    if (inside && state_of != next_note) {
      const NoteEdit* edit = edit_of[next_note];
      state.note = &notes[next_note];
      state.edit = edit;
      state.vibrato = vibrato[next_note];
      state.params = edit ? track.patched(edit->parameters) : track;
      if (edit && edit->target) {
        state.target = *edit->target;
      } else {
        state.target = automatic_of[next_note].value_or(NoteTarget::keep());
      }
      state_of = next_note;
    }
    CorrectionParams q = inside ? state.params : track;
    // Patches apply in list order, so where two selections overlap and set the same field the
    // later one wins.
    for (const SelectionEdit& s : edits.selections) {
      if (s.range.start <= p && p < s.range.end) q = q.patched(s.parameters);
    }
    const std::optional<float> source = curve.pitch_at(p);
    if (!source) {
      out.push_back({p, std::nullopt});
      continue;
    }
    // Bypass keeps the source pitch even against the track-wide shift and selection patches.
    if (inside && state.target.kind == NoteTarget::Kind::Bypass) {
      out.push_back({p, PitchHz::from_hz(*source)});
      continue;
    }
    auto y = corrected_pitch(inside ? &state : nullptr, q, p, *source, sequence.rate);
    if (!y) return std::unexpected(std::move(y.error()));
    changed = changed || *y != *source;
    out.push_back({p, PitchHz::from_hz(*y)});
  }
  // Returns the input with its own points, dropping the extra positions gathered above.
  if (!changed) return curve;
  auto built = SourcePitchCurve::create(std::move(out), curve.rate(), curve.frames());
  if (!built) return std::unexpected(CorrectionError::from_pitch(built.error()));
  return std::move(*built);
}

}  // namespace

std::expected<SourcePitchCurve, CorrectionError> build_trajectory_with_targets(
    const SourcePitchCurve& curve, const NoteSequence& notes,
    std::span<const AutomaticTarget> targets, const CorrectionEdits& edits,
    const pcm::CancelToken& cancel) {
  return build_trajectory(curve, notes, targets, edits, true, cancel);
}

// With no automatic targets, a note is kept unless its edit sets a target, and note edges add no
// positions; a kept note still gets its shape settings and offsets.
std::expected<SourcePitchCurve, CorrectionError> build_trajectory_without_targets(
    const SourcePitchCurve& curve, const NoteSequence& notes, const CorrectionEdits& edits,
    const pcm::CancelToken& cancel) {
  return build_trajectory(curve, notes, {}, edits, false, cancel);
}

}  // namespace pitch
