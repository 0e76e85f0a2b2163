#pragma once
// The monophonic pitch-salience model: 360 pitch-bin probabilities for every
// 10 ms frame of a signal at 16 kHz, each frame 1024 samples centred on its
// time. The matrix is what the engine turns into pitch values. [worker]

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "onnx/session.h"
#include "pcm/audio_buffer.h"
#include "pcm/cancel_token.h"
#include "pitch/transcription/model_stage.h"

namespace pitch {

inline constexpr std::uint32_t kCrepeRate = 16000;
inline constexpr std::size_t kCrepeHop = 160;
inline constexpr std::size_t kCrepeFrame = 1024;
inline constexpr std::size_t kCrepeBins = 360;

struct CrepeSession {
  onnx::Session session;
  std::size_t batch_size = 256;  // frames per model run
  std::size_t frame_step = 1;    // every frame is analysed
  std::vector<std::string> output_names;
};

// Frames of `samples` samples at 16 kHz: floor(samples / 160) + 1.
std::size_t crepe_frame_count(std::size_t samples) noexcept;

// Intra-op threads: half the hardware threads within 2..8.
int crepe_threads(unsigned hardware_threads) noexcept;

// The model file this build trusts, from the build's identities file (an empty
// digest when it names none: then no file passes the check).
ModelFileIdentity configured_crepe_identity();

// Binds the runtime and makes the session from the model file or its packed
// container (at most `max_model_bytes` once unpacked); Setup with the loader's
// or the runtime's text on failure. With `trusted`, the model bytes must be that
// file (ModelSize, ModelDigest otherwise) before any session is made.
std::expected<CrepeSession, ModelStageError> create_crepe_session(
    const std::filesystem::path& model_path, const RuntimeSource& runtime,
    unsigned hardware_threads, std::uint64_t max_model_bytes = 512ull << 20,
    const std::optional<ModelFileIdentity>& trusted = std::nullopt);

// The frames x 360 activation matrix (rows of frames left out stay 0). A frame
// is left out when a mask is given and no frame from it to the next analysed one
// is marked in it, or when `rms_gate` > 0 and the RMS of its samples is below
// the gate. A cancel stops a run in flight. Texts: "CREPE output {name} is
// missing", "CREPE output {name} has shape [..], expected [B, 360]", "CREPE
// output {name} contains {len} values, expected {n}".
std::expected<std::vector<float>, ModelStageError> run_crepe(
    const CrepeSession& session, const pcm::AudioBuffer& audio,
    std::optional<std::span<const std::uint8_t>> voicing_mask, float rms_gate,
    const pcm::CancelToken& cancel, const ProgressSink& progress);

// The half-open frame range of `matrix` whose frame times (10 ms apart) lie
// in start_ms .. end_ms. [any thread]
std::pair<std::size_t, std::size_t> crepe_frames_between(std::span<const float> matrix,
                                                         std::uint64_t start_ms,
                                                         std::uint64_t end_ms) noexcept;

namespace detail {
// The 1024 samples of frame `frame`'s window, zeros outside the signal.
void crepe_frame_window(std::span<const float> samples, std::size_t frame, std::span<float> out);
}  // namespace detail

}  // namespace pitch
