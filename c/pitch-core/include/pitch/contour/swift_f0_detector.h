#pragma once
// SwiftF0Detector: the default ContourDetector, running the SwiftF0 0.3.0 pitch
// model through ONNX Runtime on the 16000 Hz signal in 30 s chunks. One session
// per detector, shared by concurrent detections (one model run at a time); a run
// in progress stops when the detection's token is cancelled.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>

#include "pitch/contour/contour_detector.h"

namespace onnx {
class Runtime;
}

namespace pitch {

inline constexpr std::uint64_t SWIFT_F0_MODEL_BYTES = 135090;
inline constexpr float SWIFT_F0_LOWEST_PITCH = 46.875f;    // Hz: min_hz is raised to this
inline constexpr float SWIFT_F0_HIGHEST_PITCH = 2093.75f;  // Hz: max_hz is lowered to this
inline constexpr float SWIFT_F0_ONE_BIN = 1.0412452f;      // max_hz / min_hz must reach this

class SwiftF0Detector final : public ContourDetector {
 public:
  // The model from `model_path`, else the one this build embeds (a build names one
  // at configure time; without it the call is ModelUnavailable). Threads: 1..=64
  // intra-op threads, checked before any file is read. The model must be the
  // exact file (length and SHA-256): ModelIdentity otherwise. [worker]
  static std::expected<std::shared_ptr<SwiftF0Detector>, PitchAnalysisError> create(
      const onnx::Runtime& runtime, const std::optional<std::filesystem::path>& model_path,
      int threads);

  // Whether `create` has a model to read: `model_path` names a regular file of the
  // model's length, or, without a path, this build embeds one. The digest is left
  // to `create`. [any thread; reads file metadata only]
  static bool model_at_hand(const std::optional<std::filesystem::path>& model_path) noexcept;

  ~SwiftF0Detector() override;

  PitchDetector detector() const noexcept override { return PitchDetector::SwiftF0; }

  // The thresholds' bounds are first narrowed to the model's range. [worker]
  std::expected<PitchTrack, PitchAnalysisError> detect(
      const pcm::AudioBuffer& source, ContourThresholds thresholds, const pcm::CancelToken& cancel,
      const PitchProgress& progress) const override;

  // The session and its lock; only the library's factory makes one.
  struct State;
  explicit SwiftF0Detector(std::unique_ptr<State> state);

 private:
  std::unique_ptr<State> state_;
};

}  // namespace pitch
