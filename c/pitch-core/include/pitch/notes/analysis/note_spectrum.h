#pragma once
// The note onset spectrum: per pitch frame, how much the normalised magnitude
// spectrum of the source audio grew since the previous voiced frame. Segmentation
// uses it to split repeated notes of one pitch. A NoteSpectrum keeps the values
// of a whole track with the grid and voicing they belong to, so that a cached
// spectrum can be checked against the track it is used with.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "pcm/audio_buffer.h"
#include "pcm/cancel_token.h"
#include "pitch/contour/pitch_track.h"
#include "pitch/notes/sequence/note_analysis_error.h"

namespace pitch {

// Where a frame's spectrum window is read: every `decimation`-th source frame,
// `window` samples, centred on the frame's source position.
struct SpectrumGeometry {
  std::uint32_t decimation = 1;      // ceil(rate / 48000)
  std::uint32_t effective_rate = 0;  // rate / decimation, Hz
  std::size_t window = 256;          // power of two, 256..=2048

  friend bool operator==(const SpectrumGeometry&, const SpectrumGeometry&) = default;
};

// The geometry for a source rate (Hz, at least 1). [any thread]
SpectrumGeometry spectrum_geometry(std::uint32_t source_rate) noexcept;

struct NoteSpectrum {
  std::vector<bool> voiced;  // per frame: the frame has a pitch
  std::vector<float> flux;   // per frame; 0 for unvoiced frames
  std::uint64_t source_frames = 0;
  std::uint32_t source_rate = 0;
  std::uint32_t analysis_rate = 0;
  std::uint32_t analysis_hop = 0;

  // The flux of every frame of `track` over `audio`, its source. [worker]
  static std::expected<NoteSpectrum, NoteAnalysisError> analyze(const PitchTrack& track,
                                                                const pcm::AudioBuffer& audio,
                                                                const pcm::CancelToken& cancel);

  friend bool operator==(const NoteSpectrum&, const NoteSpectrum&) = default;
};

// One flux value per frame of `frames` (a slice of track.frames): unvoiced frames
// 0 and a reset of the previous spectrum, voiced frames the summed growth of
// their normalised spectrum over the previous one (1 after a reset, unless the
// window is silent). Polls `cancel` once per frame. [worker]
std::expected<std::vector<float>, NoteAnalysisError> note_onset_flux(
    const PitchTrack& track, const pcm::AudioBuffer& audio, std::span<const PitchFrame> frames,
    const pcm::CancelToken& cancel);

}  // namespace pitch
