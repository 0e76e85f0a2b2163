/*
 * Measures momentary, short-term and integrated loudness from weighted energy gathered in hops of
 * a tenth of a second. Each finished hop enters a ring, from which the two sliding readings are
 * summed. Once four hops exist, each new one also completes an overlapping block that goes through
 * the gates into the integrated value.
 */
#include "fx/loudness/loudness_meter.h"

#include <cmath>
#include <limits>

namespace fx::loudness {
namespace {

constexpr float kSilent = -std::numeric_limits<float>::infinity();

double clamped_rate(double rate) {
  if (std::isnan(rate)) return 48000.0;
  return rate < 8000.0 ? 8000.0 : rate > 768000.0 ? 768000.0 : rate;
}

double per_frame(double sum, std::uint64_t frames) {
  return sum / double(frames == 0 ? 1 : frames);
}

// floor((loudness + 70) * 100) as a bin offset, 0 below the floor and for NaN,
// saturating at the top bin.
unsigned bin_offset(double loudness, unsigned top) {
  const double b = std::floor((loudness + 70.0) * 100.0);
  if (!(b > 0.0)) return 0;
  return b >= double(top) ? top : unsigned(b);
}

}  // namespace

double lufs_of_energy(double energy) noexcept {
  return 10.0 * std::log10(energy) - 0.691;
}

LoudnessMeter::LoudnessMeter(double rate) noexcept
    : weighting_(clamped_rate(rate)),
      hop_((std::uint32_t(clamped_rate(rate)) + 5) / 10),
      momentary_(kSilent),
      short_term_(kSilent),
      integrated_(kSilent) {}

void LoudnessMeter::reset() noexcept {
  weighting_.reset();
  pending_sum_ = 0.0;
  pending_frames_ = 0;
  history_.fill({});
  newest_ = 0;
  hops_ = 0;
  tree_.fill({});
  gated_energy_ = 0.0;
  gated_blocks_ = 0;
  momentary_ = short_term_ = integrated_ = kSilent;
}

void LoudnessMeter::end_hop() noexcept {
  // The ring is filled backwards, so newest_ + i is the hop i steps ago.
  newest_ = newest_ == 0 ? kHistory - 1 : newest_ - 1;
  history_[newest_] = {pending_sum_, pending_frames_};
  pending_sum_ = 0.0;
  pending_frames_ = 0;
  if (hops_ < kHistory) ++hops_;
  if (hops_ < 4) return;

  auto sum_of = [this](unsigned count) {
    Hop total;
    for (unsigned i = 0; i < count; ++i) {
      const Hop& h = history_[(newest_ + i) % kHistory];
      total.sum += h.sum;
      total.frames += h.frames;
    }
    return total;
  };

  const Hop block = sum_of(4);
  // Silence gives zero energy and a loudness of minus infinity, which the gate below rejects.
  const double energy = per_frame(block.sum, block.frames);
  const double loudness = lufs_of_energy(energy);
  momentary_ = float(loudness);
  // Exactly -70 LUFS does not pass; neither does a NaN.
  if (loudness > -70.0) gate_block(energy, loudness);

  if (hops_ == kHistory) {
    const Hop all = sum_of(kHistory);
    short_term_ = float(lufs_of_energy(per_frame(all.sum, all.frames)));
  }
}

// The tree is a Fenwick tree with 0.01 LU bins, so adding a block and summing all blocks above a
// gate both take logarithmic time. A loudness of -23 has offset 4700 and index kBins - 4700.
// Offsets stop at kBins - 1, which keeps indices at 1 or more, as the loops require.
void LoudnessMeter::gate_block(double energy, double loudness) noexcept {
  gated_energy_ += energy;
  gated_blocks_ += 1;
  // Louder blocks sit at lower indices, so a prefix covers everything at or
  // above a gate.
  for (unsigned i = kBins - bin_offset(loudness, kBins - 1); i <= kBins; i += i & (0u - i)) {
    tree_[i].energy += energy;
    tree_[i].blocks += 1;
  }
  // The relative gate is 10 LU below the mean of all blocks above -70, so it moves with each block
  // and the sum is taken afresh.
  double gate = lufs_of_energy(per_frame(gated_energy_, gated_blocks_)) - 10.0;
  if (!(gate >= -70.0)) gate = -70.0;
  double sum = 0.0;
  std::uint64_t blocks = 0;
  for (unsigned i = kBins - bin_offset(gate, kBins - 1); i > 0; i -= i & (0u - i)) {
    sum += tree_[i].energy;
    blocks += tree_[i].blocks;
  }
  integrated_ = float(lufs_of_energy(per_frame(sum, blocks)));
}

}  // namespace fx::loudness
