#pragma once
// The polyphonic piano-key note model: its two activation grids (note and
// onset activations, row by row, 88 values per model frame, column k holding
// MIDI key 21 + k, A0 .. C8), the model file lookup, the session and the run
// over a whole recording in the model's overlapping two-second windows. One
// module for every product that transcribes with this model; each product
// turns a ModelStageError into its own codes and texts.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "onnx/session.h"
#include "pcm/audio_buffer.h"
#include "pcm/cancel_token.h"
#include "pitch/transcription/model_stage.h"

namespace pitch {

inline constexpr std::uint8_t kLowestPianoKey = 21;
inline constexpr std::uint8_t kHighestPianoKey = 108;
inline constexpr std::uint64_t kPianoKeys = 88;

inline constexpr std::uint32_t kBasicPitchRate = 22050;
inline constexpr std::size_t kBasicPitchWindow = 43844;  // 2 s less one 256-sample hop
inline constexpr std::size_t kBasicPitchHop = 36164;
inline constexpr std::size_t kBasicPitchLeadingZeros = 3840;
inline constexpr std::size_t kBasicPitchTrimFrames = 15;  // dropped at each end of a window
inline constexpr std::size_t kBasicPitchKeptFrames = 142;
inline constexpr std::string_view kBasicPitchInput = "serving_default_input_2:0";
inline constexpr std::string_view kBasicPitchNotesOutput = "StatefulPartitionedCall:1";
inline constexpr std::string_view kBasicPitchOnsetsOutput = "StatefulPartitionedCall:2";

struct BasicPitchOutput {
  std::vector<float> notes;
  std::vector<float> onsets;

  // Equal lengths, a multiple of 88: "Basic Pitch note/onset activation lengths
  // differ: {notes} != {onsets}" or "Basic Pitch activations contain {count}
  // values, which is not divisible by 88 pitch bins" otherwise. [any thread]
  static std::expected<BasicPitchOutput, std::string> from_activations(std::vector<float> notes,
                                                                       std::vector<float> onsets);

  // The activation at (frame, key); none for a key outside 21..=108 or a frame
  // beyond the grid. [any thread]
  std::optional<float> note_at(std::uint64_t frame, std::uint8_t key) const noexcept;
  std::optional<float> onset_at(std::uint64_t frame, std::uint8_t key) const noexcept;
};

// Frames a recording of `samples` samples at 22,050 Hz keeps:
// floor(samples x 142 / 36164). [any thread]
std::uint64_t basic_pitch_frame_target(std::uint64_t samples) noexcept;

// Intra-op threads of the session: half the hardware threads within 2..6.
int basic_pitch_threads(unsigned hardware_threads) noexcept;

// An existing regular file (links followed) whose extension is "onnx" or "ort",
// in any ASCII case. [worker]
bool is_model_file(const std::filesystem::path& path);

// The first root/candidate, roots outer and candidates inner, that is a regular
// file whose extension is one of `extensions` (ASCII case ignored); nothing
// otherwise. [worker]
std::optional<std::filesystem::path> find_model_file(std::span<const std::filesystem::path> roots,
                                                     std::span<const std::string_view> candidates,
                                                     std::span<const std::string_view> extensions);

// The model's candidates under a root, in order, and its extensions.
std::span<const std::string_view> basic_pitch_candidates() noexcept;
std::span<const std::string_view> model_file_extensions() noexcept;

// The model file this build trusts, from the build's identities file (an
// empty digest when it names none: then no file passes the check).
ModelFileIdentity configured_basic_pitch_identity();

// A session of the model with the output names it declares.
struct BasicPitchSession {
  onnx::Session session;
  std::vector<std::string> output_names;
};

// Binds the runtime, checks the model file (plain or packed) against
// `identity` before any session is made (ModelSize, ModelDigest; Setup with the
// loader's text when it cannot be read), and makes the session from the checked
// bytes with basic_pitch_threads(hardware_threads) intra-op threads. [worker]
std::expected<BasicPitchSession, ModelStageError> open_basic_pitch_session(
    const std::filesystem::path& model_path, const RuntimeSource& runtime,
    const ModelFileIdentity& identity, unsigned hardware_threads);

// Appends the usable rows of output `name` of one window (frames 15 .. frames -
// 16 of every batch item) to `destination`, or gives the failure text ("Basic
// Pitch output {name} missing", "... has negative dimension", "... has zero
// batch dimension", "... has invalid shape [d, ...]", "... shape is not a note
// matrix", "... shape overflows buffer size", "... contains {len} values,
// expected {n}", "... is not a 32-bit float tensor"). [any thread]
std::expected<void, std::string> read_basic_pitch_output(
    std::string_view name, std::span<const onnx::OutputTensor> outputs,
    std::vector<float>& destination);

// The note and onset activations of a whole recording: mono at 22,050 Hz,
// 3,840 zeros in front, windows of 43,844 samples every 36,164, stopping once
// basic_pitch_frame_target frames exist, cut to exactly that many. A cancel
// stops a run in flight. [worker]
std::expected<BasicPitchOutput, ModelStageError> run_basic_pitch(const BasicPitchSession& session,
                                                                 const pcm::AudioBuffer& audio,
                                                                 const pcm::CancelToken& cancel,
                                                                 const ProgressSink& progress);

}  // namespace pitch
