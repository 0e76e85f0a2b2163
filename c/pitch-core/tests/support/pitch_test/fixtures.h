#pragma once
// What the pitch tests share: small generated signals, thresholds, the real ONNX
// Runtime and the SwiftF0 stand-ins that scripts/make_test_models.py builds.
//
// Stand-in contract: "audio" [1, N], "fmin", "fmax" in; "pitch" (f64) and
// "confidence" (f32), [1, max(floor(N / 256), 1)], out. A frame's pitch is
// kStandInPitchScale x the mean |x| of its 256 samples; every confidence is
// fmin / 4096 + fmax / 2^26. Variants: input "signal" (renamed_input), outputs in
// the other order (swapped_outputs), one pitch frame too many (extra_frame), f32
// pitch (float_pitch), and a run whose work grows with |x[0]| (slow).

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "onnx/exact_runtime.h"
#include "onnx/session.h"
#include "pcm/audio_buffer.h"
#include "pitch/contour/contour_thresholds.h"

std::span<const std::byte> pitch_swift_f0_stand_in() noexcept;  // embedded by the build

namespace pitch_test {

inline constexpr double kStandInPitchScale = 10000.0;

inline std::filesystem::path model_path(const std::string& name) {
  return std::filesystem::path(PITCH_TEST_MODELS_DIR) / name;
}

inline std::filesystem::path real_runtime_path() {
  if (const char* env = std::getenv("ORT_DYLIB_PATH"); env && *env) return env;
  return std::filesystem::path(PITCH_SOURCE_ROOT) / "resources/linux-x64/libonnxruntime.so.1";
}

// The process's runtime, bound on first use; fails the test when it is missing.
inline const onnx::Runtime* bind_real_runtime() {
  const auto path = real_runtime_path();
  std::error_code ec;
  EXPECT_TRUE(std::filesystem::is_regular_file(path, ec))
      << "ONNX Runtime library missing at " << path.string() << ": run scripts/setup";
  auto identity = onnx::ExactRuntime::measure(path);
  if (!identity) {
    ADD_FAILURE() << identity.error();
    return nullptr;
  }
  auto bound = onnx::bind_exact_runtime(*identity);
  if (!bound) {
    ADD_FAILURE() << bound.error();
    return nullptr;
  }
  return onnx::bound_runtime();
}

inline pcm::AudioBuffer mono(std::vector<float> samples, std::uint32_t rate = 16000) {
  return pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::move(samples), rate);
}

// Open thresholds: every estimate inside 16..8000 Hz with any confidence and level voices.
inline pitch::ContourThresholds open_thresholds(bool repair = false) {
  return {16.0f, 8000.0f, 0.0f, -140.0f, repair};
}

// A square wave of `level` (|x| = level everywhere), so that the stand-in sees
// mean |x| = level in every frame.
inline std::vector<float> square(std::size_t n, float level) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = (i % 2 == 0) ? level : -level;
  return x;
}

}  // namespace pitch_test
