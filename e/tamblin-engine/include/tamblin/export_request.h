#pragma once
// ExportRequest: the export options chosen by the user, and BouncedSources: the
// stems or the mix already rendered through companion plug-ins before the job.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "pcm/audio_buffer.h"
#include "tamblin/audio_export_format.h"
#include "tamblin/loop_region.h"
#include "tamblin/stem_paths.h"

namespace tamblin {

using ExportAudioFormat = AudioExportFormat;  // Wav "wav" or Mp3 "mp3"

struct ExportRequest {
  std::optional<double> speedFactor;      // absent: the session's
  std::optional<float> pitchShift;        // semitones; absent: the session's
  std::optional<std::string> format;      // "wav" / "mp3"; absent or blank: from the file name
  std::vector<std::string> includeStems;  // empty: the full mix
  std::vector<std::string> excludeStems;  // taken out of includeStems
  std::optional<LoopRegion> loopRegion;   // absent: the session's
  bool trimToLoop = false;
};

// Source kind 6 stands for the full mix; 0 to 5 are the stem kinds.
inline constexpr std::uint8_t kMixSourceKind = 6;

struct BouncedSources {
  // The files whose audio was rendered: the mix path, or (stem kind, path) pairs.
  std::variant<std::string, std::vector<StemEntry>> sources;
  // (source kind 0..6, render), shared with whoever made them.
  std::vector<std::pair<std::uint8_t, std::shared_ptr<const pcm::AudioBuffer>>> renders;
};

}  // namespace tamblin
