#pragma once
// The fixed chain that cleans and emphasises a bass take before transcription:
// a noise gate at a threshold taken from the material, a compressor, the drive
// stage and a peaking boost at 800 Hz. Every stage's output is kept: the gated
// take is the raw model input, the equalised one the enhanced input.

#include <expected>
#include <span>
#include <string>

#include "pcm/audio_buffer.h"

namespace grumbolt {

// The four stage outputs, each interleaved, with the layout and rate of the input.
struct EnhancedBass {
  pcm::AudioBuffer gated;
  pcm::AudioBuffer compressed;
  pcm::AudioBuffer shaped;
  pcm::AudioBuffer equalised;
};

// Conforms `audio` to mono (no resampling) and runs the four stages; the error
// is the conform step's text. Rate 0 or no samples pass every stage unchanged.
// [worker]
std::expected<EnhancedBass, std::string> enhance_bass_audio(const pcm::AudioBuffer& audio);

// Gate threshold in dB from the 50 ms RMS levels of the take, within -48..-28;
// -90 for an empty take or rate 0. [worker]
float estimate_gate_threshold(const pcm::AudioBuffer& audio);

// The value at index min(round(clamp(q, 0, 1) x (n - 1)), n - 1) of ascending
// `sorted`; 0 when it is empty. [any thread]
float percentile_of_sorted(std::span<const float> sorted, double q) noexcept;

// The single stages on interleaved copies of any layout, outputs clamped to
// -1..1. The gate runs one detector over all channels; the compressor links
// the first two channels and levels any further channel on its own; drive and
// equaliser run channel by channel. [worker]
pcm::AudioBuffer gate_bass_stage(const pcm::AudioBuffer& audio);
pcm::AudioBuffer compress_bass_stage(const pcm::AudioBuffer& audio);
pcm::AudioBuffer shape_bass_stage(const pcm::AudioBuffer& audio);
pcm::AudioBuffer equalise_bass_stage(const pcm::AudioBuffer& audio);

}  // namespace grumbolt
