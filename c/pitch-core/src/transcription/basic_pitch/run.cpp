// The note model's session and its run over a whole recording.

#include <algorithm>
#include <cctype>
#include <system_error>

#include "codec/conform.h"
#include "onnx/model_search.h"
#include "pitch/transcription/basic_pitch.h"

namespace pitch {

namespace fs = std::filesystem;

namespace {

// Order is preference: within a root, the first of these that exists wins.
constexpr std::string_view kCandidates[] = {
    "models/basic-pitch-onnx/model.onnx", "models/basic-pitch-onnx/model.ort",
    "basic-pitch-onnx/model.onnx", "basic-pitch-onnx/model.ort"};
constexpr std::string_view kExtensions[] = {"onnx", "ort"};

// Ranges of different length compare unequal. The casts matter because tolower is undefined for
// negative char values.
bool equal_ascii_nocase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// Uses the error-code form, so a path that can't be examined counts as not a file instead of
// throwing.
bool is_file_with_extension(const fs::path& path, std::span<const std::string_view> extensions) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  std::string ext = path.extension().string();
  if (ext.empty()) return false;
  // The extension includes its dot: ".ONNX" becomes "ONNX" and matches "onnx". The empty check
  // above keeps substr(1) from throwing.
  const std::string_view bare = std::string_view(ext).substr(1);
  return std::any_of(extensions.begin(), extensions.end(),
                     [&](std::string_view e) { return equal_ascii_nocase(bare, e); });
}

}  // namespace

// Multiplies before dividing to keep precision, in 128 bits so a huge sample count can't wrap. The
// division rounds down.
std::uint64_t basic_pitch_frame_target(std::uint64_t samples) noexcept {
  return static_cast<std::uint64_t>(static_cast<unsigned __int128>(samples) *
                                    kBasicPitchKeptFrames / kBasicPitchHop);
}

int basic_pitch_threads(unsigned hardware_threads) noexcept {
  return half_of_threads(hardware_threads, 6);
}

std::span<const std::string_view> basic_pitch_candidates() noexcept {
  return kCandidates;
}
std::span<const std::string_view> model_file_extensions() noexcept {
  return kExtensions;
}

bool is_model_file(const fs::path& path) {
  return is_file_with_extension(path, kExtensions);
}

// Tries every candidate in one root before moving to the next, so an earlier root wins even with a
// less preferred name.
std::optional<fs::path> find_model_file(std::span<const fs::path> roots,
                                        std::span<const std::string_view> candidates,
                                        std::span<const std::string_view> extensions) {
  for (const fs::path& root : roots) {
    for (std::string_view candidate : candidates) {
      fs::path path = root / candidate;
      if (is_file_with_extension(path, extensions)) return path;
    }
  }
  return std::nullopt;
}

std::expected<BasicPitchSession, ModelStageError> open_basic_pitch_session(
    const fs::path& model_path, const RuntimeSource& runtime, const ModelFileIdentity& identity,
    unsigned hardware_threads) {
  // The runtime is bound before the model is read or a session made, and the first step to fail
  // ends the opening with its error.
  if (auto bound = bind_stage_runtime(runtime); !bound) return std::unexpected(bound.error());
  auto model = read_trusted_model(model_path, identity);
  if (!model) return std::unexpected(std::move(model.error()));
  auto session = make_stage_session(*model, basic_pitch_threads(hardware_threads));
  if (!session) return std::unexpected(std::move(session.error()));
  // Names are fetched once and kept with the session, because every window's run asks for them.
  auto names = session->output_names();
  if (!names) return std::unexpected(ModelStageError::setup(std::move(names.error())));
  return BasicPitchSession{std::move(*session), std::move(*names)};
}

// Converts the audio to the model's input format, runs it window by window, appends each window's
// trimmed activations, and cuts the result to the frame count the audio's length calls for. No
// partial result is returned on cancel or failure.
std::expected<BasicPitchOutput, ModelStageError> run_basic_pitch(const BasicPitchSession& session,
                                                                 const pcm::AudioBuffer& audio,
                                                                 const pcm::CancelToken& cancel,
                                                                 const ProgressSink& progress) {
  if (cancel.is_cancelled()) return std::unexpected(ModelStageError::cancelled());
  auto mono = codec::conform_audio(audio, codec::kChordModelInput);
  if (!mono) return std::unexpected(ModelStageError::from_resample(std::move(mono.error())));
  const std::vector<float>& samples = mono->samples;
  // Empty audio is a success with empty grids, and progress isn't called.
  if (samples.empty()) return BasicPitchOutput{};

  std::vector<float> padded(kBasicPitchLeadingZeros + samples.size(), 0.0f);
  std::copy(samples.begin(), samples.end(), padded.begin() + kBasicPitchLeadingZeros);
  // Counted from the samples without the leading zeros, so the padding adds no frames to the
  // result.
  const std::uint64_t target = basic_pitch_frame_target(samples.size());

  std::vector<float> notes;
  std::vector<float> onsets;
  const std::vector<std::int64_t> shape = {1, static_cast<std::int64_t>(kBasicPitchWindow), 1};
  for (std::size_t start = 0; start < padded.size(); start += kBasicPitchHop) {
    // A fresh zeroed window each time, so a short last piece is followed by silence and still
    // fills the fixed input shape.
    std::vector<float> window(kBasicPitchWindow, 0.0f);
    const std::size_t take = std::min(kBasicPitchWindow, padded.size() - start);
    std::copy_n(padded.begin() + static_cast<std::ptrdiff_t>(start), take, window.begin());
    if (cancel.is_cancelled()) return std::unexpected(ModelStageError::cancelled());
    const onnx::InputTensor input{std::string(kBasicPitchInput), shape, window};
    auto outputs = session.session.run(std::span(&input, 1), session.output_names, &cancel);
    if (!outputs) {
      // A run that was stopped also comes back as an error, so cancellation is sorted out first
      // and not reported as a model failure.
      if (outputs.error().cancelled || cancel.is_cancelled()) {
        return std::unexpected(ModelStageError::cancelled());
      }
      return std::unexpected(ModelStageError::run(std::move(outputs.error().message)));
    }
    // Catches a cancel that arrived while the run still finished normally.
    if (cancel.is_cancelled()) return std::unexpected(ModelStageError::cancelled());
    // Both reads append to vectors that grow across windows, so the frame count below is a running
    // total, not this window's.
    if (auto r = read_basic_pitch_output(kBasicPitchNotesOutput, *outputs, notes); !r) {
      return std::unexpected(ModelStageError::run(std::move(r.error())));
    }
    if (auto r = read_basic_pitch_output(kBasicPitchOnsetsOutput, *outputs, onsets); !r) {
      return std::unexpected(ModelStageError::run(std::move(r.error())));
    }
    const std::uint64_t frames = notes.size() / kPianoKeys;
    // A zero target would divide by zero. The cap is needed because the last window may overshoot:
    // 300 frames against a target of 250 would report 1.2.
    if (target > 0 && progress) {
      progress(std::min(1.0f, static_cast<float>(frames) / static_cast<float>(target)));
    }
    // Enough frames are in hand, so any windows left would only add rows that get cut below.
    if (frames >= target) break;
  }
  if (cancel.is_cancelled()) return std::unexpected(ModelStageError::cancelled());
  if (progress) progress(1.0f);
  // The last window usually yields more frames than the audio covers. Both grids are cut to the
  // same length, and a shorter one is left as it is.
  const std::size_t keep = static_cast<std::size_t>(target) * kPianoKeys;
  if (notes.size() > keep) notes.resize(keep);
  if (onsets.size() > keep) onsets.resize(keep);
  // Checks that the two grids still match in length and hold whole rows before they are handed on.
  auto joined = BasicPitchOutput::from_activations(std::move(notes), std::move(onsets));
  if (!joined) return std::unexpected(ModelStageError::run(std::move(joined.error())));
  return std::move(*joined);
}

}  // namespace pitch
