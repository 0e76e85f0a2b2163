// The raw targets of a harmony voice, by mode: one per lead note (or per part of
// one), before detune and variation.

#include <algorithm>
#include <cmath>

#include "harmony/melody_targets.h"
#include "harmony/midi_pitch.h"
#include "harmony/target_rules.h"
#include "voices/planning/planning.h"

namespace pitch::voices {

namespace {

using Targets = std::expected<std::vector<VoiceTarget>, HarmonyRenderError>;

std::unexpected<HarmonyRenderError> fail(HarmonyRenderError e) {
  return std::unexpected(std::move(e));
}

// MIDI note `note` in Hz, as a positive finite 32-bit float.
std::expected<PitchHz, HarmonyRenderError> note_hz(double concert_pitch, double note) {
  auto hz = harmony::midi_to_hz(concert_pitch, note);
  if (!hz) return fail(HarmonyRenderError::from(hz.error()));
  // The check comes after the cast because narrowing can turn a finite double into infinity or
  // zero.
  auto pitch = PitchHz::from_hz(static_cast<float>(*hz));
  if (!pitch)
    return fail(HarmonyRenderError::invalid("harmony target frequency outside f32 PCM range"));
  return *pitch;
}

// Keeps the fraction, so a pitch half a semitone above note 60 gives 60.5; a caller that needs a
// whole note rounds it itself.
std::expected<double, HarmonyRenderError> midi_of(double concert_pitch, PitchHz hz) {
  auto m = harmony::hz_to_midi(concert_pitch, hz.hz());
  if (!m) return fail(HarmonyRenderError::from(m.error()));
  return *m;
}

// Starts from the scale's own rules and replaces only the largest shift, with 12 semitones. The
// Diatonic, Chord and Contrary modes all build on it.
harmony::TargetRules rules_within_an_octave(const harmony::Scale& scale) {
  harmony::TargetRules rules = harmony::TargetRules::for_scale(scale);
  rules.max_shift_semitones = 12.0;
  return rules;
}

VoiceTarget whole_note(const Note& note, PitchHz pitch) {
  return VoiceTarget{note.id, note.range.start, note.range.end, pitch};
}

// Cuts the guides to the lead notes. A note over frames 100 to 200 with guides over 50 to 120 and
// 150 to 300 gets targets 100 to 120 and 150 to 200, and none for the frames between. The binary
// search needs guides ordered by their end.
Targets midi_targets(const NoteSequence& lead, const VoiceMode::Midi& mode, double concert_pitch) {
  std::vector<VoiceTarget> targets;
  const std::vector<MidiGuideNote>& guides = mode.notes;
  // Returns early because front() below needs at least one note.
  if (lead.notes.empty()) return targets;
  // The first guide that ends after the first note starts; from there guides and
  // notes move forward together.
  auto first = std::upper_bound(
      guides.begin(), guides.end(), lead.notes.front().range.start,
      [](std::uint64_t position, const MidiGuideNote& g) { return position < g.span.end; });
  std::size_t next = static_cast<std::size_t>(first - guides.begin());
  for (const Note& note : lead.notes) {
    while (next < guides.size() && guides[next].span.end <= note.range.start) ++next;
    // Uses its own index, so a guide that sounds past the end of this note is still there for the
    // next one.
    for (std::size_t g = next; g < guides.size() && guides[g].span.start < note.range.end; ++g) {
      const SampleSpan span = guides[g].span;
      // The walk above stops at the first guide still sounding, so each later one is tested again
      // before it is used.
      if (span.end <= note.range.start) continue;
      auto hz = note_hz(concert_pitch, guides[g].pitch);
      if (!hz) return fail(std::move(hz.error()));
      targets.push_back(VoiceTarget{note.id, std::max(span.start, note.range.start),
                                    std::min(span.end, note.range.end), *hz});
    }
  }
  return targets;
}

// The chord's pitch classes (intervals wrapped into one octave, and the bass) as a
// scale on its root.
std::expected<harmony::Scale, HarmonyRenderError> chord_scale(const harmony::ChordSymbol& chord) {
  std::vector<std::int64_t> intervals;
  intervals.reserve(chord.intervals.size() + 1);
  // The remainder takes the sign of the left operand in C++, hence the added 12 and the second
  // remainder: -3 becomes 9, and 14 becomes 2.
  for (auto interval : chord.intervals)
    intervals.push_back(((std::int64_t{interval} % 12) + 12) % 12);
  // The bass is stored as a pitch class and has to be measured from the root: root 9 with bass 4
  // gives -5, wrapped to 7.
  if (chord.bass != harmony::kNoPitchClass)
    intervals.push_back(((std::int64_t{chord.bass} - chord.root) % 12 + 12) % 12);
  auto scale = harmony::Scale::from_custom_intervals(chord.root, intervals);
  if (!scale) return fail(HarmonyRenderError::from(scale.error()));
  return *scale;
}

// Works in two passes. The first cuts the lead notes into pieces with rules of their own; the
// second turns the choices, resolved for all pieces in one call, into targets. A single piece
// without a note fails the whole voice.
Targets chord_targets(const NoteSequence& lead, const VoiceMode::Chord& mode,
                      double concert_pitch) {
  const std::vector<harmony::ChordRegion>& regions = mode.progression;
  // These three lists grow together, one entry per piece, and are later read by the same index.
  std::vector<harmony::MelodyNote> pieces;
  std::vector<harmony::TargetRegion> piece_rules;
  std::vector<NoteId> piece_notes;
  const harmony::Scale chromatic{};
  std::size_t region = 0;
  for (const Note& note : lead.notes) {
    auto m = midi_of(concert_pitch, note.center);
    if (!m) return fail(std::move(m.error()));
    const double desired = std::clamp(*m + mode.preferred_semitones, 0.0, 127.0);
    const double n = std::round(*m);
    // A preference above zero keeps the voice above the lead's nearest note, any other keeps it
    // below. For a lead at 60.2, +4 allows 61 to 127 and -3 allows 0 to 59.
    const double lowest = mode.preferred_semitones > 0 ? n + 1.0 : 0.0;
    const double highest = mode.preferred_semitones > 0 ? 127.0 : n - 1.0;
    // A lead at 127 with an upward preference would need at least 128, so it has no target. The
    // test must come before the casts to eight bits, which cannot hold a negative bound.
    if (!(lowest <= highest) || lowest < 0.0 || highest > 127.0)
      return fail(HarmonyRenderError::no_target(note.id));
    auto range = harmony::PitchRange::create(static_cast<std::uint8_t>(lowest),
                                             static_cast<std::uint8_t>(highest));
    if (!range) return fail(HarmonyRenderError::from(range.error()));

    // The note cut at the region borders; regions are ordered, so the walk only
    // moves forward across notes.
    while (region < regions.size() && regions[region].span.end <= note.range.start) ++region;
    const double length = static_cast<double>(note.range.length());
    std::uint64_t cursor = note.range.start;
    // A separate index for this note, because its last region may reach into the next note and
    // must not be passed over there.
    std::size_t r = region;
    // A note over frames 0 to 100 with one region over 40 to 70 gives the pieces 0-40, 40-70 and
    // 70-100, the outer two on the default scale. The loop ends because ordered, non-empty regions
    // put each piece_end past the cursor.
    while (cursor < note.range.end) {
      std::uint64_t piece_end = note.range.end;
      harmony::Scale scale = chromatic;
      if (r < regions.size() && regions[r].span.start <= cursor) {
        piece_end = std::min(piece_end, regions[r].span.end);
        auto in_chord = chord_scale(regions[r].chord);
        if (!in_chord) return fail(std::move(in_chord.error()));
        scale = *in_chord;
        ++r;
      } else if (r < regions.size()) {
        piece_end = std::min(piece_end, regions[r].span.start);
      }
      // Spreads the note's drift by length: 30 cents over a note of 100 frames gives a 40-frame
      // piece 12 cents, passed on as 0.12 semitones.
      const double share = static_cast<double>(piece_end - cursor) / length;
      pieces.push_back(harmony::MelodyNote{cursor, piece_end, desired,
                                           note.expression.drift_cents * share / 100.0});
      harmony::TargetRules rules = rules_within_an_octave(scale);
      rules.range = *range;
      piece_rules.push_back(harmony::TargetRegion{cursor, piece_end, rules});
      piece_notes.push_back(note.id);
      cursor = piece_end;
    }
  }
  auto choices =
      harmony::resolve_note_targets(pieces, harmony::TargetRules::defaults(), piece_rules);
  if (!choices) return fail(HarmonyRenderError::from(choices.error()));
  std::vector<VoiceTarget> targets;
  targets.reserve(pieces.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const harmony::TargetChoice choice = (*choices)[i];
    // The error names the lead note the piece came from, since the pieces themselves carry no id.
    if (choice.kind != harmony::TargetChoice::Kind::Note)
      return fail(HarmonyRenderError::no_target(piece_notes[i]));
    auto hz = note_hz(concert_pitch, choice.note);
    if (!hz) return fail(std::move(hz.error()));
    targets.push_back(VoiceTarget{piece_notes[i], pieces[i].start, pieces[i].end, *hz});
  }
  return targets;
}

// Mirrors the melody about the pivot, then fits it to the scale: with the pivot at 60, a lead at
// 64 asks for 56 and one at 67 for 53. Mirrored values outside 0 to 127 are clamped before the
// choice is made.
Targets contrary_targets(const NoteSequence& lead, const VoiceMode::Contrary& mode,
                         double concert_pitch) {
  std::vector<harmony::MelodyNote> melody;
  melody.reserve(lead.notes.size());
  for (const Note& note : lead.notes) {
    auto m = midi_of(concert_pitch, note.center);
    if (!m) return fail(std::move(m.error()));
    // The mirror turns a rising drift into a falling one.
    melody.push_back(harmony::MelodyNote{note.range.start, note.range.end,
                                         std::clamp(2.0 * mode.pivot - *m, 0.0, 127.0),
                                         -note.expression.drift_cents / 100.0});
  }
  auto choices = harmony::resolve_note_targets(melody, rules_within_an_octave(mode.scale), {});
  if (!choices) return fail(HarmonyRenderError::from(choices.error()));
  std::vector<VoiceTarget> targets;
  targets.reserve(melody.size());
  // The melody has exactly one entry per lead note, so one index serves the notes and the choices
  // alike.
  for (std::size_t i = 0; i < melody.size(); ++i) {
    const Note& note = lead.notes[i];
    if ((*choices)[i].kind != harmony::TargetChoice::Kind::Note)
      return fail(HarmonyRenderError::no_target(note.id));
    auto hz = note_hz(concert_pitch, (*choices)[i].note);
    if (!hz) return fail(std::move(hz.error()));
    targets.push_back(whole_note(note, *hz));
  }
  return targets;
}

}  // namespace

std::expected<PitchHz, HarmonyRenderError> unguided_target(const Note& note, const VoiceMode& mode,
                                                           double concert_pitch) {
  // Works on the frequency ratio alone, so the concert pitch has no influence and the lead's
  // deviation from an exact note is kept.
  if (const auto* fixed = std::get_if<VoiceMode::Fixed>(&mode.rule)) {
    const double hz =
        static_cast<double>(note.center.hz()) * std::exp2(fixed->semitones * 100.0 / 1200.0);
    auto pitch = PitchHz::from_hz(static_cast<float>(hz));
    if (!pitch) return fail(HarmonyRenderError::no_target(note.id));
    return *pitch;
  }
  // Chooses a note for the lead first, then moves that note by degrees. The result is the pitch of
  // a numbered note at the given concert pitch, without the lead's own deviation.
  if (const auto* diatonic = std::get_if<VoiceMode::Diatonic>(&mode.rule)) {
    auto m = midi_of(concert_pitch, note.center);
    if (!m) return fail(std::move(m.error()));
    auto choice = harmony::target_for_pitch(rules_within_an_octave(diatonic->scale),
                                            std::clamp(*m, 0.0, 127.0));
    if (!choice) return fail(HarmonyRenderError::from(choice.error()));
    if (choice->kind != harmony::TargetChoice::Kind::Note)
      return fail(HarmonyRenderError::no_target(note.id));
    const auto moved = diatonic->scale.transpose_by_degrees(choice->note, diatonic->degrees);
    if (!moved) return fail(HarmonyRenderError::no_target(note.id));
    return note_hz(concert_pitch, *moved);
  }
  if (std::holds_alternative<VoiceMode::DoubleTrack>(mode.rule)) return note.center;
  // Reached by Midi, Chord and Contrary, which raw_targets sends elsewhere; a call through
  // harmony_target_for_note can still arrive here with one of them.
  return fail(HarmonyRenderError::invalid("this harmony mode requires a complete guide"));
}

std::expected<std::vector<VoiceTarget>, HarmonyRenderError> raw_targets(const NoteSequence& lead,
                                                                        const VoiceMode& mode,
                                                                        double concert_pitch) {
  // The three modes that need more than a single note are taken out first; the rest are solved
  // note by note, with one target over the full length of each.
  if (const auto* midi = std::get_if<VoiceMode::Midi>(&mode.rule))
    return midi_targets(lead, *midi, concert_pitch);
  if (const auto* chord = std::get_if<VoiceMode::Chord>(&mode.rule))
    return chord_targets(lead, *chord, concert_pitch);
  if (const auto* contrary = std::get_if<VoiceMode::Contrary>(&mode.rule))
    return contrary_targets(lead, *contrary, concert_pitch);
  std::vector<VoiceTarget> targets;
  targets.reserve(lead.notes.size());
  for (const Note& note : lead.notes) {
    auto pitch = unguided_target(note, mode, concert_pitch);
    if (!pitch) return fail(std::move(pitch.error()));
    targets.push_back(whole_note(note, *pitch));
  }
  return targets;
}

}  // namespace pitch::voices
