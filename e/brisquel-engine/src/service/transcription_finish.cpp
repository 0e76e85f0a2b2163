/*
 * Runs a transcription pipeline on audio and turns its notes into a finished score with a quality
 * code, or into an error kind. The notes pass through normalizing, pruning, bend handling and a
 * second normalizing, in that order, and the counts of both normalizing passes are added up. The
 * quality code is worked out last, from the notes that remain and the character of the audio.
 */
#include "brisquel/service/transcription_finish.h"

#include <algorithm>
#include <cmath>

namespace brisquel {

namespace {

void add(ScoreNormalizeStats& sum, const ScoreNormalizeStats& s) {
  sum.removed_invalid += s.removed_invalid;
  sum.removed_out_of_range += s.removed_out_of_range;
  sum.velocities_fixed += s.velocities_fixed;
  sum.overlaps_resolved += s.overlaps_resolved;
}

}  // namespace

bool audio_is_unusable(const pcm::AudioBuffer& audio) {
  return audio.channels() == 0 || audio.frames() == 0;
}

// The tests run in order of precedence: dense polyphony gives 3, noticeable overlap 1, repaired or
// choppy notes 2, and the rest 0.
std::uint8_t classify_transcription(std::span<const MidiNote> notes, bool repaired) {
  const PolyphonyStats dense = polyphony_stats(notes, 5);
  if (dense.poly_ratio >= 0.5 && dense.max_span >= 30) return 3;
  const double overlap_share = polyphony_stats(notes, 2).poly_ratio;
  const double longest_overlap = longest_polyphonic_span(notes);
  double total = 0.0;
  std::size_t short_notes = 0;
  for (const MidiNote& n : notes) {
    const double d = n.endS - n.startS;
    total += d > 0.0 ? d : 0.0;
    // The negated comparison also counts a NaN length as short. With 20 notes the limit is 7, so
    // eight short ones give 2.
    if (!(d >= 0.08)) ++short_notes;
  }
  if (overlap_share >= 0.25 || (total > 0.0 && longest_overlap / total >= 0.1)) return 1;
  if (repaired || static_cast<double>(short_notes) > 0.35 * static_cast<double>(notes.size()))
    return 2;
  return 0;
}

std::expected<TranscriptionOutcome, std::uint8_t> finish_transcription(
    const pcm::AudioBuffer& audio, const TranscriptionSource& source,
    const TranscriptionPipeline& pipeline, bool keep_bends, std::uint8_t pruning_profile,
    const pcm::CancelToken& cancel, const JobProgressReport& progress) {
  const auto report = [&](std::uint8_t stage, float fraction) {
    if (progress) progress(stage, fraction);
  };
  const auto no_result = [&] {
    return noise_like(audio_character(audio)) ? kKindNoiseLike : kKindNoResult;
  };
  if (audio_is_unusable(audio)) return std::unexpected(no_result());

  report(2, 0.0f);
  std::string version = pipeline.version_text ? pipeline.version_text() : std::string();
  const TranscriptionProgress stage_two = [&](float f) {
    // Clamping would let a NaN through, so it is turned into 0 first.
    report(2, std::isnan(f) ? 0.0f : std::clamp(f, 0.0f, 1.0f));
  };
  auto notes = pipeline.run(audio, cancel, stage_two);
  if (!notes) return std::unexpected(notes.error());
  // The pipeline may return notes although the token was cancelled meanwhile; they are dropped
  // here.
  if (cancel.is_cancelled()) return std::unexpected(kKindCancelled);
  report(3, 0.0f);

  TranscriptionOutcome out;
  out.score =
      score_new(std::move(*notes), source.duration_s, std::move(version), source.fingerprint);
  add(out.normalize_stats, normalize_score(out.score));
  out.prune_counts = {prune_notes(out.score.notes, out.score.sourceDurationS, pruning_profile),
                      pruning_profile};
  if (keep_bends) {
    out.bend_counts = normalize_bends(out.score.notes, 2.0f, false);
  } else {
    for (MidiNote& n : out.score.notes) {
      out.bend_counts.points_removed += n.bend.size();
      n.bend.clear();
    }
  }
  add(out.normalize_stats, normalize_score(out.score));
  report(3, 1.0f);

  // Pruning and normalizing can empty a score that had notes.
  if (out.score.notes.empty()) return std::unexpected(no_result());
  const AudioCharacter character = audio_character(audio);
  const std::uint8_t c =
      classify_transcription(out.score.notes, out.normalize_stats.removed_invalid != 0);
  // A noisy spectrum overrides the codes 0 to 2 with 4, but 3 stands.
  out.quality = c == 3 ? 3 : character.median_flatness > 0.35f ? 4 : c;
  return out;
}

}  // namespace brisquel
