#pragma once
// Offline time stretch of one channel without changing its pitch: STFT with
// phase propagation locked to the spectral peaks and weighted overlap-add,
// normalised by the summed squared window. Frames reuse the vocoder's own
// buffers and one FFT plan; not for the audio thread (push and finish grow
// their output).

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
  ~PhaseVocoder();
  PhaseVocoder(const PhaseVocoder&);
  PhaseVocoder& operator=(const PhaseVocoder&);

  // Set before the first push: output duration / input duration.
  void set_ratio(float ratio) noexcept { ratio_ = ratio; }
  // Input samples between analysed frames (at least 1).
  void set_analysis_hop(std::uint64_t hop) noexcept { analysis_hop_ = hop < 1 ? 1 : hop; }

  // Appends samples and returns the output their complete frames release. [worker]
  std::vector<float> push(std::span<const float> samples);
  // Completes the output (round(ratio x input length) samples in total) and resets
  // for another signal with the same configuration. [worker]
  std::vector<float> finish();

  std::uint64_t fft_size() const noexcept { return n_; }
  std::uint64_t hop() const noexcept { return hop_; }
  std::uint64_t analysis_hop() const noexcept { return analysis_hop_; }
  float ratio() const noexcept { return ratio_; }

 private:
  void process_frame(std::size_t offset, std::vector<float>& out);
  // Where in the frame (N input samples) a lone attack sits, as a sample index.
  std::optional<double> attack_centre(std::span<const float> frame) const;
  // Synthesis phases for a frame holding an attack at `centre`.
  void place_attack(double centre, std::uint64_t out_pos, const float* phase);
  void reset();

  std::uint64_t n_;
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
  std::vector<float> input_;
  std::vector<float> out_accum_;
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
