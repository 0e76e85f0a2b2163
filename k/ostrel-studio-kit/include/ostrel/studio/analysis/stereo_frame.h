#pragma once
// One stereo sample frame as the meter snapshot and the stored analysis frames hold it.

namespace ostrel::studio {

struct StereoFrame {
  float left = 0.0f;
  float right = 0.0f;
};
static_assert(sizeof(StereoFrame) == 8);

}  // namespace ostrel::studio
