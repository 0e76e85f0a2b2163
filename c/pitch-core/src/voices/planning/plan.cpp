// Planning a harmony voice: targets, variation, the correction edits that draw the
// voice's curve, guide spans and the onset time map.

#include <bit>
#include <cmath>

#include "base/invariant.h"
#include "base/saturate.h"
#include "base/splitmix64.h"
#include "pitch/correction/trajectory.h"
#include "voices/planning/planning.h"

namespace pitch {

namespace {

// The unexpected value converts to any expected with this error type, so functions with different
// result types can share one failure return.
std::unexpected<HarmonyRenderError> fail(HarmonyRenderError e) {
  return std::unexpected(std::move(e));
}

// Four octaves, the largest distance accepted in either direction. correction_edits also writes
// the same number into limit_cents as a float literal.
constexpr double kCentsLimit = 4800.0;

// The tag's ASCII letters, the first as the most significant byte.
std::uint64_t packed_tag(std::string_view tag) noexcept {
  // "DRAW" packs to 0x44524157. The cast to unsigned char stops a negative char from setting the
  // upper bits, and a tag longer than eight letters would lose its first ones.
  std::uint64_t t = 0;
  for (char c : tag) t = (t << 8) | static_cast<unsigned char>(c);
  return t;
}

// Gives 0 for the other modes, so correction_edits can use one formula for the base shift whatever
// the mode.
int fixed_semitones(const VoiceMode& mode) noexcept {
  const auto* fixed = std::get_if<VoiceMode::Fixed>(&mode.rule);
  return fixed != nullptr ? fixed->semitones : 0;
}

// Detune and random variation, target by target.
std::expected<void, HarmonyRenderError> vary_pitches(std::vector<VoiceTarget>& targets,
                                                     const VoiceSpec& spec,
                                                     const pcm::CancelToken& cancel) {
  const VoiceSettings& s = spec.settings;
  for (VoiceTarget& target : targets) {
    if (cancel.is_cancelled()) return fail(HarmonyRenderError::cancelled());
    // The draw depends on the voice, the seed and the note id, not on the target's position, so
    // several targets cut from one note get the same variation and keep their intervals to each
    // other.
    const double r = variation_value(spec.id, s.seed, target.note, "PITCH");
    // With r = 0.5, a jitter of 10 and a fine detune of 5, the sum is 10 cents, which moves 440 Hz
    // to about 442.55 Hz.
    const double cents = r * s.pitch_jitter_cents + s.fine_cents;
    const double hz = static_cast<double>(target.pitch.hz()) * std::exp2(cents / 1200.0);
    auto pitch = PitchHz::from_hz(static_cast<float>(hz));
    if (!pitch) return fail(HarmonyRenderError::no_target(target.note));
    target.pitch = *pitch;
  }
  return {};
}

// Signed: positive when the second pitch is higher, so a doubled frequency gives 1200 and a halved
// one -1200.
double cents_between(PitchHz from, PitchHz to) noexcept {
  return 1200.0 * std::log2(static_cast<double>(to.hz()) / static_cast<double>(from.hz()));
}

// Touching targets share one span.
std::vector<FrameSpan> guide_spans_of(const std::vector<VoiceTarget>& targets) {
  std::vector<FrameSpan> spans;
  for (const VoiceTarget& target : targets) {
    // Only an exact touch merges; a gap or an overlap opens a new span. Targets 0-100, 100-250 and
    // 300-400 give the spans 0-250 and 300-400.
    if (!spans.empty() && target.start == spans.back().second) {
      if (target.end < spans.back().first) base::fail_invariant("voice targets out of order");
      spans.back().second = target.end;
    } else {
      spans.emplace_back(target.start, target.end);
    }
  }
  return spans;
}

}  // namespace

namespace voices {

// The voice's correction: the lead's contour shaped like a plain tune, the Fixed
// interval and the detune applied on top, and one edit per note with targets.
std::expected<CorrectionEdits, HarmonyRenderError> correction_edits(
    const std::vector<VoiceTarget>& targets, const NoteSequence& lead, const VoiceSpec& spec) {
  const int semitones = fixed_semitones(spec.mode);
  CorrectionEdits edits;
  CorrectionParams params;
  // Zeroes the listed fields first, so that no default of CorrectionParams slips into the voice
  // through a field not set below.
  for (const CorrectionField& field : kCorrectionFields) params.*field.value = 0.0f;
  params.center = 1.0f;
  params.modulation = 1.0f;
  params.shift_semitones = static_cast<float>(semitones);
  params.fine_cents = spec.settings.fine_cents;
  params.vibrato_preserve = 1.0f;
  params.scale = 1.0f;
  params.limit_cents = 4800.0f;
  edits.global = params;
  // The shift in cents that the global settings already apply, 305 for 3 semitones and 5 cents.
  // Each edit below has to leave it out, or it would count twice.
  const double base = semitones * 100.0 + spec.settings.fine_cents;

  // Walks the targets once alongside the notes. This needs the targets grouped by note and in lead
  // order, as raw_targets delivers them.
  std::size_t t = 0;
  for (const Note& note : lead.notes) {
    const std::size_t first = t;
    while (t < targets.size() && targets[t].note == note.id) ++t;
    // A note without targets gets no edit, as happens in Midi mode when no guide overlaps it.
    if (first == t) continue;
    // Checks the full distance from the note's centre, base shift included. The negated comparison
    // also refuses NaN, which a plain greater-than test would let through.
    for (std::size_t i = first; i < t; ++i)
      if (!(std::fabs(cents_between(note.center, targets[i].pitch)) <= kCentsLimit))
        return fail(HarmonyRenderError::no_target(note.id));
    if (t - first == 1 && targets[first].start == note.range.start &&
        targets[first].end == note.range.end) {
      // Takes the base shift back out of the target. A 220 Hz note raised a fixed 12 semitones
      // without detune has its target at 440 Hz, so the tune is 220 Hz again; that equals the
      // centre and the note needs no edit.
      const double tune =
          static_cast<double>(targets[first].pitch.hz()) * std::exp2(-base / 1200.0);
      auto pitch = PitchHz::from_hz(static_cast<float>(tune));
      if (!pitch) return fail(HarmonyRenderError::no_target(note.id));
      if (*pitch == note.center) continue;
      NoteEdit edit;
      edit.id = note.id;
      edit.target = NoteTarget::tune(*pitch);
      edits.notes.push_back(std::move(edit));
      continue;
    }
    NoteEdit edit;
    edit.id = note.id;
    for (std::size_t i = first; i < t; ++i) {
      // In Chord mode with a detune of 5 cents and no jitter, a raw target 400 cents above the
      // centre arrives here as 405; less the base of 5, the curve is drawn at 400.
      const double c = cents_between(note.center, targets[i].pitch) - base;
      if (!(std::fabs(c) <= kCentsLimit)) return fail(HarmonyRenderError::no_target(note.id));
      const auto offset = static_cast<float>(c);
      edit.curve.push_back(DrawnPoint{targets[i].start, offset});
      // A second point on the last frame holds the offset level: a target over frames 100 to 200
      // gets points at 100 and 199. A one-frame target has only its start, since both points would
      // fall on the same frame.
      if (targets[i].end - targets[i].start >= 2)
        edit.curve.push_back(DrawnPoint{targets[i].end - 1, offset});
    }
    edits.notes.push_back(std::move(edit));
  }
  return edits;
}

}  // namespace voices

// Repeatable: the same voice, seed, note and tag give the same value, and no state is kept between
// calls. Different tags keep a note's pitch and timing draws apart.
double variation_value(std::uint64_t voice, std::uint64_t seed, NoteId note,
                       std::string_view tag) noexcept {
  const std::uint64_t t = packed_tag(tag) ^ std::rotl(voice, 13);
  auto u = [&](std::uint64_t x) {
    return base::unit_interval_from_bits(
        base::splitmix64_mix(seed ^ std::rotl(x, 23) ^ (note.value * 0x9E3779B97F4A7C15ull)));
  };
  // Adding two unit-interval draws and subtracting 1 centres the result on zero and makes small
  // deviations more frequent than large ones. The extra tag changes the hash input, so the second
  // draw does not repeat the first.
  return u(t) + u(t ^ packed_tag("DRAW")) - 1.0;
}

std::uint64_t HarmonyVoicePlan::retained_bytes() const noexcept {
  using base::saturating_add;
  using base::saturating_mul;
  // An estimate built from fixed byte counts instead of sizeof, so it does not follow changes to
  // the element types. Vectors count by capacity, markers by size, and the sums saturate instead
  // of wrapping.
  std::uint64_t bytes = 168;
  bytes = saturating_add(bytes, saturating_mul<std::uint64_t>(32, targets.capacity()));
  bytes = saturating_add(bytes, saturating_mul<std::uint64_t>(16, curve.points().capacity()));
  bytes = saturating_add(bytes, saturating_mul<std::uint64_t>(16, time_map.markers().size()));
  if (guide_spans)
    bytes = saturating_add(bytes, saturating_mul<std::uint64_t>(16, guide_spans->capacity()));
  return bytes;
}

std::expected<PitchHz, HarmonyRenderError> harmony_target_for_note(const Note& note,
                                                                   const VoiceMode& mode,
                                                                   double concert_pitch) {
  return voices::unguided_target(note, mode, concert_pitch);
}

// Every note but one at frame 0 starts up to a quarter of the gap to either
// neighbour (and at most the voice's jitter) early or late.
std::expected<resample::TimeMap, HarmonyRenderError> harmony_timing_map(
    const VoiceSpec& spec, const NoteSequence& lead, std::uint64_t frames,
    const pcm::CancelToken& cancel) {
  const std::uint64_t jitter = spec.settings.timing_jitter_frames;
  if (jitter == 0 || frames == 0) return resample::TimeMap::identity(frames);
  std::vector<resample::WarpMarker> points = {{0, 0}};
  std::uint64_t previous = 0;
  for (std::size_t i = 0; i < lead.notes.size(); ++i) {
    if (cancel.is_cancelled()) return fail(HarmonyRenderError::cancelled());
    const std::uint64_t a = lead.notes[i].range.start;
    // The marker at 0 already pins this position, and a second one would repeat the same source
    // frame.
    if (a == 0) continue;
    const std::uint64_t following =
        i + 1 < lead.notes.size() ? lead.notes[i + 1].range.start : frames;
    // A note past the given frame count has no room; the map then refuses it.
    const std::uint64_t after = following > a ? following - a : 0;
    // For starts at 1000, 3000 and 4000, the middle note may move min(2000, 1000) / 4 = 250
    // frames, or less if the jitter is smaller. Two neighbours can thus use up at most half the
    // gap between them and keep their order. The unsigned subtraction needs starts in ascending
    // order.
    const std::uint64_t limit = std::min(std::min(a - previous, after) / 4, jitter);
    const double r = variation_value(spec.id, spec.settings.seed, lead.notes[i].id, "TIMING");
    const auto shift = base::saturating_round<std::int64_t>(r * static_cast<double>(limit));
    // The sum is formed in 128 bits so that the range test sees the true value before it is
    // narrowed back to 64.
    __int128 moved = static_cast<__int128>(a) + shift;
    if (moved < 0 || moved > static_cast<__int128>(UINT64_MAX))
      return fail(HarmonyRenderError::invalid("timing offset outside the sample clock"));
    points.push_back({a, static_cast<std::uint64_t>(moved)});
    previous = a;
  }
  points.push_back({frames, frames});
  auto map = resample::TimeMap::from_points(std::move(points));
  if (!map) return fail(HarmonyRenderError::from(map.error()));
  return std::move(*map);
}

std::expected<HarmonyVoicePlan, HarmonyRenderError> plan_harmony_voices(
    const VoiceSpec& spec, const NoteSequence& notes, const SourcePitchCurve& curve,
    double concert_pitch, const pcm::CancelToken& cancel) {
  // Inputs are checked before any work is done on them. The targets then feed the edits, and the
  // edits feed the curve, while the time map depends only on the settings and the lead notes.
  if (cancel.is_cancelled()) return fail(HarmonyRenderError::cancelled());
  if (auto valid = spec.validate(); !valid) return fail(std::move(valid.error()));
  if (auto valid = notes.validate(); !valid) return fail(HarmonyRenderError::from(valid.error()));
  if (notes.rate != curve.rate() || notes.source_frames != curve.frames())
    return fail(HarmonyRenderError::invalid(
        "the lead notes and pitch contour must describe the same source"));

  auto targets = voices::raw_targets(notes, spec.mode, concert_pitch);
  if (!targets) return fail(std::move(targets.error()));
  // Varies the targets in place, and has to run before correction_edits, which draws the curve
  // from the final pitches.
  if (auto varied = vary_pitches(*targets, spec, cancel); !varied)
    return fail(std::move(varied.error()));
  auto edits = voices::correction_edits(*targets, notes, spec);
  if (!edits) return fail(std::move(edits.error()));
  std::optional<std::vector<FrameSpan>> guides;
  // Stays empty outside Midi mode, which a reader can tell apart from a Midi plan whose list has
  // no spans.
  if (std::holds_alternative<VoiceMode::Midi>(spec.mode.rule)) guides = guide_spans_of(*targets);
  auto voice_curve = build_trajectory_without_targets(curve, notes, *edits, cancel);
  if (!voice_curve) return fail(HarmonyRenderError::from(std::move(voice_curve.error())));
  auto time_map = harmony_timing_map(spec, notes, notes.source_frames, cancel);
  if (!time_map) return fail(std::move(time_map.error()));

  const VoiceSettings& s = spec.settings;
  // The values are matched to the plan's members by position, so their order must follow the
  // struct; swapped neighbours of like type would still compile. The targets are moved only here,
  // after the edits and guide spans have read them.
  return HarmonyVoicePlan{std::move(*targets),
                          std::move(*voice_curve),
                          std::move(*time_map),
                          std::move(guides),
                          s.offset_frames,
                          s.seed,
                          s.fine_cents,
                          s.pitch_jitter_cents,
                          s.timing_jitter_frames,
                          s.formant_semitones,
                          s.mix,
                          spec.id};
}

}  // namespace pitch
