#pragma once
// What an StftPlan shares between its copies and the accumulators made from it.

#include <cstddef>
#include <memory>
#include <vector>

#include "fft/real_forward_fft.h"
#include "fft/real_inverse_fft.h"

namespace fft::stft::detail {

struct StftPlanData {
  std::size_t frame_size = 0;
  std::size_t hop = 0;
  std::vector<float> window;
  std::shared_ptr<const RealForwardFft> forward;
  std::shared_ptr<const RealInverseFft> inverse;
};

}  // namespace fft::stft::detail
