/*
 * Checks that analysis results, reference tracks, saved alignments and harmony voices belong to
 * the audio asset and notes they are used with, and merges a saved alignment into a clip's note
 * edits. The checks stop at the first failure and return it as a ProjectError. A saved alignment
 * is accepted only next to a valid reference track with the same settings. The merge trusts a
 * match only while it still describes the current note, so stale matches have no effect.
 */
#include "ludmark/domain/vocal/guides.h"

#include <algorithm>
#include <set>
#include <unordered_map>

namespace ludmark {

namespace {

std::unexpected<ProjectError> invalid(std::string text) {
  return std::unexpected(ProjectError::invalid(std::move(text)));
}

constexpr char kAnalysisMismatch[] = "analysis does not match the original audio asset";
constexpr char kMidiReference[] =
    "MIDI reference needs an absolute path and an immutable byte identity";
constexpr char kManualMatch[] =
    "manual match needs unique, existing source and reference note identities";
constexpr char kSavedEvidence[] = "saved reference evidence does not describe this clip";
constexpr char kVoices[] =
    "harmony voices need unique IDs and the same immutable audio asset as the clip";
constexpr char kGuidePastSource[] = "harmony guide extends past the source audio";

// Only the chord and MIDI rules carry spans on the source clock, so the other modes pass. A span
// may end exactly at the frame count: with 1000 frames an end of 1000 passes and 1001 fails.
bool guides_end_within(const pitch::VoiceMode& mode, std::uint64_t frames) {
  if (const auto* chord = std::get_if<pitch::VoiceMode::Chord>(&mode.rule))
    return std::ranges::all_of(chord->progression,
                               [&](const auto& region) { return region.span.end <= frames; });
  if (const auto* midi = std::get_if<pitch::VoiceMode::Midi>(&mode.rule))
    return std::ranges::all_of(midi->notes,
                               [&](const auto& note) { return note.span.end <= frames; });
  return true;
}

// The match records the note exactly as it is now.
bool describes(const pitch::ReferenceMatch& match, const pitch::Note& note) {
  const pitch::MelodyObservation& r = match.recording;
  // The comparison is exact, pitch and confidence included, so a note that was moved, resized or
  // re-centred since the match was made no longer counts as matched.
  return r.id == note.id.value && r.span == note.range && r.pitch == note.center &&
         r.confidence == note.confidence;
}

}  // namespace

std::expected<void, ProjectError> AnalysisResult::validate_for(const AudioAsset& a) const {
  // Both the pitch data and the notes must share the asset's rate and length, because their
  // positions are later read as frames of that asset. Identity is settled before the contents are
  // validated.
  const bool same = asset == a.id && fingerprint.encoded_bytes == a.fingerprint.encoded_bytes &&
                    fingerprint.sha256 == a.fingerprint.sha256 &&
                    pitch.source_rate == a.sample_rate && notes.rate == a.sample_rate &&
                    pitch.source_frames == a.source_frames &&
                    notes.source_frames == a.source_frames;
  if (!same) return invalid(kAnalysisMismatch);
  if (auto valid = pitch.validate(); !valid) return invalid(error_text(valid.error()));
  if (auto valid = notes.validate(); !valid) return invalid(error_text(valid.error()));
  return {};
}

std::expected<void, ProjectError> ReferenceTrack::validate(const pitch::NoteSequence& notes) const {
  if (auto valid = validate_settings(); !valid) return invalid(error_text(valid.error()));
  if (const auto* midi = std::get_if<ReferenceSource::Midi>(&source.kind))
    if (!is_absolute_path(midi->path) || !midi->fingerprint.is_valid())
      return invalid(kMidiReference);
  if (manual.empty()) return {};
  std::set<std::uint64_t> note_ids;
  for (const pitch::Note& note : notes.notes) note_ids.insert(note.id.value);
  std::set<std::uint64_t> sources, references;
  for (const ManualMatch& m : manual) {
    // Each source note may be matched once and must exist in the sequence. A match may leave out
    // its reference note, and several may do so, but a given reference id must be nonzero and used
    // once. So 5 to 9 together with 6 to 9 is refused.
    if (!sources.insert(m.source_id).second || !note_ids.contains(m.source_id))
      return invalid(kManualMatch);
    if (m.reference_id && (*m.reference_id == 0 || !references.insert(*m.reference_id).second))
      return invalid(kManualMatch);
  }
  return {};
}

std::expected<void, ProjectError> validate_saved_alignment(
    const std::optional<ReferenceTrack>& reference,
    const std::optional<pitch::SavedAlignment>& saved, const pitch::NoteSequence& notes) {
  if (!reference) {
    // An alignment cannot stand without the reference it came from, whereas a reference that has
    // no alignment yet is fine.
    if (saved) return invalid(kSavedEvidence);
    return {};
  }
  if (auto valid = reference->validate(notes); !valid) return valid;
  if (!saved) return {};
  // An alignment made under other settings or on another source clock is refused rather than
  // adapted.
  if (!(saved->config == reference->settings) || saved->source_rate != notes.rate ||
      saved->source_frames != notes.source_frames)
    return invalid(kSavedEvidence);
  return {};
}

std::expected<void, ProjectError> validate_harmony_voices(std::span<const pitch::VoiceSpec> voices,
                                                          const AudioAsset& asset) {
  std::set<std::uint64_t> seen;
  for (const pitch::VoiceSpec& voice : voices) {
    if (voice.asset != asset.id.uuid || !seen.insert(voice.id).second) return invalid(kVoices);
    if (auto valid = voice.validate(); !valid) return invalid(error_text(valid.error()));
    if (!guides_end_within(voice.mode, asset.source_frames)) return invalid(kGuidePastSource);
  }
  return {};
}

// Returns a copy of the edits in which notes with a current match gain a tuning target. A target
// already set in an edit wins over the reference. A zero pitch strength, or no saved alignment or
// notes, gives the edits back unchanged.
std::vector<pitch::NoteEdit> effective_note_edits(const std::optional<pitch::SavedAlignment>& saved,
                                                  const std::optional<pitch::NoteSequence>& notes,
                                                  std::span<const pitch::NoteEdit> edits) {
  std::vector<pitch::NoteEdit> result(edits.begin(), edits.end());
  if (!saved || !notes || saved->config.pitch_strength == 0.0f) return result;
  std::unordered_map<std::uint64_t, std::size_t> by_note;
  for (std::size_t i = 0; i < result.size(); ++i) by_note.emplace(result[i].id.value, i);
  const auto& matches = saved->matches;
  for (const pitch::Note& note : notes->notes) {
    // The binary search needs the matches sorted by the start of their recording span. It yields
    // the first match starting at or after the note, so describes() must still confirm that it is
    // this note.
    auto match = std::ranges::lower_bound(
        matches, note.range.start, {},
        [](const pitch::ReferenceMatch& m) { return m.recording.span.start; });
    if (match == matches.end() || !describes(*match, note)) continue;
    auto target = pitch::reference_pull(saved->config, &*match, note.center);
    if (!target) continue;
    if (auto found = by_note.find(note.id.value); found != by_note.end()) {
      pitch::NoteEdit& edit = result[found->second];
      if (edit.target) continue;
      edit.target = pitch::NoteTarget::tune(*target);
      if (!edit.parameters.center) edit.parameters.center = 1.0f;
      continue;
    }
    pitch::NoteEdit added;
    added.id = note.id;
    added.target = pitch::NoteTarget::tune(*target);
    added.parameters.center = 1.0f;
    // The size is read before the push, so it is the index the new edit is about to get.
    by_note.emplace(note.id.value, result.size());
    result.push_back(std::move(added));
  }
  return result;
}

}  // namespace ludmark
