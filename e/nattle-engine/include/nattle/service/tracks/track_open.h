#pragma once
// The jobs that open a track: the built-in demo, a source file or a reference
// file, each ending with the analysis pass. Their progress ranges: the demo and
// a source report 0.2 once the audio is ready and map the analysis to 0.2..1;
// a reference maps the analysis to 0..1.

#include <expected>
#include <filesystem>
#include <memory>

#include "nattle/service/tracks/track_analysis.h"

namespace nattle {

struct OpenedTrack {
  SharedTrack track;
  std::unique_ptr<TrackAnalysis> analysis;  // large: kept on the heap
};

// [worker]
std::expected<OpenedTrack, FailureKind> open_demo(ProgressCell& cell, ProgressThrottle& throttle);
// Decode failures: a limit is TooLarge, anything else Decode. [worker]
std::expected<OpenedTrack, FailureKind> open_audio_file(const std::filesystem::path& path,
                                                        ProgressCell& cell,
                                                        ProgressThrottle& throttle);
std::expected<OpenedTrack, FailureKind> open_reference_file(const std::filesystem::path& path,
                                                            ProgressCell& cell,
                                                            ProgressThrottle& throttle);

}  // namespace nattle
