/*
 * Decides whether a transcribed note is backed by the separated keyboard stem or belongs to the
 * rest of the mix. The constructor flags quarter-second blocks in which the stem carries real
 * energy. classify looks at the flags around a note, compares harmonic energy in the stem with
 * that in the residual, and leaves the decision to evidence_verdict. Mix and stem are held as
 * spans, so their samples must outlive the object.
 */
#include "dovrel/service/keyboard_evidence.h"

#include <algorithm>
#include <cmath>

#include "spectrum/feature_frames.h"

namespace dovrel {

namespace {

float mean_square(std::span<const float> x) {
  if (x.empty()) return 0.0f;
  float sum = 0.0f;
  for (float v : x) sum += v * v;
  return sum / static_cast<float>(x.size());
}

std::size_t ceil_div(std::size_t a, std::size_t b) { return (a + b - 1) / b; }

}  // namespace

// Sums the energy of harmonics lo to hi, each over three bins of a 2048-point spectrum and
// weighted by 1/h. For 440 Hz at 22050 Hz the first harmonic falls at 40.87, so bins 40 to 42 are
// read; the second centres on bin 82 and counts half. Harmonics past the spectrum are skipped.
float harmonic_energy(std::span<const float> magnitudes, float f0, std::uint32_t sample_rate,
                      int lo, int hi) {
  if (sample_rate == 0) return 0.0f;
  float total = 0.0f;
  for (int h = lo; h <= hi; ++h) {
    const float c_real = std::round(f0 * static_cast<float>(h) * 2048.0f /
                                    static_cast<float>(sample_rate));
    // The comparison also sends NaN to 0, since converting it to an integer would be undefined.
    const std::size_t c = c_real > 0.0f ? static_cast<std::size_t>(c_real) : 0;
    if (c + 1 >= magnitudes.size()) continue;
    float sum = 0.0f;
    for (std::size_t b = std::max<std::size_t>(c, 1) - 1; b <= c + 1; ++b)
      sum += magnitudes[b] * magnitudes[b];
    total += sum / static_cast<float>(h);
  }
  return total;
}

EvidenceVerdict evidence_verdict(float share, bool active, bool flagged, float confidence,
                                 float tau) {
  // With a share this high, a flag on the note's own block is enough to keep it even if its
  // surroundings are inactive. An active but unflagged note falls through and is kept by the 0.5
  // test.
  if (share >= 0.75f) {
    if (!active || flagged) return flagged ? EvidenceVerdict::Keep : EvidenceVerdict::Reject;
  } else if (!active) {
    return EvidenceVerdict::Reject;
  }
  // With tau 0.5, a share of 0.2 needs a confidence of 0.58. A flagged, active note with share
  // 0.05 and confidence 0.75 only reaches Confirm.
  if (share >= 0.5f || (share >= 0.12f && confidence >= tau + 0.08f)) return EvidenceVerdict::Keep;
  if (flagged && share >= 0.04f && confidence >= 0.7f) return EvidenceVerdict::Confirm;
  return EvidenceVerdict::Reject;
}

KeyboardEvidence::KeyboardEvidence(std::span<const float> mix, std::span<const float> stem,
                                   std::uint32_t sample_rate)
    : mix_(mix), stem_(stem), rate_(sample_rate),
      block_(std::max<std::size_t>(sample_rate / 4, 1)) {
  if (stem.empty()) return;
  // Counts only blocks that begin inside both signals, so the subspans below never start past an
  // end. The last block may be partial.
  const std::size_t blocks = std::min(ceil_div(mix.size(), block_), ceil_div(stem.size(), block_));
  flags_.resize(blocks, 0);
  for (std::size_t j = 0; j < blocks; ++j) {
    const std::size_t a = j * block_;
    const float k = mean_square(stem.subspan(a, std::min(a + block_, stem.size()) - a));
    const float m = mean_square(mix.subspan(a, std::min(a + block_, mix.size()) - a));
    // The stem needs a thousandth of the mix's energy and an RMS of at least 0.0025, which keeps
    // faint separation residue from raising a flag.
    flags_[j] = k >= std::max(0.001f * m, 6.25e-6f) ? 1 : 0;
  }
}

bool KeyboardEvidence::any_flag() const noexcept {
  return std::any_of(flags_.begin(), flags_.end(), [](std::uint8_t f) { return f != 0; });
}

EvidenceVerdict KeyboardEvidence::classify(const pitch::TranscribedNote& note, float tau) const {
  const auto c = static_cast<std::size_t>(static_cast<double>(rate_) *
                                          static_cast<double>(note.start_ms) / 1000.0);
  const std::size_t j = c / block_;
  if (j >= flags_.size()) return EvidenceVerdict::Reject;
  const std::size_t from = j >= 4 ? j - 4 : 0;
  const std::size_t to = std::min(j + 5, flags_.size());
  std::size_t set = 0;
  for (std::size_t b = from; b < to; ++b) set += flags_[b];
  // Integer form of a 60 percent test: a full window of nine blocks needs six flags, and the
  // five-block window at the start needs three.
  const bool active = 5 * set >= 3 * (to - from);
  const bool flagged = flags_[j] != 0;
  if (!active && !flagged) return EvidenceVerdict::Reject;
  const std::size_t end = std::min({stem_.size(), mix_.size(), c + 2048});
  if (c >= end) return EvidenceVerdict::Reject;

  const float f0 = 440.0f * std::exp2((static_cast<float>(note.pitch) - 69.0f) / 12.0f);
  const auto stem_window = stem_.subspan(c, end - c);
  std::vector<float> residual(end - c);
  // Subtracting the stem leaves the other instruments, which holds only while mix and stem are
  // aligned sample for sample.
  for (std::size_t i = 0; i < residual.size(); ++i) residual[i] = mix_[c + i] - stem_window[i];
  const float hk =
      harmonic_energy(spectrum::frame_magnitude_spectrum(stem_window, 2048), f0, rate_, 1, 4);
  const float hr =
      harmonic_energy(spectrum::frame_magnitude_spectrum(residual, 2048), f0, rate_, 1, 4);
  // The small constant avoids 0/0 when both parts are silent; the share is then 0.
  const float share = hk / (hr + hk + 1e-12f);
  return evidence_verdict(share, active, flagged, note.confidence, tau);
}

}  // namespace dovrel
