// The salience model's session and its batched runs.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "codec/conform.h"
#include "onnx/packed_model.h"
#include "pitch/transcription/crepe.h"

namespace pitch {

namespace {

constexpr codec::AudioConformSpec kCrepeInput{pcm::ChannelLayout::mono(), true, kCrepeRate, false};
constexpr std::string_view kInput = "frames";
constexpr std::string_view kOutput = "probabilities";

// The sum runs over the samples that exist and is divided by their number, so a frame at either
// edge is not made quieter by missing samples. Frame 0 is therefore measured on its right half
// alone, whereas crepe_frame_window pads the same frame with zeros.
float window_rms(std::span<const float> x, std::size_t frame) {
  const std::size_t centre = frame * kCrepeHop;
  // The subtraction is unsigned and would wrap for the first frames, so the start is held at 0.
  const std::size_t from = centre > kCrepeFrame / 2 ? centre - kCrepeFrame / 2 : 0;
  const std::size_t to = std::min(centre + kCrepeFrame / 2, x.size());
  // A window without samples counts as silence; this also keeps the division below from dividing
  // by zero.
  if (from >= to) return 0.0f;
  double sum = 0.0;
  for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
  return static_cast<float>(std::sqrt(sum / static_cast<double>(to - from)));
}

}  // namespace

// Half the hardware threads, held between 2 and 8: 0 gives 2, 12 gives 6 and 64 gives 8.
int crepe_threads(unsigned hardware_threads) noexcept {
  return half_of_threads(hardware_threads, 8);
}

// With a trusted identity the file must match its size and digest, and max_model_bytes is not
// used. Without one, the byte limit is the only bound passed to the reader. The runtime is bound
// first, so a runtime failure is reported before the model file is opened.
std::expected<CrepeSession, ModelStageError> create_crepe_session(
    const std::filesystem::path& model_path, const RuntimeSource& runtime,
    unsigned hardware_threads, std::uint64_t max_model_bytes,
    const std::optional<ModelFileIdentity>& trusted) {
  if (auto bound = bind_stage_runtime(runtime); !bound) return std::unexpected(bound.error());
  std::vector<std::byte> model;
  if (trusted) {
    auto checked = read_trusted_model(model_path, *trusted);
    if (!checked) return std::unexpected(std::move(checked.error()));
    model = std::move(*checked);
  } else {
    auto read = onnx::read_model_bytes(model_path, {max_model_bytes, std::nullopt});
    if (!read) return std::unexpected(ModelStageError::setup(std::move(read.error())));
    model = std::move(*read);
  }
  auto session = make_stage_session(model, crepe_threads(hardware_threads));
  if (!session) return std::unexpected(std::move(session.error()));
  // The names are asked for here because the session is moved into the result just below.
  auto names = session->output_names();
  if (!names) return std::unexpected(ModelStageError::setup(std::move(names.error())));
  CrepeSession result{std::move(*session), 256, 1, {}};
  result.output_names = std::move(*names);
  return result;
}

// Returns a flat matrix of frames x kCrepeBins values, with frame f starting at f * kCrepeBins.
// The length depends on the audio alone: frames left out by the mask or the gate keep rows of
// zeros. The model runs on one frame of each group of frame_step frames, and that row is copied to
// the whole group.
std::expected<std::vector<float>, ModelStageError> run_crepe(
    const CrepeSession& session, const pcm::AudioBuffer& audio,
    std::optional<std::span<const std::uint8_t>> voicing_mask, float rms_gate,
    const pcm::CancelToken& cancel, const ProgressSink& progress) {
  if (cancel.is_cancelled()) return std::unexpected(ModelStageError::cancelled());
  auto mono = codec::conform_audio(audio, kCrepeInput);
  if (!mono) return std::unexpected(ModelStageError::from_resample(std::move(mono.error())));
  const std::vector<float>& x = mono->samples;
  // Without this return, empty audio would still count as one frame, since crepe_frame_count(0) is
  // 1.
  if (x.empty()) return std::vector<float>{};

  const std::size_t frames = crepe_frame_count(x.size());
  // A step of 0 would keep the selection loop on frame 0 forever, so it is taken as 1.
  const std::size_t step = std::max<std::size_t>(session.frame_step, 1);
  std::vector<std::size_t> selected;
  for (std::size_t f = 0; f < frames; f += step) {
    if (voicing_mask) {
      const std::size_t next = std::min(f + step, frames);
      bool voiced = false;
      // One voiced frame is enough to keep its group: with a step of 5, a mark on frame 13 alone
      // selects frame 10, which stands for 10 to 14. Frames beyond the end of the mask count as
      // unvoiced.
      for (std::size_t g = f; g < next && !voiced; ++g) {
        voiced = g < voicing_mask->size() && (*voicing_mask)[g] != 0;
      }
      if (!voiced) continue;
    }
    // The gate is measured at the group's first frame, the one the model would see. A gate of 0 or
    // less turns it off.
    if (rms_gate > 0.0f && window_rms(x, f) < rms_gate) continue;
    selected.push_back(f);
  }
  // The zero fill is the result for each frame that is not selected, as nothing writes those rows
  // later.
  std::vector<float> matrix(frames * kCrepeBins, 0.0f);
  if (selected.empty()) {
    if (progress) progress(1.0f);
    return matrix;
  }
  // No session is made with a batch of 0; a hand-built one fails instead of
  // looping forever.
  if (session.batch_size == 0)
    return std::unexpected(ModelStageError::run("chunk size must be non-zero"));

  std::vector<float> rows;
  for (std::size_t done = 0; done < selected.size();) {
    if (cancel.is_cancelled()) return std::unexpected(ModelStageError::cancelled());
    // The last batch may be shorter: 600 selected frames with a batch size of 256 run as 256, 256
    // and 88.
    const std::size_t batch = std::min(session.batch_size, selected.size() - done);
    rows.assign(batch * kCrepeFrame, 0.0f);
    for (std::size_t i = 0; i < batch; ++i) {
      detail::crepe_frame_window(x, selected[done + i],
                                 std::span(rows).subspan(i * kCrepeFrame, kCrepeFrame));
    }
    const onnx::InputTensor input{
        std::string(kInput),
        {static_cast<std::int64_t>(batch), static_cast<std::int64_t>(kCrepeFrame)},
        rows};
    auto outputs = session.session.run(std::span(&input, 1), session.output_names, &cancel);
    if (!outputs) {
      // A run stopped by the token comes back as a failed run, so cancellation is checked before
      // the failure is reported as a model error.
      if (outputs.error().cancelled || cancel.is_cancelled()) {
        return std::unexpected(ModelStageError::cancelled());
      }
      return std::unexpected(ModelStageError::run(std::move(outputs.error().message)));
    }
    if (cancel.is_cancelled()) return std::unexpected(ModelStageError::cancelled());
    const onnx::OutputTensor* out = find_output(*outputs, kOutput);
    if (!out)
      return std::unexpected(
          ModelStageError::run(fmt::format("CREPE output {} is missing", kOutput)));
    if (out->element_type != onnx::ElementType::Float32) {
      return std::unexpected(ModelStageError::run(
          fmt::format("CREPE output {} is not a 32-bit float tensor", kOutput)));
    }
    std::vector<std::int64_t> dims = out->shape;
    for (std::int64_t& d : dims) d = std::max<std::int64_t>(d, 0);
    if (dims.size() != 2 || dims[0] != static_cast<std::int64_t>(batch) ||
        dims[1] != static_cast<std::int64_t>(kCrepeBins)) {
      return std::unexpected(
          ModelStageError::run(fmt::format("CREPE output {} has shape {}, expected [{}, {}]",
                                           kOutput, bracketed_dims(dims), batch, kCrepeBins)));
    }
    // The copy below reads batch * kCrepeBins values, so the real number of values is checked as
    // well as the declared shape.
    if (out->f32.size() != batch * kCrepeBins) {
      return std::unexpected(
          ModelStageError::run(fmt::format("CREPE output {} contains {} values, expected {}",
                                           kOutput, out->f32.size(), batch * kCrepeBins)));
    }
    for (std::size_t i = 0; i < batch; ++i) {
      const std::size_t first = selected[done + i];
      // The limit keeps the last group inside the matrix: with 10 frames and a step of 4, the
      // group at 8 fills rows 8 and 9.
      const std::size_t next = std::min(first + step, frames);
      for (std::size_t f = first; f < next; ++f) {
        std::copy_n(out->f32.begin() + static_cast<std::ptrdiff_t>(i * kCrepeBins), kCrepeBins,
                    matrix.begin() + static_cast<std::ptrdiff_t>(f * kCrepeBins));
      }
    }
    done += batch;
    if (progress) {
      // Progress is measured in selected frames, so skipped ones do not count.
      progress(std::min(1.0f, static_cast<float>(done) / static_cast<float>(selected.size())));
    }
  }
  if (cancel.is_cancelled()) return std::unexpected(ModelStageError::cancelled());
  if (progress) progress(1.0f);
  if (matrix.size() % kCrepeBins != 0) {
    return std::unexpected(ModelStageError::run(
        fmt::format("CREPE output contains {} values, which is not divisible by {} pitch bins",
                    matrix.size(), kCrepeBins)));
  }
  return matrix;
}

}  // namespace pitch
