/*
 * Removes detected notes that are far quieter than the take's loud notes. Each note's RMS level is
 * measured on the decoded audio, a threshold is derived from all levels together, and the notes
 * below it are erased from a copy of the analysis, which is then installed in the session.
 */
#include "ludmark/api/pluginproc/quiet_notes.h"

#include <algorithm>
#include <cmath>

namespace ludmark {

// Measures frames from start up to but not including end, cut to the buffer. In 100 stereo frames,
// frame 2 of channel 1 is sample 102 when planar and 5 when interleaved.
float note_rms(const pcm::AudioBuffer& audio, std::uint64_t start, std::uint64_t end) noexcept {
  const std::uint64_t channels = std::max<std::uint64_t>(audio.channels(), 1);
  const std::uint64_t frames = audio.samples.size() / channels;
  const std::uint64_t from = std::min(start, frames);
  const std::uint64_t to = std::min(end, frames);
  if (from >= to) return 0.0f;
  double sum = 0.0;
  for (std::uint64_t f = from; f < to; ++f) {
    for (std::uint64_t c = 0; c < channels; ++c) {
      const double s =
          audio.planar ? audio.samples[c * frames + f] : audio.samples[f * channels + c];
      sum += s * s;
    }
  }
  return static_cast<float>(std::sqrt(sum / static_cast<double>((to - from) * channels)));
}

std::optional<float> quiet_note_threshold(std::vector<float> levels) {
  // The negated test also drops NaN, which would break the sort.
  std::erase_if(levels, [](float level) { return !(level > 0.00001f); });
  if (levels.empty()) return std::nullopt;
  std::ranges::sort(levels);
  // Of 100 levels this picks index 98, so a single outlier does not set the reference. A level of
  // 0.5 gives 0.002; 0.2 would give 0.0008 and is raised to 0.0012.
  const std::size_t at = std::min(levels.size() * 49 / 50, levels.size() - 1);
  return std::max(0.004f * levels[at], 0.0012f);
}

void drop_quiet_notes(RenderRuntime& runtime, PitchEngine& session, const AssetId& asset,
                      const pcm::CancelToken& cancel) {
  const JobContext job = session.job_context();
  const auto analysis = job.analysis_of(asset);
  if (!analysis || analysis->notes.notes.empty() || !job.snapshot.project) return;
  const AudioAsset* stored = job.snapshot.project->find_asset(asset);
  if (!stored) return;
  auto pcm = decode_asset(runtime, *job.snapshot.project, *stored, cancel);
  if (!pcm) return;
  std::vector<float> levels;
  levels.reserve(analysis->notes.notes.size());
  for (const pitch::Note& note : analysis->notes.notes)
    levels.push_back(note_rms(**pcm, note.range.start, note.range.end));
  // Passed by copy: the sort inside must not disturb levels, whose order has to match the notes
  // for the erase below.
  const auto threshold = quiet_note_threshold(levels);
  if (!threshold) return;
  AnalysisResult kept = *analysis;
  std::size_t i = 0;
  std::erase_if(kept.notes.notes, [&](const pitch::Note&) { return levels[i++] < *threshold; });
  (void)session.install_analysis(std::move(kept), job.snapshot.revision);
}

}  // namespace ludmark
