/*
 * Passes one frame's arguments unchanged to the kernel, giving it a plain function for baseline
 * callers.
 */
#include "bank_frame_kernel.h"

namespace synth::filter_bank {

double frame_baseline(const FrameLanes& lanes, const float* levels, const float* offsets, double x,
                      double gain, float* out) noexcept {
  return frame(lanes, levels, offsets, x, gain, out);
}

}  // namespace synth::filter_bank
