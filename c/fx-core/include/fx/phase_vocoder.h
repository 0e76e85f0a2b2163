#pragma once
// Offline time stretch without changing the pitch: STFT with phase propagation
// locked to the spectral peaks and weighted overlap-add, normalised by the summed
// squared window. Several channels stretch together: every channel's bins turn by
// the same angle, one complex multiplication a bin, so the phase relation between
// channels (their image) is kept and channels that were equal stay equal to the
// bit. The angles come from what cannot cancel between channels: the peaks from
// the channels' summed power, each peak's frequency from the channel loudest
// there, and attacks from the summed energy, so a side-only or anti-phase sound
// turns as a centred one does. Frames reuse the vocoder's own buffers and one FFT
// plan; not for the audio thread (push and finish grow their output).

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace fft {
class Radix2Plan;
}

namespace fx {

class PhaseVocoder {
 public:
  // FFT size: the next power of two >= fft_size, at least 2. The rate is accepted
  // for symmetry with the other stages and changes nothing. [worker]
  PhaseVocoder(float sample_rate, std::uint64_t fft_size);
  // `channels` (at least 1) stretched together through push_channels. [worker]
  PhaseVocoder(float sample_rate, std::uint64_t fft_size, std::size_t channels);
  ~PhaseVocoder();
  PhaseVocoder(const PhaseVocoder&);
  PhaseVocoder& operator=(const PhaseVocoder&);

  // Set before the first push: output duration / input duration.
  void set_ratio(float ratio) noexcept { ratio_ = ratio; }
  // Input samples between analysed frames (at least 1).
  void set_analysis_hop(std::uint64_t hop) noexcept { analysis_hop_ = hop < 1 ? 1 : hop; }

  // Appends samples and returns the output their complete frames release; push and
  // finish serve a one-channel vocoder (nothing for more channels). [worker]
  std::vector<float> push(std::span<const float> samples);
  // Completes the output (round(ratio x input length) samples in total) and resets
  // for another signal with the same configuration. [worker]
  std::vector<float> finish();
  // The same for every channel at once: one span per channel, all of one length.
  // [worker]
  std::vector<std::vector<float>> push_channels(std::span<const std::span<const float>> channels);
  std::vector<std::vector<float>> finish_channels();

  std::uint64_t fft_size() const noexcept { return n_; }
  std::size_t channels() const noexcept { return channels_; }
  std::uint64_t hop() const noexcept { return hop_; }
  std::uint64_t analysis_hop() const noexcept { return analysis_hop_; }
  float ratio() const noexcept { return ratio_; }

 private:
  // Where one frame lands in the output.
  struct FrameSpan {
    std::uint64_t out_pos;        // output position of this frame
    std::uint64_t synthesis_hop;  // output samples since the previous frame
  };

  void process_frame(std::size_t offset, std::vector<std::vector<float>>& out);
  // Each channel's windowed frame at `offset` into its spectrum, and the channels'
  // summed power per bin.
  void analyse_channels(std::size_t offset);
  FrameSpan place_frame();
  // Where in the frame at `offset` a lone attack sits (a sample index), from the
  // channels' summed energy.
  std::optional<double> attack_centre(std::size_t offset) const;
  // Turns for a frame holding an attack at `centre`: a shift to the time the map
  // gives it.
  void place_attack(double centre, std::uint64_t out_pos);
  // Turns that carry every peak region on by its peak's frequency.
  void propagate_peaks(std::uint64_t synthesis_hop);
  std::size_t find_peaks();
  // Phase advance of bin k over the analysis hop in the channel loudest there.
  float peak_advance(std::size_t k) const;
  // Every channel's spectrum turned, back to time and added into its accumulator.
  void synthesise_channels();
  void release_output(std::uint64_t out_pos, std::vector<std::vector<float>>& out);
  void drain_frames(std::vector<std::vector<float>>& out);
  void reset();

  std::uint64_t n_;
  std::size_t channels_ = 1;
  std::uint64_t hop_;
  std::uint64_t analysis_hop_;
  std::shared_ptr<const fft::Radix2Plan> plan_;  // immutable: copies share it
  std::vector<float> window_;
  std::vector<float> omega_;  // 2πk/N per bin
  // Per channel: the frame being processed (N values, the spectrum after analysis)
  // and the previous frame's spectrum (bins only).
  std::vector<std::vector<float>> re_, im_;
  std::vector<std::vector<float>> prev_re_, prev_im_;
  std::vector<float> power_;            // summed over channels, per bin
  std::vector<std::size_t> peak_bins_;  // local maxima of power_, ascending
  // The angle every channel's bin turns by (radians, in [-π, π)), kept from frame
  // to frame, and its cosine and sine for this frame.
  std::vector<float> turn_;
  std::vector<float> turn_cos_, turn_sin_;
  bool turned_ = false;  // false: this frame keeps the analysis phases (the first one)
  std::vector<std::vector<float>> input_;      // per channel
  std::vector<std::vector<float>> out_accum_;  // per channel
  std::vector<float> window_sum_;
  std::uint64_t frames_pushed_ = 0;
  std::uint64_t analysis_pos_ = 0;
  std::uint64_t last_out_pos_ = 0;
  std::uint64_t emitted_ = 0;
  float ratio_ = 1.0f;
  bool first_frame_ = true;
};

// Linear interpolation of `source` at positions i x step for i in [start, end);
// `last` (< source length) bounds the read index. [any thread]
std::vector<float> resample_linear(std::span<const float> source, double step, std::size_t last,
                                   std::size_t start, std::size_t end);

}  // namespace fx
