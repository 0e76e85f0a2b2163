#pragma once
// Outcomes of a mapping's preflight and installation on a modular instrument, as the
// instrument contract also reports them. The resource accounting's refusals are 0 (a
// credit does not cover the amounts) and 1 (an amount overflows).

#include <cstdint>

namespace synth {

inline constexpr std::uint32_t kMappingReady = 10;          // ready / installed
inline constexpr std::uint32_t kMappingNotApplicable = 7;   // installed, coverage or shapes
inline constexpr std::uint32_t kMappingStagedMismatch = 8;  // the twin or the claims
inline constexpr std::uint32_t kMappingInvalid = 9;         // a control or settings change

}  // namespace synth
