// The keyboard models this build stores (see the library's CMake file).
#include "pitch/transcription/piano.h"

#ifdef PITCH_PIANO_MODEL_EMBEDDED
std::span<const std::byte> pitch_piano_embedded_model() noexcept;
#endif
#ifdef PITCH_SOUND_CLASS_MODEL_EMBEDDED
std::span<const std::byte> pitch_sound_class_embedded_model() noexcept;
#endif

namespace pitch {

// The piano model container's decoded length bounds what it may unpack to.
inline constexpr std::uint64_t kPianoModelDecodedBytes = 98'701'899;

StoredModel configured_piano_model() noexcept {
#ifdef PITCH_PIANO_MODEL_EMBEDDED
  return {pitch_piano_embedded_model(), true, {kPianoModelDecodedBytes, std::nullopt}};
#else
  return {{}, true, {kPianoModelDecodedBytes, std::nullopt}};
#endif
}

StoredModel configured_sound_class_model() noexcept {
#ifdef PITCH_SOUND_CLASS_MODEL_EMBEDDED
  return {pitch_sound_class_embedded_model(), false, {}};
#else
  return {{}, false, {}};
#endif
}

}  // namespace pitch
