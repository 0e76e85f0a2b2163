#pragma once
// One spectrum snapshot of 8192 stereo frames: 48 log-spaced band powers with their
// left/right cross term, four broad tonal levels, a smoothed 241-point curve for
// drawing and the stereo correlation. Every analysis of the mix bus (tracks, offline
// jobs, the scope service) goes through this one analyser.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fft/prepared_fft.h"
#include "nattle/model/scope_frame.h"

namespace nattle {

inline constexpr std::size_t kSpectrumFrames = 8192;
inline constexpr std::size_t kSpectrumBands = 48;
inline constexpr std::size_t kTonalGroups = 4;
inline constexpr std::size_t kCurvePoints = 241;
// What silence reads in the tonal levels and the curve (dB).
inline constexpr float kSpectrumFloorDb = -120.0f;

// The powers of one band, on the scale where a sine of amplitude a gives 1.5 a^2
// (its peak bin a^2 plus a^2 / 4 from each neighbour of the Hann main lobe).
struct BandPower {
  float power_left = 0.0f;
  float power_right = 0.0f;
  float cross = 0.0f;
};

// A band's mid and side powers on the same scale: (left + right) / 4 plus or minus
// cross / 2, each at least 0 (NaN reads as 0).
struct MidSidePower {
  double mid = 0.0;
  double side = 0.0;
};
MidSidePower mid_side_power(const BandPower& band) noexcept;  // [any thread]

struct SpectrumAnalysis {
  std::array<BandPower, kSpectrumBands> bands{};
  // dB: low 25..155 Hz, low-mid 155..950 Hz, high-mid 950..5300 Hz, high 5300..18000 Hz.
  std::array<float, kTonalGroups> tonal{};
  // dB at 20 * 1000^(i / 240) Hz, i = 0..240.
  std::array<float, kCurvePoints> curve{};
  float correlation = 0.0f;
};

// The frequency of curve point i (Hz): 20 * 1000^(i / 240), 20 Hz to 20 kHz, shared by
// every view that draws on the curve's scale. [any thread]
double curve_frequency_hz(std::size_t i) noexcept;

// The periodic Hann window, the band edges, the prepared 8192-point complex transform
// and two scratch arrays. Built once per analysis job; an analysis writes the scratch,
// so one analyser serves one thread at a time.
class SpectrumAnalyzer {
 public:
  // Allocates; fails only by running out of memory. [any thread]
  SpectrumAnalyzer();

  // Upper edge of band m (Hz): 20 * 1000^((m + 1) / 48), sixteen bands per decade.
  double band_upper_edge(std::size_t m) const noexcept { return edges_[m]; }

 private:
  friend SpectrumAnalysis analyze_spectrum(SpectrumAnalyzer&, std::uint32_t, std::span<const float>,
                                           std::span<const float>, std::uint64_t) noexcept;
  friend SpectrumAnalysis analyze_spectrum_input(SpectrumAnalyzer&, std::uint32_t,
                                                 std::span<const ScopeFrame>) noexcept;
  friend SpectrumAnalysis analyze_spectrum_output(SpectrumAnalyzer&, std::uint32_t,
                                                  std::span<const ScopeFrame>) noexcept;
  // Windows one frame into the scratch and adds it to the raw-frame sums.
  void put_frame(std::size_t n, float l, float r) noexcept;
  // Transforms the filled scratch and reads the snapshot off it.
  SpectrumAnalysis finish(std::uint32_t rate) noexcept;
  // The first 8192 records' pair of channels named by the two members.
  SpectrumAnalysis analyze_history(std::uint32_t rate, std::span<const ScopeFrame> records,
                                   float ScopeFrame::*left, float ScopeFrame::*right) noexcept;

  fft::PreparedFft fft_;
  std::vector<float> window_;
  std::vector<float> re_;
  std::vector<float> im_;
  std::array<double, kSpectrumBands> edges_{};
  // Raw-frame sums for the correlation, filled with the scratch arrays.
  double s_lr_ = 0.0;
  double s_ll_ = 0.0;
  double s_rr_ = 0.0;
};

// The 8192 frames of a stereo source from frame `start` (frames past the end of either
// channel count as silence) at `rate` Hz. Allocates nothing. [any thread]
SpectrumAnalysis analyze_spectrum(SpectrumAnalyzer& analyzer, std::uint32_t rate,
                                  std::span<const float> left, std::span<const float> right,
                                  std::uint64_t start) noexcept;
// The same over the first 8192 records' input pair, respectively output pair; fewer than
// 8192 records is a broken invariant. Allocates nothing. [any thread]
SpectrumAnalysis analyze_spectrum_input(SpectrumAnalyzer& analyzer, std::uint32_t rate,
                                        std::span<const ScopeFrame> records) noexcept;
SpectrumAnalysis analyze_spectrum_output(SpectrumAnalyzer& analyzer, std::uint32_t rate,
                                         std::span<const ScopeFrame> records) noexcept;

}  // namespace nattle
