#pragma once
// Offline time stretch without changing the pitch: STFT with phase propagation
// locked to the spectral peaks and weighted overlap-add, normalised by the summed
// squared window. Several channels stretch together: the peaks, their phase
// advance and the attacks come from the channels' mean, and every channel's bins
// turn by the same angle, so the phase relation between channels (their image)
// is kept and channels that were equal stay equal to the bit. One channel is its
// own mean. Frames reuse the vocoder's own buffers and one FFT plan; not for the
// audio thread (push and finish grow their output).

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
  void process_frame(std::size_t offset, std::vector<std::vector<float>>& out);
  // Where in the frame (N input samples) a lone attack sits, as a sample index.
  std::optional<double> attack_centre(std::span<const float> frame) const;
  // Synthesis phases (and turns) for a frame holding an attack at `centre`.
  void place_attack(double centre, std::uint64_t out_pos, const float* phase);
  // The channels' mean of the frame at `offset` into mean_ (one channel: none).
  void mean_frame(std::size_t offset);
  void drain_frames(std::vector<std::vector<float>>& out);
  void reset();

  std::uint64_t n_;
  std::size_t channels_ = 1;
  std::uint64_t hop_;
  std::uint64_t analysis_hop_;
  std::shared_ptr<const fft::Radix2Plan> plan_;  // immutable: copies share it
  std::vector<float> window_;
  std::vector<float> omega_;              // 2πk/N per bin
  std::vector<float> re_, im_;            // the frame being processed
  std::vector<float> magnitude_, phase_;  // its analysis, per bin
  std::vector<std::size_t> peak_bins_;    // its local maxima, ascending
  std::vector<float> prev_phase_;
  std::vector<float> synth_phase_;
  // How far each bin of the mean turned this frame (applied to every channel), and
  // whether this frame copies the analysis phases instead (the first one).
  std::vector<float> turn_;
  bool copy_phases_ = false;
  std::vector<float> mean_;                     // the mean frame, N samples
  std::vector<float> channel_phase_;            // scratch for one channel's phases
  std::vector<std::vector<float>> input_;       // per channel
  std::vector<std::vector<float>> out_accum_;   // per channel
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
