/*
 * Runs an ONNX pitch model over a recording in bounded chunks and joins the results into one
 * track. Creation checks the model's size and digest before the runtime sees the bytes, then its
 * input and output names, which later runs rely on. A detection validates and narrows the
 * thresholds, prepares the analysis samples, then makes one locked model run per chunk and builds
 * a pitch frame from each output it keeps. Detections sharing a detector take turns chunk by
 * chunk, not recording by recording. A failed or cancelled detection returns an error and no
 * partial track.
 */
#include "pitch/contour/swift_f0_detector.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "base/poison_mutex.h"
#include "base/read_file.h"
#include "base/sha256.h"
#include "contour/detect_guard.h"
#include "contour/swift_f0/swift_f0_model.h"
#include "onnx/session.h"
#include "pitch/contour/analysis_pcm.h"

namespace pitch {

// Owned by the detector through a unique_ptr. Detection reaches it as const, which is why the lock
// has to be mutable.
struct SwiftF0Detector::State {
  explicit State(onnx::Session s) : session(std::move(s)) {}
  onnx::Session session;
  // One model run at a time; a run that ends abnormally leaves the session unusable.
  mutable base::PoisonMutex run_lock;
};

SwiftF0Detector::SwiftF0Detector(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defined here, where State is a complete type, because destroying the unique_ptr needs its full
// definition.
SwiftF0Detector::~SwiftF0Detector() = default;

namespace {

using detail::SwiftF0Chunk;

// Creation compares both lists whole with the session's names, so order and number count as well
// as spelling.
const std::vector<std::string> kInputNames = {"audio", "fmin", "fmax"};
const std::vector<std::string> kOutputNames = {"pitch", "confidence"};

std::string shape_text(const std::vector<std::int64_t>& shape) {
  return fmt::format("[{}]", fmt::join(shape, ", "));
}

struct ChunkOutput {
  std::vector<double> pitch;
  std::vector<float> confidence;
};

// One model run over `fed` (the chunk's samples with their context). Called with
// the run lock held.
std::expected<ChunkOutput, PitchAnalysisError> run_chunk(const onnx::Session& session,
                                                         std::span<const float> fed, float fmin,
                                                         float fmax,
                                                         const pcm::CancelToken& cancel) {
  if (cancel.is_cancelled()) return std::unexpected(PitchAnalysisError::cancelled());
  const onnx::InputTensor inputs[] = {
      {"audio", {1, static_cast<std::int64_t>(fed.size())}, fed},
      {"fmin", {}, std::span<const float>(&fmin, 1)},
      {"fmax", {}, std::span<const float>(&fmax, 1)},
  };
  auto outputs = session.run(inputs, kOutputNames, &cancel);
  // Cancellation is looked at before the run's own result, so a run cut short by the token is
  // reported as cancelled and not as an inference failure.
  if (cancel.is_cancelled()) return std::unexpected(PitchAnalysisError::cancelled());
  if (!outputs) {
    if (outputs.error().cancelled) return std::unexpected(PitchAnalysisError::cancelled());
    return std::unexpected(PitchAnalysisError::inference(std::move(outputs.error().message)));
  }
  // Looks outputs up by name, so their order does not matter here. The returned pointer refers
  // into `outputs` and is valid just as long as that vector is left alone.
  const auto find = [&](const std::string& name) -> onnx::OutputTensor* {
    for (auto& out : *outputs) {
      if (out.name == name) return &out;
    }
    return nullptr;
  };
  onnx::OutputTensor* pitch = find("pitch");
  if (!pitch)
    return std::unexpected(PitchAnalysisError::inference("SwiftF0 output is missing pitch"));
  onnx::OutputTensor* confidence = find("confidence");
  if (!confidence) {
    return std::unexpected(PitchAnalysisError::inference("SwiftF0 output is missing confidence"));
  }
  // Pitch is taken from f64 and confidence from f32, so the element types are settled before the
  // lengths of those vectors mean anything.
  if (pitch->element_type != onnx::ElementType::Float64) {
    return std::unexpected(
        PitchAnalysisError::inference("output pitch is not a 64-bit float tensor"));
  }
  if (confidence->element_type != onnx::ElementType::Float32) {
    return std::unexpected(
        PitchAnalysisError::inference("output confidence is not a 32-bit float tensor"));
  }
  // One output frame is expected per whole hop of fed samples, context included, and one for input
  // shorter than a hop.
  const std::uint64_t m = std::max<std::uint64_t>(fed.size() / ANALYSIS_HOP, 1);
  const std::vector<std::int64_t> expected = {1, static_cast<std::int64_t>(m)};
  // The caller indexes both vectors by frame number, so the data lengths are checked along with
  // the declared shapes.
  if (pitch->shape != expected || confidence->shape != expected || pitch->f64.size() != m ||
      confidence->f32.size() != m) {
    return std::unexpected(PitchAnalysisError::inference(
        fmt::format("SwiftF0 returned shapes {} and {} for {} frames", shape_text(pitch->shape),
                    shape_text(confidence->shape), m)));
  }
  return ChunkOutput{std::move(pitch->f64), std::move(confidence->f32)};
}

// Takes the thresholds by value because it narrows the range for its own use; the caller's
// settings stay as they were.
std::expected<PitchTrack, PitchAnalysisError> detect_swift_f0(const SwiftF0Detector::State& state,
                                                              const pcm::AudioBuffer& source,
                                                              ContourThresholds thresholds,
                                                              const pcm::CancelToken& cancel,
                                                              const PitchProgress& progress) {
  if (auto ok = thresholds.validate(); !ok) return std::unexpected(std::move(ok.error()));
  // The model's range: these bounds are fed to it and also decide voicing and repair.
  thresholds.min_hz = std::max(thresholds.min_hz, SWIFT_F0_LOWEST_PITCH);
  thresholds.max_hz = std::min(thresholds.max_hz, SWIFT_F0_HIGHEST_PITCH);
  // Narrowing can leave the range empty or inverted, for example when max_hz lies below the
  // model's lowest pitch. The factor also refuses a range that is valid but thinner than one bin.
  if (thresholds.max_hz < thresholds.min_hz * SWIFT_F0_ONE_BIN) {
    return std::unexpected(
        PitchAnalysisError::invalid_input("SwiftF0 range must cover at least one model bin"));
  }
  if (cancel.is_cancelled()) return std::unexpected(PitchAnalysisError::cancelled());
  auto prepared = prepare_analysis_pcm(source);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  const std::span<const float> signal = prepared->samples();
  const std::uint64_t frames_total = prepared->frame_count();
  std::vector<PitchFrame> frames;
  frames.reserve(frames_total);
  if (progress) progress(0, frames_total);

  for (std::uint64_t c = 0; c < detail::swift_f0_chunk_count(frames_total); ++c) {
    if (cancel.is_cancelled()) return std::unexpected(PitchAnalysisError::cancelled());
    const SwiftF0Chunk chunk = detail::swift_f0_chunk(c, frames_total, signal.size());
    // Starts out as the poisoned error and is overwritten by the lambda. If the lock refuses to
    // run the lambda after an earlier abnormal end, this initial value is what the caller
    // receives.
    std::expected<ChunkOutput, PitchAnalysisError> output =
        std::unexpected(PitchAnalysisError::inference("SwiftF0 session is poisoned"));
    // The lock covers just the model run. Frames are built and progress is reported outside it, so
    // another detection can use the session meanwhile and a slow progress callback does not hold
    // it up.
    state.run_lock.with_lock([&] {
      output =
          run_chunk(state.session, signal.subspan(chunk.fed_start, chunk.fed_end - chunk.fed_start),
                    thresholds.min_hz, thresholds.max_hz, cancel);
    });
    if (!output) return std::unexpected(std::move(output.error()));
    // Context frames of the run are dropped: every frame comes from exactly one run.
    const std::uint64_t skip = chunk.fed_start / ANALYSIS_HOP;
    // `k` counts frames of the whole signal and `j` frames of this run. With 4000 frames, chunk 1
    // delivers 1875 to 3749 but is fed from frame 1864, so frame 1875 is read from output 11 and
    // outputs 0 to 10 are passed over.
    for (std::uint64_t k = chunk.first_frame; k < chunk.end_frame; ++k) {
      const std::uint64_t j = k - skip;
      auto frame =
          build_pitch_frame(*prepared, k, output->pitch[j], output->confidence[j], thresholds);
      if (!frame) return std::unexpected(std::move(frame.error()));
      frames.push_back(std::move(*frame));
    }
    // The last chunk's end is clipped to the frame total, so the final report reads as complete.
    if (progress) progress(chunk.end_frame, frames_total);
  }
  if (cancel.is_cancelled()) return std::unexpected(PitchAnalysisError::cancelled());
  // `signal` views samples held by `prepared`, which is given away here, so nothing may read it
  // after this call.
  return finish_pitch_track(std::move(*prepared), std::move(frames), PitchDetector::SwiftF0,
                            thresholds);
}

}  // namespace

// The guard covers everything called during detection, so an exception thrown by the caller's
// progress callback also comes back as an Inference error.
std::expected<PitchTrack, PitchAnalysisError> SwiftF0Detector::detect(
    const pcm::AudioBuffer& source, ContourThresholds thresholds, const pcm::CancelToken& cancel,
    const PitchProgress& progress) const {
  return detail::guard_detect(
      [&] { return detect_swift_f0(*state_, source, thresholds, cancel, progress); });
}

std::expected<std::shared_ptr<SwiftF0Detector>, PitchAnalysisError> SwiftF0Detector::create(
    const onnx::Runtime& runtime, const std::optional<std::filesystem::path>& model_path,
    int threads) {
  return detail::create_swift_f0_detector(runtime, model_path, threads,
                                          detail::configured_swift_f0_model());
}

// A quick test that compares the file's length and never reads its contents. A true result
// therefore does not promise that create will accept the model, since the digest is checked there.
bool SwiftF0Detector::model_at_hand(
    const std::optional<std::filesystem::path>& model_path) noexcept {
  if (!model_path) return !detail::configured_swift_f0_model().embedded.empty();
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(*model_path, ec);
  // The type is checked before the length is asked for, because a file size has a defined meaning
  // for regular files but not for folders or devices.
  if (ec || !std::filesystem::is_regular_file(status)) return false;
  const std::uintmax_t bytes = std::filesystem::file_size(*model_path, ec);
  return !ec && bytes == SWIFT_F0_MODEL_BYTES;
}

namespace detail {

// Picks the model bytes, proves their identity, then builds the session. A given path takes
// precedence over the embedded model, and a failure to read it is returned as an error without
// falling back to the embedded bytes.
std::expected<std::shared_ptr<SwiftF0Detector>, PitchAnalysisError> create_swift_f0_detector(
    const onnx::Runtime& runtime, const std::optional<std::filesystem::path>& model_path,
    int threads, const SwiftF0ModelSource& source) {
  if (threads < 1 || threads > 64) {
    return std::unexpected(
        PitchAnalysisError::invalid_input("SwiftF0 CPU thread count must be between 1 and 64"));
  }
  // `read` owns a loaded file's bytes while `model` merely views them. It is declared out here so
  // that the bytes outlive the branch that fills it and last until the session has been built.
  std::vector<std::byte> read;
  std::span<const std::byte> model = source.embedded;
  if (model_path) {
    // Never more than one byte past the model's length: a longer file is simply
    // not the model. Folders, FIFOs and devices are refused without waiting.
    auto bytes = base::read_regular_file_bytes(*model_path, detail::SWIFT_F0_READ_LIMIT);
    if (!bytes && bytes.error().kind == base::ReadFileError::Kind::TooLarge) {
      return std::unexpected(PitchAnalysisError::model_identity());
    }
    if (!bytes) {
      const std::string reason = bytes.error().kind == base::ReadFileError::Kind::System
                                     ? bytes.error().message()
                                     : std::string("not a regular file");
      return std::unexpected(PitchAnalysisError::model_unavailable(
          fmt::format("{}: {}", model_path->string(), reason)));
    }
    read = std::move(*bytes);
    model = read;
  } else if (model.empty()) {
    return std::unexpected(PitchAnalysisError::model_unavailable(
        "this build embeds no SwiftF0 model; name the model file"));
  }
  // The length is compared first, which spares hashing bytes that cannot match. Embedded bytes
  // pass through the same test as a file. The comparison is textual, so the expected digest must
  // be in lowercase.
  if (model.size() != SWIFT_F0_MODEL_BYTES ||
      base::lower_hex(base::sha256(model)) != source.sha256) {
    return std::unexpected(PitchAnalysisError::model_identity());
  }

  auto builder = onnx::SessionBuilder::create(runtime);
  if (!builder) return std::unexpected(PitchAnalysisError::model_unavailable(builder.error()));
  if (auto ok = builder->set_intra_op_threads(threads); !ok) {
    return std::unexpected(PitchAnalysisError::model_unavailable(ok.error()));
  }
  if (auto ok = builder->disable_intra_op_spinning(); !ok) {
    return std::unexpected(PitchAnalysisError::inference(ok.error()));
  }
  // Consumes the builder, so thread count and spinning must be set before this point.
  auto session = std::move(*builder).commit_from_memory(model);
  if (!session) return std::unexpected(PitchAnalysisError::inference(session.error()));

  auto inputs = session->input_names();
  auto outputs = session->output_names();
  // Checked once here so that a model with another interface is refused at creation and not in the
  // middle of a detection.
  if (!inputs || !outputs || *inputs != kInputNames || *outputs != kOutputNames) {
    return std::unexpected(
        PitchAnalysisError::inference("SwiftF0 input or output names differ from the contract"));
  }
  return std::make_shared<SwiftF0Detector>(
      std::make_unique<SwiftF0Detector::State>(std::move(*session)));
}

}  // namespace detail

}  // namespace pitch
