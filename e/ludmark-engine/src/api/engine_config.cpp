/*
 * Validates the configured resource ceilings and translates them into limits for the audio
 * decoder, without changing the config.
 */
#include "ludmark/api/engine_config.h"

namespace ludmark {

std::expected<void, EngineError> EngineConfig::check_limits() const {
  // The bounds are inclusive: a render_budget of 4 and a packet_capacity of 1048576 pass, 3 and
  // 1048577 do not.
  if (byte_ceiling == 0 || frame_limit == 0 || render_budget < 4 || packet_capacity == 0 ||
      packet_capacity > 1'048'576)
    return std::unexpected(EngineError::invalid_input(
        "audio resource ceilings must be positive and packet capacity must be at most 1048576 "
        "frames"));
  if (cpu_threads == 0 || cpu_threads > 64)
    return std::unexpected(
        EngineError::invalid_input("SwiftF0 CPU thread count must be between 1 and 64"));
  return {};
}

// Does not call check_limits, so a zero ceiling is handed on as it stands.
codec::AudioDecodeLimits EngineConfig::decode_limits() const noexcept {
  codec::AudioDecodeLimits limits;
  limits.max_encoded_bytes = byte_ceiling;
  limits.max_channels = 2;
  limits.max_duration_seconds = frame_limit;
  limits.min_sample_rate = 8000;
  limits.max_sample_rate = 192000;
  return limits;
}

}  // namespace ludmark
