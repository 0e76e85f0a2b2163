#pragma once
// The temporary-file road of the audio export with the encoder passed in, so the
// order of the cancellation, encoder and file checks can be driven by a stand-in.

#include <expected>
#include <filesystem>
#include <functional>

#include "codec/audio_decode_error.h"
#include "codec/seekable_sink.h"
#include "ludmark/api/engine_error.h"
#include "pcm/cancel_token.h"

namespace ludmark {

using ExportEncoder = std::function<std::expected<void, codec::AudioDecodeError>(
    codec::SeekableSink& sink, const pcm::CancelToken& cancel)>;

std::expected<void, EngineError> write_encoded_export(const std::filesystem::path& path,
                                                      bool overwrite,
                                                      const pcm::CancelToken& cancel,
                                                      const ExportEncoder& encoder);

}  // namespace ludmark
