// Four lanes a vector: the 128-bit registers every x86-64 processor has; groups of 16
// outputs, then of 8.
#include <cstddef>

namespace synth::return_sums {
namespace {
constexpr std::size_t kWidth = 4;
constexpr std::size_t kWideVectors = 4;
constexpr std::size_t kVectors = 2;
}  // namespace
}  // namespace synth::return_sums

#include "running_sums_kernel.h"

namespace synth::return_sums {

const Filters kBaseline{halfband, lowpass};

}  // namespace synth::return_sums
