/*
 * Builds the data that displays one clip: original and corrected pitch curves, values per note,
 * harmony lanes, reference windows and warp handles. build_clip_view runs the steps in a fixed
 * order: estimate the key, choose targets, correct the contour, then derive the note values and
 * lanes from that corrected contour. Target choices and envelopes are matched to notes by index,
 * while edits and formant offsets are matched by note id. The target, contour and rebuild
 * functions also serve the render preparation, so display and render share the same steps.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "harmony/melody_targets.h"
#include "harmony/midi_pitch.h"
#include "ludmark/infra/project/clip_rules.h"
#include "ludmark/service/render/contour.h"
#include "ludmark/service/render/note_key.h"
#include "pitch/correction/trajectory.h"
#include "pitch/notes/sequence/note_builder.h"
#include "pitch/voices/voice_plan.h"

namespace ludmark {
namespace {

template <class T>
std::unexpected<EngineError> fail(T error) {
  return std::unexpected(EngineError(std::move(error)));
}

// The result points into the caller's span and is valid no longer than the storage behind it. With
// duplicate ids the first edit wins.
const pitch::NoteEdit* edit_of(std::span<const pitch::NoteEdit> edits, pitch::NoteId id) {
  auto it = std::ranges::find(edits, id, &pitch::NoteEdit::id);
  return it == edits.end() ? nullptr : &*it;
}

float formant_offset_of(const Clip* clip, pitch::NoteId id) {
  if (clip == nullptr) return 0.0f;
  auto it = std::ranges::find(clip->note_formants, id, &NoteFormant::note);
  return it == clip->note_formants.end() ? 0.0f : it->settings.shift_semitones;
}

// Equal temperament with note 69 at a4: for a4 = 440, note 81 gives 440 * 2^(12/12) = 880 Hz.
double midi_to_hz(double a4, double midi) {
  return a4 * std::exp2((midi - 69.0) / 12.0);
}

NoteTargetKind kind_of(const pitch::NoteTarget& target) {
  switch (target.kind) {
    case pitch::NoteTarget::Kind::Keep:
      return NoteTargetKind::Keep;
    case pitch::NoteTarget::Kind::Bypass:
      return NoteTargetKind::Bypass;
    case pitch::NoteTarget::Kind::Tune:
      return NoteTargetKind::Fixed;
  }
  return NoteTargetKind::Keep;
}

}  // namespace

// Frames must be sorted by source_frame. Each frame holds until the next one: with frames at 0,
// 256 and 512, position 300 takes the voicing of 256. A position before the first frame has no
// pitch, and the last frame holds for everything after it.
bool contour_has_pitch_at(const ContourView& contour, std::uint64_t frame) {
  auto after = std::ranges::upper_bound(contour.frames, frame, {}, &ContourFrame::source_frame);
  return after != contour.frames.begin() && std::prev(after)->voiced;
}

LevelFrames level_frames_of(const pitch::PitchTrack& track) {
  LevelFrames levels;
  levels.frames = track.source_frames;
  levels.entries.reserve(track.frames.size());
  for (const pitch::PitchFrame& f : track.frames) {
    // Converts dBFS to linear amplitude, so -20 becomes 0.1. The track has one level per frame,
    // which therefore fills both values of the entry.
    const float linear = std::pow(10.0f, f.level_dbfs / 20.0f);
    levels.entries.push_back({linear, linear});
  }
  return levels;
}

// Picks a target choice for each note. Project rules come first, then a scale made from the
// estimated key, and the default rules apply only when regions exist without either of these.
std::expected<std::vector<harmony::TargetChoice>, EngineError> clip_note_targets(
    std::span<const pitch::Note> notes, const std::optional<tonality::melody::KeyCandidate>& key,
    const std::optional<harmony::TargetRules>& rules,
    std::span<const harmony::TargetRegion> regions, double a4) {
  std::vector<harmony::MelodyNote> entries;
  entries.reserve(notes.size());
  for (const pitch::Note& n : notes) {
    auto midi = harmony::hz_to_midi(a4, n.center.hz());
    if (!midi) return fail(std::move(midi.error()));
    // Drift is divided by 100 to turn cents into semitones, the unit of the midi value beside it.
    entries.push_back({n.range.start, n.range.end, *midi, n.expression.drift_cents / 100.0});
  }
  std::optional<harmony::TargetRules> global = rules;
  if (!global && key) {
    const harmony::ScaleKind kind = key->mode == tonality::melody::KeyMode::Major
                                        ? harmony::ScaleKind::Major
                                        : harmony::ScaleKind::NaturalMinor;
    // A key without a mode gives no scale, so the minor fallback chosen above is not used for it.
    if (key->mode != tonality::KeyMode::None)
      global = harmony::TargetRules::for_scale(harmony::Scale{key->tonic, kind});
  }
  // With nothing to steer the notes the list is empty rather than one choice per note. Callers
  // must therefore check an index against its size before reading it.
  if (!global && regions.empty()) return std::vector<harmony::TargetChoice>{};
  auto plan = harmony::resolve_note_targets(
      entries, global.value_or(harmony::TargetRules::defaults()), regions);
  if (!plan) return fail(std::move(plan.error()));
  return std::move(*plan);
}

std::expected<ContourView, EngineError> corrected_contour(
    const ClipContext& context, const pitch::NoteSequence& notes, const pitch::PitchTrack& track,
    std::span<const harmony::TargetChoice> plan, double a4, const pcm::CancelToken& cancel) {
  if (cancel.is_cancelled()) return std::unexpected(EngineError::cancelled());
  auto curve = pitch::SourcePitchCurve::from_track(track);
  if (!curve) return fail(std::move(curve.error()));
  std::vector<pitch::AutomaticTarget> targets;
  // The size check on plan lets an empty plan through, which yields no automatic targets. Choices
  // other than Bypass and Note add no target for their note.
  for (std::size_t i = 0; i < notes.notes.size() && i < plan.size(); ++i) {
    const harmony::TargetChoice& choice = plan[i];
    if (choice.kind == harmony::TargetChoice::Kind::Bypass) {
      targets.push_back({notes.notes[i].id, pitch::NoteTarget::bypass()});
    } else if (choice.kind == harmony::TargetChoice::Kind::Note) {
      // The frequency is narrowed to float before the check, so a value that PitchHz refuses ends
      // the call with an error instead of dropping the target.
      const auto hz = pitch::PitchHz::from_hz(static_cast<float>(midi_to_hz(a4, choice.note)));
      if (!hz)
        return std::unexpected(EngineError::invalid_input("target frequency is unrepresentable"));
      targets.push_back({notes.notes[i].id, pitch::NoteTarget::tune(*hz)});
    }
  }
  const pitch::CorrectionEdits edits{context.correction, context.track_correction,
                                     context.note_edits, context.selections};
  auto corrected = pitch::build_trajectory_with_targets(*curve, notes, targets, edits, cancel);
  if (!corrected) {
    if (corrected.error().kind == pitch::CorrectionError::Kind::Cancelled)
      return std::unexpected(EngineError::cancelled());
    return fail(std::move(corrected.error()));
  }
  // Starting from the track's own frames keeps their count and positions, and just voicing and
  // pitch are replaced. track_with_contour relies on this when it pairs frames by index.
  ContourView view = ContourView::of(track);
  for (ContourFrame& f : view.frames) {
    const auto hz = corrected->pitch_at(f.source_frame);
    f.voiced = hz.has_value();
    f.pitch_hz = hz.value_or(0.0f);
  }
  return view;
}

// Copies the track and swaps in the contour's pitch, leaving levels and positions alone. The
// contour must come from the same track, since frames are paired by index. Frames past the end of
// a shorter contour keep their old pitch.
pitch::PitchTrack track_with_contour(const pitch::PitchTrack& track, const ContourView& contour) {
  pitch::PitchTrack out = track;
  for (std::size_t i = 0; i < out.frames.size() && i < contour.frames.size(); ++i) {
    const ContourFrame& f = contour.frames[i];
    out.frames[i].pitch = f.voiced ? pitch::PitchHz::from_hz(f.pitch_hz) : std::nullopt;
  }
  return out;
}

// Measures each note again on the given contour while id and range stay fixed, so order and count
// match the input. One note that fails ends the whole rebuild.
std::expected<pitch::NoteSequence, EngineError> rebuild_from_contour(
    const pitch::NoteSequence& notes, const pitch::PitchTrack& contour) {
  pitch::NoteSequence rebuilt = notes;
  for (pitch::Note& n : rebuilt.notes) {
    // Looks for at least one pitched frame inside the half-open range. Without one there is
    // nothing to measure, so the note's old center is handed to build_note.
    const bool voiced = std::ranges::any_of(contour.frames, [&](const pitch::PitchFrame& f) {
      return f.pitch && f.source_position >= n.range.start && f.source_position < n.range.end;
    });
    auto note = pitch::build_note(contour, n.id, n.range.start, n.range.end,
                                  voiced ? std::nullopt : std::optional(n.center));
    if (!note) return fail(std::move(note.error()));
    n = std::move(*note);
  }
  return rebuilt;
}

NoteViewConstants note_view_constants(const NoteViewInputs& inputs) {
  NoteViewConstants c;
  // Stored as a pointer, so the inputs must outlive the constants and every note_view call made
  // with them.
  c.inputs = &inputs;
  float reference = 1.0f;
  if (inputs.levels != nullptr && !inputs.levels->entries.empty()) {
    // The loudest level becomes the reference, with a floor of 0.05 so that a nearly silent track
    // is not scaled up to full height. NaN levels are ignored. Without levels the reference stays
    // 1.
    reference = 0.05f;
    for (const LevelEntry& e : inputs.levels->entries)
      if (!std::isnan(e.level)) reference = std::max(reference, std::fabs(e.level));
  }
  // An empty set of levels makes note_envelope fall back on the note's confidence.
  static const LevelFrames kNoLevels;
  const LevelFrames& levels = inputs.levels != nullptr ? *inputs.levels : kNoLevels;
  c.envelopes.reserve(inputs.notes.size());
  for (const pitch::Note& n : inputs.notes)
    c.envelopes.push_back(
        note_envelope(n.range.start, n.range.end, n.confidence, levels, reference));

  const float s =
      std::isnan(inputs.params.leveling) ? 0.0f : std::clamp(inputs.params.leveling, 0.0f, 1.0f);
  // Below 0.01 leveling counts as off and level_strength is not set here, which note_view tests.
  // At s = 0.5 the limit is 4.25 dB and the strength 0.425; at s = 0.05 the limit would be 0.425
  // and is raised to 0.5.
  if (s >= 0.01f && !c.envelopes.empty()) {
    std::vector<float> overall;
    overall.reserve(c.envelopes.size());
    for (const NoteEnvelope& e : c.envelopes) overall.push_back(e.overall);
    std::ranges::sort(overall);
    // For an even count this takes the upper of the two middle values: with four notes, index 2.
    // The clamp keeps very quiet or very loud material from setting an extreme goal.
    c.median_level = std::clamp(overall[overall.size() / 2], 0.25f, 0.85f);
    c.level_limit = std::clamp(s * 8.5f, 0.5f, 8.5f);
    c.level_strength = s * 0.85f;
  }
  return c;
}

// Returns nothing when the center has no midi value or the note has no usable span on the
// timeline. index must be the note's position in inputs.notes, because envelopes and plan are
// looked up with it.
std::optional<NoteView> note_view(const NoteViewConstants& constants, std::size_t index,
                                  const pitch::Note& note) {
  const NoteViewInputs& in = *constants.inputs;
  const auto center = pitch_to_midi(in.a4, note.center.hz());
  if (!center) return std::nullopt;
  const auto span = voice_span_seconds(in.map, note.range.start, note.range.end);
  // Notes of 2 ms or less are dropped. The negated comparison also drops a span with NaN ends.
  if (!span || !(span->second > span->first + 0.002)) return std::nullopt;

  NoteView v;
  v.envelope = index < constants.envelopes.size() ? constants.envelopes[index] : NoteEnvelope{};
  v.id = note.id;
  v.source_start = note.range.start;
  v.source_end = note.range.end;
  v.start = span->first;
  v.end = span->second;
  v.center = static_cast<float>(*center);
  v.measured =
      measured_pitch(in.contour, note.range.start, note.range.end, in.a4).value_or(v.center);

  const pitch::NoteEdit* edit = edit_of(in.edits, note.id);
  const pitch::CorrectionParams params = edit ? in.params.patched(edit->parameters) : in.params;
  // Deferred marks a note without an explicit target. It is resolved from the plan further down,
  // so an explicit Keep is not overruled by an automatic choice.
  NoteTargetKind kind = edit && edit->target ? kind_of(*edit->target) : NoteTargetKind::Deferred;
  std::optional<double> fixed_hz;
  if (kind == NoteTargetKind::Fixed) {
    fixed_hz =
        edit->target->pitch ? std::optional<double>(edit->target->pitch->hz()) : std::nullopt;
    const auto midi = fixed_hz ? pitch_to_midi(in.a4, static_cast<float>(*fixed_hz)) : std::nullopt;
    // manual_cents is turned into semitones: a target of 60 with 25 cents gives 60.25. If the
    // pitch has no midi value the note's center stands in.
    v.target = static_cast<float>(midi.value_or(*center)) + edit->manual_cents / 100.0f;
  } else if (edit && !edit->curve.empty()) {
    // build_clip_view passes the corrected contour, which was computed with the same edits, so the
    // curve's median is taken back out: 60.5 measured with a median of 50 cents gives 60.0.
    v.target = v.measured - median_offset(edit->curve) / 100.0f;
  } else {
    v.target = v.measured;
  }
  // The plan sets kind and fixed_hz, which feed the correction amount below. v.target keeps the
  // value it got above.
  if (kind == NoteTargetKind::Deferred) {
    kind = NoteTargetKind::Keep;
    if (index < in.plan.size()) {
      const harmony::TargetChoice& choice = in.plan[index];
      if (choice.kind == harmony::TargetChoice::Kind::Note) {
        kind = NoteTargetKind::Fixed;
        fixed_hz = in.a4 * std::exp2((choice.note - 69.0) / 12.0);
      } else if (choice.kind == harmony::TargetChoice::Kind::Bypass) {
        kind = NoteTargetKind::Bypass;
      }
    }
  }

  if (kind == NoteTargetKind::Fixed && fixed_hz && params.center >= 1e-4f) {
    // Signed distance in cents from the note's stored center to the target, positive when the note
    // must go up.
    const double x = 1200.0 * std::log2(*fixed_hz / note.center.hz());
    const double rate = in.map.rate == 0 ? 1.0 : in.map.rate;
    const double duration = static_cast<double>(note.range.end - note.range.start) / rate;
    // Slow retuning on a short note reaches part of the way: 0.2 s at 100 ms gives 1 - exp(-1),
    // about 0.63. Zero retune time means the full distance and avoids the division.
    const double w =
        params.retune_ms > 0.0f ? 1.0 - std::exp(-500.0 * duration / params.retune_ms) : 1.0;
    // Rises from 0 at 0.15 s to 1 at 0.8 s, so humanize eases long notes most, by up to half.
    const double z = std::clamp((duration - 0.15) / 0.65, 0.0, 1.0);
    const double sign = x > 0.0 ? 1.0 : (x < 0.0 ? -1.0 : 0.0);
    // flex_cents is a dead zone taken off the distance before scaling. With x = -30, flex 10,
    // center 1, w 0.63 and humanize 0 the result is about -12.6 cents. A distance inside the zone
    // gives 0, and NaN is passed on.
    const double amount = std::isnan(x) ? x
                                        : sign * std::max(std::fabs(x) - params.flex_cents, 0.0) *
                                              params.center * w * (1.0 - 0.5 * z * params.humanize);
    v.correction_cents = static_cast<float>(amount);
  }

  v.manual_cents = edit ? edit->manual_cents : 0.0f;
  v.gain_db = edit ? edit->gain_db : 0.0f;
  v.envelope_level = v.envelope.overall;
  if (constants.level_strength > 0.0f) {
    // The floor keeps a silent note from dividing by zero in the ratio below.
    const float level = std::max(v.envelope.overall, 1e-4f);
    // Moves the note toward the median level by part of the gap. With strength 0.85, median 0.5
    // and level 0.25 the gap is about 6 dB and the offset about 5.1 dB, inside the limit of 8.5.
    v.level_offset_db =
        std::clamp(constants.level_strength * 20.0f * std::log10(constants.median_level / level),
                   -constants.level_limit, constants.level_limit);
  }
  if (note.expression.vibrato) {
    v.vibrato_depth_cents = note.expression.vibrato->depth_cents;
    v.vibrato_rate_hz = note.expression.vibrato->rate_hz;
  }
  v.vibrato_preserve = params.vibrato_preserve;
  v.drift = params.drift;
  v.fine_cents = params.fine_cents;
  const float m = formant_offset_of(in.clip, note.id);
  v.formant_offset = m;
  // The project shift and the note's own offset add up before the sum is held within an octave
  // either way.
  v.formant_shift = std::clamp(in.formant_shift + m, -12.0f, 12.0f);
  v.vibrato_overridden = edit && edit->parameters.vibrato_preserve.has_value();
  v.drift_overridden = edit && edit->parameters.drift.has_value();
  // Changes of 0.05 or less in cents or dB do not count as edits, and neither does an explicit
  // Keep target.
  const bool edit_changes =
      edit && ((edit->target && (edit->target->kind == pitch::NoteTarget::Kind::Bypass ||
                                 edit->target->kind == pitch::NoteTarget::Kind::Tune)) ||
               std::fabs(edit->manual_cents) > 0.05f || std::fabs(edit->gain_db) > 0.05f ||
               !edit->curve.empty() || patch_is_set(edit->parameters));
  // The formant offset lives on the clip and not in the note edit, so it is tested apart and can
  // mark a note that has no edit.
  v.edited = std::fabs(m) > 0.05f || edit_changes;
  return v;
}

std::vector<NoteView> note_views(const NoteViewInputs& inputs) {
  const NoteViewConstants constants = note_view_constants(inputs);
  std::vector<NoteView> views;
  views.reserve(inputs.notes.size());
  // Notes without a view are left out, so a position in the result may differ from the note's
  // index. Match the two by id.
  for (std::size_t i = 0; i < inputs.notes.size(); ++i)
    if (auto v = note_view(constants, i, inputs.notes[i])) views.push_back(std::move(*v));
  return views;
}

std::expected<std::vector<VoiceLane>, EngineError> voice_lanes(
    const Clip& clip, const pitch::NoteSequence& notes, const pitch::SourcePitchCurve& contour,
    const VoiceSpanMap& map, double a4, const pcm::CancelToken& cancel) {
  // Solo depends on the whole set: one soloed voice silences the others, so this must be known
  // before the first lane is built.
  const bool any_solo = std::ranges::any_of(
      clip.voices, [](const pitch::VoiceSpec& v) { return v.settings.mix.solo; });
  std::vector<VoiceLane> lanes;
  lanes.reserve(clip.voices.size());
  for (std::size_t i = 0; i < clip.voices.size(); ++i) {
    const pitch::VoiceSpec& voice = clip.voices[i];
    auto plan = pitch::plan_harmony_voices(voice, notes, contour, a4, cancel);
    if (!plan) {
      if (plan.error().kind == pitch::HarmonyRenderError::Kind::Cancelled)
        return std::unexpected(EngineError::cancelled());
      return fail(std::move(plan.error()));
    }
    VoiceLane lane;
    lane.label = "Voice " + std::to_string(i + 1);
    lane.voice = voice.id;
    // Mute wins over solo: a voice with both set is not audible.
    lane.audible = !voice.settings.mix.mute && (!any_solo || voice.settings.mix.solo);
    const double offset = map.rate == 0 ? 0.0 : static_cast<double>(plan->offset_frames) / map.rate;
    for (const pitch::VoiceTarget& t : plan->targets) {
      // The planned target is wrapped as a note because the span function takes one. Targets
      // without a span are skipped, so a lane can be empty.
      const pitch::Note planned{t.note, {t.start, t.end}, t.pitch, 1.0f, {}, {}};
      if (auto span = harmony_voice_note_span(a4, map, offset, planned))
        lane.spans.push_back(*span);
    }
    lanes.push_back(std::move(lane));
  }
  return lanes;
}

std::expected<ClipView, EngineError> build_clip_view(const Project& project, const TrackId& track,
                                                     const Clip& clip,
                                                     const AnalysisResult& analysis,
                                                     const pcm::CancelToken& cancel) {
  if (cancel.is_cancelled()) return std::unexpected(EngineError::cancelled());
  const AudioAsset* asset = project.find_asset(clip.asset);
  if (asset == nullptr)
    return std::unexpected(EngineError::invalid_input("clip references missing audio asset"));
  ClipView view;
  view.asset_rate = asset->sample_rate;
  view.project_rate = project.render.sample_rate;
  const double a4 = project.tuning.concert_pitch_hz;

  // Clip notes replace the analysed ones here just as in rebuild_selection_notes, so both work on
  // the same list.
  const pitch::NoteSequence& notes = clip.notes ? *clip.notes : analysis.notes;
  // The key is estimated even when project rules decide the targets, since the view carries it as
  // well.
  auto key = estimate_note_key(std::span<const pitch::Note>(notes.notes), a4);
  if (!key) return std::unexpected(std::move(key.error()));
  auto plan =
      clip_note_targets(notes.notes, key->key, project.tuning.rules, clip.target_regions, a4);
  if (!plan) return std::unexpected(std::move(plan.error()));
  view.note_targets = std::move(*plan);
  view.key = std::move(*key);

  const ContourView contour = ContourView::of(analysis.pitch);
  auto context = project.resolve_clip(track, clip.id);
  if (!context) return fail(std::move(context.error()));
  auto extent = harmony_placement_extent(clip, asset->sample_rate, view.project_rate);
  if (!extent) return fail(std::move(extent.error()));
  const std::vector<FrameRange> removed = removed_note_regions(clip.notes ? &*clip.notes : nullptr,
                                                               &analysis.notes, asset->sample_rate);

  const double clip_start =
      view.project_rate == 0 ? 0.0 : static_cast<double>(clip.position) / view.project_rate;
  const VoiceSpanMap map{&clip.time_map, clip_start, asset->sample_rate};
  auto corrected =
      corrected_contour(*context, notes, analysis.pitch, view.note_targets, a4, cancel);
  if (!corrected) return std::unexpected(std::move(corrected.error()));
  // Both curves use the same removed regions and time map, so their breaks line up.
  view.original = display_curve(contour.frames, removed, map, a4);
  view.corrected = display_curve(corrected->frames, removed, map, a4);

  const LevelFrames levels = level_frames_of(analysis.pitch);
  // The inputs refer to locals such as levels and corrected and to the plan held in view. None of
  // these may be changed or moved before note_views returns.
  NoteViewInputs inputs;
  inputs.notes = notes.notes;
  inputs.clip = &clip;
  inputs.edits = context->note_edits;
  inputs.levels = &levels;
  inputs.contour = corrected->frames;
  // Track correction is laid over the clip's here, and note_view then lays the note's own patch
  // over the result.
  inputs.params = context->correction.patched(context->track_correction);
  inputs.plan = view.note_targets;
  // A failing formant shift shows as 0 instead of failing the whole view.
  inputs.formant_shift = project.formant.net_shift().value_or(0.0f);
  inputs.map = map;
  inputs.a4 = a4;
  view.notes = note_views(inputs);

  if (!clip.voices.empty()) {
    // Voices follow the lead as corrected: its notes measured again on the
    // corrected contour.
    const pitch::PitchTrack corrected_track = track_with_contour(analysis.pitch, *corrected);
    auto lead = rebuild_from_contour(notes, corrected_track);
    if (!lead) return std::unexpected(std::move(lead.error()));
    auto curve = pitch::SourcePitchCurve::from_track(corrected_track);
    if (!curve) return fail(std::move(curve.error()));
    auto lanes = voice_lanes(clip, *lead, *curve, map, a4, cancel);
    if (!lanes) return std::unexpected(std::move(lanes.error()));
    view.voices = std::move(*lanes);
  }
  if (clip.reference_alignment)
    for (const pitch::ReferenceMatch& match : clip.reference_alignment->matches)
      view.reference.push_back(voice_note_window(notes, a4, map, match));
  view.warp_handles = warp_handles(clip.time_map.markers(), asset->sample_rate, clip_start);
  view.duration = clip_view_duration(extent->end, view.project_rate);
  return view;
}

}  // namespace ludmark
