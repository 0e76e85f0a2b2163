/*
 * Opens a track and analyses it in one job, handing back both or a failure. The three entry points
 * differ in where the audio comes from and how much of the progress range counts as done before
 * the analysis starts.
 */
#include "nattle/service/tracks/track_open.h"

#include "nattle/service/tracks/demo_track.h"

namespace nattle {

namespace {

// Share of the progress already reached once the audio is in memory.
constexpr float kAudioReady = 0.2f;

std::expected<OpenedTrack, FailureKind> analysed(SharedTrack track, ProgressCell& cell,
                                                 ProgressThrottle& throttle, float from) {
  // Starting from 0, there is no finished step to report.
  if (from > 0.0f && report_progress(cell, throttle, from))
    return std::unexpected(FailureKind::Cancelled);
  // Squeezes the analysis into the remaining range: from 0.2, an analysis half done shows as 0.2 +
  // 0.8 * 0.5 = 0.6.
  auto analysis =
      analyse_track(*track, cell, throttle, [from](float f) { return from + (1.0f - from) * f; });
  if (!analysis) return std::unexpected(analysis.error());
  return OpenedTrack{std::move(track), std::move(*analysis)};
}

}  // namespace

std::expected<OpenedTrack, FailureKind> open_demo(ProgressCell& cell, ProgressThrottle& throttle) {
  return analysed(demo_track(), cell, throttle, kAudioReady);
}

std::expected<OpenedTrack, FailureKind> open_audio_file(const std::filesystem::path& path,
                                                        ProgressCell& cell,
                                                        ProgressThrottle& throttle) {
  auto track = decode_track_file(path);
  if (!track) return std::unexpected(track.error());
  return analysed(std::move(*track), cell, throttle, kAudioReady);
}

std::expected<OpenedTrack, FailureKind> open_reference_file(const std::filesystem::path& path,
                                                            ProgressCell& cell,
                                                            ProgressThrottle& throttle) {
  auto track = decode_track_file(path);
  if (!track) return std::unexpected(track.error());
  // The analysis fills the whole range here, so the progress shows nothing of the decoding.
  return analysed(std::move(*track), cell, throttle, 0.0f);
}

}  // namespace nattle
