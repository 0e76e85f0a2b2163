#pragma once
// Programme loudness of a stereo signal in LUFS: momentary (400 ms), short-term
// (3 s) and gated integrated loudness, updated every 100 ms hop. The owner runs
// the K-weighting (see k_weighting.h), pushes the weighted frames and closes
// each hop; nothing here allocates after construction.

#include <array>
#include <cstdint>

#include "fx/loudness/k_weighting.h"

namespace fx::loudness {

// LUFS of a mean K-weighted energy per frame (left squared plus right squared):
// 10 log10(energy) - 0.691. [any thread]
double lufs_of_energy(double energy) noexcept;

class LoudnessMeter {
 public:
  // `rate` in Hz, clamped to 8000..768000 (NaN: 48000). [any thread]
  explicit LoudnessMeter(double rate) noexcept;

  // Frames per hop: 100 ms, (rate + 5) / 10.
  std::uint32_t hop() const noexcept { return hop_; }
  // Frames pushed since the last end_hop.
  std::uint32_t pending_frames() const noexcept { return pending_frames_; }

  // The filters whose output this meter expects; the owner runs them. [audio thread]
  KWeightingPair& weighting() noexcept { return weighting_; }

  // Adds one K-weighted frame. [audio thread]
  void push(double left_k, double right_k) noexcept {
    pending_sum_ += left_k * left_k + right_k * right_k;
    ++pending_frames_;
  }
  // Closes the hop: updates momentary, then (when a block passes the gates) the
  // integrated loudness, then after 30 hops the short-term loudness. [audio thread]
  void end_hop() noexcept;
  // Back to the state of construction, filters included. [audio thread]
  void reset() noexcept;

  // LUFS; minus infinity until computed (and for a silent block).
  float momentary() const noexcept { return momentary_; }
  float short_term() const noexcept { return short_term_; }
  float integrated() const noexcept { return integrated_; }

 private:
  static constexpr unsigned kHistory = 30;
  // One bin per 0.01 LU from -70 LUFS up; the loudest bin is index 1.
  static constexpr unsigned kBins = 11000;

  struct Hop {
    double sum = 0.0;
    std::uint32_t frames = 0;
  };
  struct Bin {
    double energy = 0.0;
    std::uint64_t blocks = 0;
  };

  void gate_block(double energy, double loudness) noexcept;

  KWeightingPair weighting_;
  std::uint32_t hop_;
  double pending_sum_ = 0.0;
  std::uint32_t pending_frames_ = 0;
  std::array<Hop, kHistory> history_{};  // ring, newest at newest_
  unsigned newest_ = 0;
  unsigned hops_ = 0;                  // saturates at kHistory
  std::array<Bin, kBins + 1> tree_{};  // Fenwick tree over bins 1..kBins
  double gated_energy_ = 0.0;
  std::uint64_t gated_blocks_ = 0;
  float momentary_, short_term_, integrated_;
};

}  // namespace fx::loudness
