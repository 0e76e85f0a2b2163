/*
 * Runs a stereo 44.1 kHz buffer through the separation model in overlapping segments and streams
 * the blended stems to disk. separate_stream checks the format, then run_streaming_separation
 * opens the session and the sinks, and for each hop fills the planes, runs the model and writes
 * the frames that no later segment can change. The OverlapAddState carries the unfinished tail
 * from one segment to the next, so the order run, emit, advance matters. Cancellation is polled
 * between steps and inside the sample loop.
 */
#include "demix/separate_stream.h"

#include <cmath>
#include <cstring>
#include <system_error>

#include "demix/model_session.h"
#include "demix/overlap_add.h"

namespace demix {

namespace {

using Kind = SeparationError::Kind;

std::unexpected<SeparationError> cancelled() {
  return std::unexpected(SeparationError::cancelled());
}

// The smallest weight a frame is divided by (bits 0x322BCC77): frames no
// segment covers come out as zero instead of NaN.
constexpr float kWeightFloor = 1e-8f;

}  // namespace

std::expected<std::vector<StemFile>, SeparationError> separate_stream(
    const SixStemSeparator& separator, const pcm::AudioBuffer& input,
    const std::filesystem::path& output_folder, const SeparationRequest& request) {
  if (request.cancelled()) return cancelled();
  if (input.sample_rate != 44100) {
    return std::unexpected(SeparationError::unsupported_sample_rate(input.sample_rate));
  }
  if (input.channels() != 2 || input.layout.is_mono()) {
    return std::unexpected(SeparationError::with_text(Kind::UnsupportedChannelLayout,
                                                      "HTDemucs requires stereo input"));
  }
  return run_streaming_separation(separator, input, output_folder, request);
}

// Callers must pass stereo audio at 44100 Hz: the format is checked in separate_stream and not
// again here.
std::expected<std::vector<StemFile>, SeparationError> run_streaming_separation(
    const SixStemSeparator& separator, const pcm::AudioBuffer& input,
    const std::filesystem::path& output_folder, const SeparationRequest& request) {
  if (request.cancelled()) return cancelled();
  std::error_code ec;
  std::filesystem::create_directories(output_folder, ec);
  if (ec) return std::unexpected(SeparationError::with_text(Kind::Io, ec.message()));

  report_progress(request, SeparationStage::LoadingModel, 0.30f);
  auto session = open_model_session(separator.session_path, request, separator.spec.expectation());
  if (!session) return std::unexpected(std::move(session.error()));
  report_progress(request, SeparationStage::LoadingModel, 0.38f);
  if (request.cancelled()) return cancelled();

  const auto names = separator.spec.output_name_list();
  auto sinks = open_stem_sinks(output_folder, names, codec::WavSpec{2, 44100, 16, false});
  if (!sinks) return std::unexpected(std::move(sinks.error()));

  const std::uint64_t n = input.frames();
  const std::uint64_t segment = separator.spec.segment;
  const std::uint64_t hop = separator.spec.hop;
  // The division below needs a non-zero hop, and a hop longer than the segment would leave gaps
  // that no segment covers.
  if (hop == 0 || hop > segment) {
    return std::unexpected(SeparationError::with_text(
        Kind::InvalidInput, "separation model hop must be between 1 and the segment length"));
  }
  ChunkPlanes planes{std::vector<float>(segment), std::vector<float>(segment)};
  OverlapAddState state = OverlapAddState::create(sinks->size(), segment, hop);
  // Rounds up so a short tail counts as a chunk: 10 frames with a hop of 3 give (10 + 2) / 3 = 4
  // chunks, starting at 0, 3, 6 and 9. Empty input skips the loop, and the 1 keeps the total
  // non-zero.
  const std::uint64_t chunks = n == 0 ? 1 : (n + hop - 1) / hop;
  std::uint64_t done = 0;
  const auto& token = request.cancel;

  for (std::uint64_t t = 0; t < n;) {
    if (request.cancelled()) return cancelled();
    if (auto r = fill_chunk_planes(planes, input, t, token); !r) return std::unexpected(r.error());
    // The model input is planar: the left samples first, then the right ones starting at index
    // segment.
    std::vector<float> values(2 * segment);
    std::memcpy(values.data(), planes.left.data(), segment * sizeof(float));
    std::memcpy(values.data() + segment, planes.right.data(), segment * sizeof(float));
    ChunkContext context{sinks->size(), segment, n - t, &state};
    auto stems = run_chunk(*session, values, segment, request, context);
    if (!stems) return std::unexpected(std::move(stems.error()));

    // Frames past the hop still await the next segment's share, so they stay in the state; the
    // last chunk has no successor and writes what remains. With 10 frames and a hop of 3, the
    // chunk at 9 writes one frame.
    const std::uint64_t emit = t + hop < n ? hop : n - t;
    for (std::size_t k = 0; k < *stems; ++k) {
      StemSink& sink = (*sinks)[k];
      const float* acc = state.accumulators[k].data();
      for (std::uint64_t j = 0; j < emit; ++j) {
        if (token && j % kCancelPollFrames == 0 && token->is_cancelled()) return cancelled();
        // The accumulators interleave left and right, while a frame has a single weight for both
        // channels.
        const float w = std::max(state.weight_sums[j], kWeightFloor);
        const float left = acc[2 * j] / w;
        const float right = acc[2 * j + 1] / w;
        if (auto r = write_stem_sample(sink, left); !r) return std::unexpected(r.error());
        if (auto r = write_stem_sample(sink, right); !r) return std::unexpected(r.error());
        const double l64 = left;
        const double r64 = right;
        sink.sum_of_squares += l64 * l64 + r64 * r64;
      }
    }

    ++done;
    // Maps the chunks onto 0.4 to 0.86, between the loading and writing reports: 2 of 4 done gives
    // 0.63. send_progress does no clamping, so it is done here.
    float fraction = 0.4f + 0.46f * static_cast<float>(done) / static_cast<float>(chunks);
    fraction = std::isfinite(fraction) ? std::min(fraction, 1.0f) : 0.0f;
    send_progress(request, SeparationProgress{std::min(chunks, done), chunks, fraction,
                                              SeparationStage::Separating});
    if (t + hop >= n) break;
    state.advance();
    t += hop;
  }

  report_progress(request, SeparationStage::WritingStems, 0.92f);
  if (request.cancelled()) return cancelled();
  auto files = finish_stem_sinks(std::move(*sinks), n, request);
  if (!files) return std::unexpected(std::move(files.error()));
  report_progress(request, SeparationStage::WritingStems, 0.98f);
  if (request.cancelled()) return cancelled();
  report_progress(request, SeparationStage::Finished, 1.0f);
  return files;
}

}  // namespace demix
