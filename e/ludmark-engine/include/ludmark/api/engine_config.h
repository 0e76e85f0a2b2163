#pragma once
// EngineConfig: what a pitch engine is created from — where the pitch model and
// its runtime are, the inference thread count, and the ceilings on the audio it
// reads, the work it renders in parallel and the memory its caches hold. The
// limits are checked before anything of an engine is built. [any thread]

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>

#include "codec/decode.h"
#include "ludmark/api/engine_error.h"

namespace ludmark {

struct EngineConfig {
  std::optional<std::filesystem::path> onnx_runtime;  // the ONNX Runtime library to load
  std::optional<std::filesystem::path> model_path;    // the SwiftF0 model file
  std::uint64_t cpu_threads = 2;                      // SwiftF0 inference threads
  // The largest audio file the engine fingerprints, imports or decodes.
  std::uint64_t byte_ceiling = std::uint64_t{8} << 30;
  // The longest audio the decoder accepts, in seconds at any rate (four hours).
  std::uint64_t frame_limit = 14'400;
  std::uint64_t render_budget = std::uint64_t{1} << 30;   // parallel-render bytes
  std::uint64_t packet_capacity = 65'536;                 // frames per decoded packet
  std::uint64_t cache_budget = std::uint64_t{256} << 20;  // divided among the caches

  // InvalidInput "audio resource ceilings must be positive and packet capacity
  // must be at most 1048576 frames", else InvalidInput "SwiftF0 CPU thread count
  // must be between 1 and 64"; the paths and the cache budget are not examined.
  std::expected<void, EngineError> check_limits() const;
  // What project audio is decoded under: the byte ceiling, mono or stereo, the
  // frame limit as seconds at the file's rate, 8000..=192000 Hz (the packet
  // capacity goes to the decoder beside these).
  codec::AudioDecodeLimits decode_limits() const noexcept;
};

}  // namespace ludmark
