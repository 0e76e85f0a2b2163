// Built with -mavx (never -mfma): eight lanes a vector, the same operations per lane as the
// baseline build; groups of 32 outputs (a block's lowpass at once), then of 8.
#include <cstddef>

namespace synth::return_sums {
namespace {
constexpr std::size_t kWidth = 8;
constexpr std::size_t kWideVectors = 4;
constexpr std::size_t kVectors = 1;
}  // namespace
}  // namespace synth::return_sums

#include "running_sums_kernel.h"

namespace synth::return_sums {

const Filters kAvx{halfband, lowpass};

}  // namespace synth::return_sums
