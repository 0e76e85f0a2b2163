#pragma once
// The entry that integrates one block of 32 intervals: it prepares the block's channel
// data, checks the source bounds record, tries the affine carrier and falls back to the
// general mixture method. The certified arithmetic needs the default floating-point
// environment, so the entry clears a host's flush-to-zero and denormals-are-zero for the
// block and puts the host's setting back on every return; a rounding mode other than
// to-nearest cannot be certified here and is not applicable.
//
// The block's pieces are the `steps` object's:
//   bool prepare_channels();
//   AffineAttemptOutcome affine(PhaseMixtureWork&);            // intervals 0 .. 32
//   std::expected<MixtureBlockResult, PhaseMixtureIntegrationError> general(PhaseMixtureWork&);

#include <xmmintrin.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <variant>

#include "synth/phase_reconstruction/integration/affine/attempt.h"
#include "synth/phase_reconstruction/integration/results.h"

namespace synth {

struct BlockNotApplicable {
  std::uint8_t code = 2;
  friend bool operator==(const BlockNotApplicable&, const BlockNotApplicable&) = default;
};

// Integrated, Failed or NotApplicable, in this order.
using BlockIntegrationOutcome =
    std::variant<MixtureBlockResult, PhaseMixtureIntegrationError, BlockNotApplicable>;

using SourceBounds = std::array<double, 25>;

// Every bound finite and not negative (-0.0 passes). [audio thread]
inline bool source_bounds_valid(const SourceBounds& bounds) noexcept {
  for (double b : bounds) {
    if (!std::isfinite(b) || b < 0.0) return false;
  }
  return true;
}

// Saves the MXCSR register, clears flush-to-zero and denormals-are-zero while alive and
// restores the saved value when it ends.
class DefaultFloatEnvironment {
 public:
  static constexpr unsigned kFlushToZero = 0x8000;
  static constexpr unsigned kDenormalsAreZero = 0x0040;
  static constexpr unsigned kRoundingBits = 0x6000;

  DefaultFloatEnvironment() noexcept : saved_(_mm_getcsr()) {
    _mm_setcsr(saved_ & ~(kFlushToZero | kDenormalsAreZero));
  }
  ~DefaultFloatEnvironment() { _mm_setcsr(saved_); }
  DefaultFloatEnvironment(const DefaultFloatEnvironment&) = delete;
  DefaultFloatEnvironment& operator=(const DefaultFloatEnvironment&) = delete;

  bool rounds_to_nearest() const noexcept { return (saved_ & kRoundingBits) == 0; }

 private:
  unsigned saved_;
};

// [audio thread]
template <typename Steps>
BlockIntegrationOutcome integrate_block(const SourceBounds& bounds, const CompletionLimits& limits,
                                        PhaseMixtureWork& work, Steps& steps) noexcept {
  const DefaultFloatEnvironment environment;
  if (!environment.rounds_to_nearest()) return BlockNotApplicable{};
  // The panel stack holds 53 panels: a deeper search could not be completed.
  if (limits.maximum_depth > 52) return BlockNotApplicable{};
  if (!steps.prepare_channels()) return BlockNotApplicable{};
  if (!source_bounds_valid(bounds)) return BlockNotApplicable{};
  AffineAttemptOutcome affine = steps.affine(work);
  if (!affine) return affine.error();
  if (*affine) return **affine;
  auto general = steps.general(work);
  if (!general) return general.error();
  return *general;
}

}  // namespace synth
