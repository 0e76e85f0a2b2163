#pragma once
// Whether a transcribed note comes from the keyboard stem: per quarter-second
// block, is the stem audible in the mix; per note, how much of the note's
// harmonic energy lies in the stem rather than in the rest of the mix. [worker]

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pitch/transcription/transcribed_note.h"

namespace dovrel {

enum class EvidenceVerdict : std::uint8_t { Keep = 0, Confirm = 1, Reject = 2 };

// Sum over harmonics h = lo..hi of the energy of bins max(c, 1) - 1 .. c + 1,
// c = round(f0 h 2048 / rate), divided by h; a harmonic reaching past the
// spectrum adds nothing. [any thread]
float harmonic_energy(std::span<const float> magnitudes, float f0, std::uint32_t sample_rate,
                      int lo, int hi);

// The verdict of a note's stem share, given whether its block's neighbourhood
// is active (at least 60 % flagged) and its own block flagged. [any thread]
EvidenceVerdict evidence_verdict(float share, bool active, bool flagged, float confidence,
                                 float tau);

// Borrows both mono signals (same rate); they must outlive it.
class KeyboardEvidence {
 public:
  KeyboardEvidence(std::span<const float> mix, std::span<const float> stem,
                   std::uint32_t sample_rate);

  EvidenceVerdict classify(const pitch::TranscribedNote& note, float tau) const;

  std::size_t block_length() const noexcept { return block_; }
  const std::vector<std::uint8_t>& flags() const noexcept { return flags_; }
  bool any_flag() const noexcept;

 private:
  std::span<const float> mix_;
  std::span<const float> stem_;
  std::uint32_t rate_;
  std::size_t block_;
  std::vector<std::uint8_t> flags_;
};

}  // namespace dovrel
