#pragma once
// One frame of stereo samples, as track sources hand them to the renderer.

namespace playback {

struct StereoFrame {
  float left = 0.0f;
  float right = 0.0f;

  friend bool operator==(const StereoFrame&, const StereoFrame&) = default;
};

}  // namespace playback
