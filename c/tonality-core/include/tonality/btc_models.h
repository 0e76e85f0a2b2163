#pragma once
// The neural chord path: the two-file chord model (a front end from raw audio to a
// log-magnitude constant-Q spectrogram, and a classifier over 170 chord classes),
// verified by size and SHA-256 before anything loads, run through ONNX Runtime in
// ten-second chunks into posterior frames.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "onnx/runtime_identity.h"
#include "onnx/session.h"
#include "pcm/audio_buffer.h"
#include "resample/resample_error.h"
#include "tonality/posterior.h"

namespace tonality {

inline constexpr std::string_view kBtcClassifierFile = "btc-170-log-cqt.onnx";
inline constexpr std::string_view kBtcFrontEndFile = "btc-170-cqt.onnx";
inline constexpr std::string_view kChordModelPathVariable = "TAMBLIN_CHORD_MODEL_PATH";

inline constexpr std::uint32_t kBtcModelRate = 22050;    // Hz
inline constexpr std::size_t kBtcChunkSamples = 220500;  // ten seconds
inline constexpr std::size_t kBtcFramesPerChunk = 108;
inline constexpr std::size_t kBtcCqtBins = 144;
inline constexpr float kBtcFrameStep = 0.09259259f;  // 10 / 108 s
inline constexpr float kBtcFillValue = -2.227988f;   // log_cqt past the valid audio
inline constexpr float kBtcProgressShare = 0.88f;

// Either a resampler error (shown by its own text) or an inference failure whose
// text begins "BTC chord inference: ".
struct ChordInferenceError {
  enum class Kind { Resample, Inference };
  Kind kind = Kind::Inference;
  resample::ResampleError resample;
  std::string text;

  static ChordInferenceError inference(std::string text) {
    return {Kind::Inference, {}, std::move(text)};
  }
  static ChordInferenceError from_resample(resample::ResampleError e) {
    return {Kind::Resample, std::move(e), {}};
  }
  bool operator==(const ChordInferenceError&) const = default;
};
std::string error_text(const ChordInferenceError& e);
std::ostream& operator<<(std::ostream& os, const ChordInferenceError& e);

// A model file's pinned size and lowercase hexadecimal SHA-256.
struct ModelFileIdentity {
  std::uint64_t size = 0;
  std::string sha256;
};

// The identities the pair is checked against.
struct BtcModelIdentities {
  ModelFileIdentity classifier{13'039'757, {}};
  ModelFileIdentity front_end{1'894'355, {}};
};

// The identities fixed by the build (the digests come from the configuration; a
// build that names no shipped model has empty digests, so every model is refused
// with a digest mismatch). [any thread]
BtcModelIdentities shipped_btc_model_identities();

struct BtcModelPair {
  onnx::Session front_end;   // "audio", "valid_samples" -> "log_cqt"
  onnx::Session classifier;  // "log_cqt" -> "logits"
};

// "btc-170-cqt.onnx" in the classifier's folder ("." for a bare file name).
// [any thread]
std::filesystem::path btc_front_end_path(const std::filesystem::path& model_path);

// Whether both files of the pair exist, each as a plain file or as its packed
// twin. Says nothing of their contents: the loader checks those. [worker]
bool btc_model_pair_present(const std::filesystem::path& model_path);

// Checks both files, binds ONNX Runtime (the exact library when given, else the
// pinned build found first in onnx::runtime_search_dirs of the model path) and
// opens both sessions. [worker]
std::expected<BtcModelPair, ChordInferenceError> load_btc_models(
    const std::filesystem::path& model_path, const std::optional<onnx::RuntimeIdentity>& runtime,
    const BtcModelIdentities& identities = shipped_btc_model_identities());

// Size first (a truncated file is a size mismatch), then digest. A packed file
// whose header claims another size or digest is refused before it is decoded. [worker]
std::expected<void, ChordInferenceError> check_model_file(const std::filesystem::path& path,
                                                          std::uint64_t expected_size,
                                                          std::string_view expected_digest);

// The options every chord model session is made with: the suite's shared
// session options with min(processors, 8) intra-op threads. The runtime must be
// bound. [worker]
std::expected<onnx::SessionBuilder, ChordInferenceError> btc_session_builder();

// One session with btc_session_builder's options, from the file or its packed
// twin (unpacked under the identity's size and digest); the runtime must be
// bound. [worker]
std::expected<onnx::Session, ChordInferenceError> open_btc_session(
    const std::filesystem::path& path, const ModelFileIdentity& identity);

// Progress of the inference: fraction of the analysis (0 .. 0.88, determinate) and
// the chunk counters.
struct ChordInferenceProgress {
  float fraction = 0.0f;
  bool determinate = true;
  std::size_t chunk = 0;   // chunks done
  std::size_t chunks = 0;  // all chunks
};
using ChordInferenceProgressSink = std::function<void(const ChordInferenceProgress&)>;

// Model frames carrying real audio for a chunk of n valid samples. [any thread]
constexpr std::size_t valid_frame_count(std::size_t n) noexcept {
  const std::size_t f = (n + 1) / 2048;
  return (f < 107 ? f : 107) + 1;
}

// Copy of output `name` as 108 x width floats; errors name the output. [any thread]
std::expected<std::vector<float>, ChordInferenceError> extract_frame_tensor(
    std::span<const onnx::OutputTensor> outputs, std::string_view name, std::size_t width);

// Posterior frames of the whole song (mono, 22050 Hz, chunks of ten seconds);
// refuses rates outside 8000 .. 192000 Hz. [worker]
std::expected<std::vector<PosteriorFrame>, ChordInferenceError> infer_btc_posteriors(
    const BtcModelPair& models, const pcm::AudioBuffer& audio,
    const ChordInferenceProgressSink& progress);

}  // namespace tonality
