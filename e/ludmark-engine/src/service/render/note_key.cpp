/*
 * Folds weighted pitches into twelve pitch-class bins and infers a musical key from them. Notes
 * are reduced to evidence, evidence to MIDI pitches weighted by confidence times length, and both
 * note overloads end in estimate_weighted_key. The first step that fails ends the estimate with
 * its error.
 */
#include "ludmark/service/render/note_key.h"

#include <cmath>
#include <vector>

#include "harmony/midi_pitch.h"

namespace ludmark {

KeyEvidenceNote key_evidence_of(const pitch::Note& note) noexcept {
  return {note.center.hz(), note.confidence, note.range.start, note.range.end};
}

std::expected<PitchClassProfile, EngineError> pitch_class_profile(
    std::span<const WeightedPitch> pitches) {
  PitchClassProfile bins{};
  for (const WeightedPitch& p : pitches) {
    // One bad pitch rejects the whole set, so no NaN or negative weight reaches the bins.
    if (!std::isfinite(p.midi) || !std::isfinite(p.weight) || p.weight < 0.0)
      return std::unexpected(EngineError(tonality::melody::KeyError::InvalidEvidence));
    double k = std::fmod(p.midi, 12.0);
    // fmod keeps the sign of its input: -1 stays -1 and becomes 11 here. A tiny negative can round
    // up to 12.0, which the % 12 below maps to bin 0.
    if (k < 0.0) k += 12.0;
    const auto i = static_cast<std::size_t>(std::floor(k)) % 12;
    const double frac = k - std::trunc(k);
    // A pitch between two classes is shared: 60.25 with weight 2 adds 1.5 to bin 0 and 0.5 to bin
    // 1. Bin 11 spills into bin 0.
    bins[i] += (1.0 - frac) * p.weight;
    bins[(i + 1) % 12] += frac * p.weight;
  }
  return bins;
}

std::expected<tonality::melody::KeyEstimate, EngineError> estimate_note_key(
    std::span<const KeyEvidenceNote> notes, double a4) {
  std::vector<WeightedPitch> pitches;
  pitches.reserve(notes.size());
  for (const KeyEvidenceNote& n : notes) {
    auto midi = harmony::hz_to_midi(a4, n.center_hz);
    if (!midi) return std::unexpected(EngineError(std::move(midi.error())));
    // Converted before subtracting, so a reversed range gives a negative length instead of
    // wrapping.
    const double length = static_cast<double>(n.end) - static_cast<double>(n.start);
    pitches.push_back({*midi, static_cast<double>(n.confidence) * length});
  }
  return estimate_weighted_key(pitches);
}

std::expected<tonality::melody::KeyEstimate, EngineError> estimate_weighted_key(
    std::span<const WeightedPitch> pitches) {
  auto profile = pitch_class_profile(pitches);
  if (!profile) return std::unexpected(std::move(profile.error()));
  std::array<float, 12> evidence{};
  for (std::size_t i = 0; i < 12; ++i) evidence[i] = static_cast<float>((*profile)[i]);
  auto key = tonality::melody::infer_key(evidence, kNoteKeyThreshold);
  if (!key) return std::unexpected(EngineError(key.error()));
  return std::move(*key);
}

std::expected<tonality::melody::KeyEstimate, EngineError> estimate_note_key(
    std::span<const pitch::Note> notes, double a4) {
  std::vector<KeyEvidenceNote> evidence;
  evidence.reserve(notes.size());
  for (const pitch::Note& n : notes) evidence.push_back(key_evidence_of(n));
  return estimate_note_key(std::span<const KeyEvidenceNote>(evidence), a4);
}

}  // namespace ludmark
