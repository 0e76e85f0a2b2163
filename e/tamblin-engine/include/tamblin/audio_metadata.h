#pragma once
// AudioMetadata: facts about the song file of a session.

#include <cstdint>
#include <string>

namespace tamblin {

struct AudioMetadata {
  std::string path;  // the audio file path as given
  std::uint64_t durationMs = 0;
  std::uint32_t sampleRate = 0;  // Hz
  std::uint64_t channels = 0;
  std::string format;          // lower-case extension, or "unknown"
  std::uint64_t fileSize = 0;  // bytes

  friend bool operator==(const AudioMetadata&, const AudioMetadata&) = default;
};

}  // namespace tamblin
