/*
 * Turns buffer validation failures, cancellation and sink errors into AudioDecodeError values that
 * a writer can return directly; a sink error keeps its text but not its numeric code.
 */
#include "audio/export_frames.h"

namespace codec::exporting {

std::expected<void, AudioDecodeError> check_buffer(const pcm::AudioBuffer& buffer) {
  if (auto valid = buffer.validate(); !valid)
    return std::unexpected(
        AudioDecodeError::invalid_input(std::string(pcm::error_text(valid.error()))));
  return {};
}

AudioDecodeError interrupted() {
  return AudioDecodeError::io("operation interrupted");
}

AudioDecodeError sink_failed(const SinkError& error) {
  return AudioDecodeError::io(error.text);
}

}  // namespace codec::exporting
