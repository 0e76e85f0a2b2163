#include "brisquel/service/pluginproc/jobs.h"

#include <algorithm>
#include <cmath>

#include "brisquel/service/pluginconvert/conversions.h"

namespace brisquel {

PlayerContent build_player_content(const SingleTrackScore& score, std::uint64_t generation,
                                   double origin_beats) {
  return score_to_playback_clip(&score, generation, origin_beats);
}

PlayerContent empty_player_content(std::uint64_t generation) {
  return score_to_playback_clip(nullptr, generation, 0.0);
}

JobBodies unavailable_job_bodies() {
  static constexpr const char* kText = "Transcription is not available in this build.";
  JobBodies b;
  b.captured_audio = [](const vst3::CapturedAudio&, const pcm::CancelToken&,
                        vst3::JobProgress&) -> JobOutcome { return std::unexpected(kText); };
  b.captured_midi = [](const vst3::CapturedMidi&, const pcm::CancelToken&,
                       vst3::JobProgress&) -> JobOutcome { return std::unexpected(kText); };
  b.audio_file = [](const std::filesystem::path&, bool, float, const pcm::CancelToken&,
                    vst3::JobProgress&) -> JobOutcome { return std::unexpected(kText); };
  b.midi_file = [](const std::filesystem::path&, const pcm::CancelToken&,
                   vst3::JobProgress&) -> JobOutcome { return std::unexpected(kText); };
  return b;
}

}  // namespace brisquel
