#include "tamblin/mp3_encoder.h"

#include <optional>

#include "base/child_process.h"
#include "codec/wav_export.h"
#include "export/temporary_file.h"

namespace tamblin {

namespace {

// The encoder's exit code, or nothing when it could not be started or waited for.
std::optional<int> run_encoder(const std::string& input, const std::string& output) {
  const auto code = base::run_child(
      base::ChildSpec{.program = "ffmpeg",
                      .search_path = true,
                      .arguments = {"-y", "-loglevel", "error", "-i", input, "-codec:a",
                                    "libmp3lame", "-b:a", "256k", output}});
  if (!code) return std::nullopt;
  return *code;
}

}  // namespace

std::expected<void, std::string> encode_mp3(const std::filesystem::path& target,
                                            const pcm::AudioBuffer& audio) {
  // Absolute paths: a user's folder named "-x" or "proto:…" must reach the encoder
  // as a file, never as an option or a protocol URL.
  std::error_code ec;
  const std::filesystem::path absolute_target = std::filesystem::absolute(target, ec);
  if (ec) return std::unexpected(ec.message());
  auto intermediate = create_temporary_file(folder_of(absolute_target), ".wendra-mp3-src-", ".wav");
  if (!intermediate) return std::unexpected(std::move(intermediate.error()));

  std::expected<void, std::string> result;
  if (auto written = codec::write_wav_export(*intermediate, audio); !written) {
    result = std::unexpected(written.error().message());
  } else {
    const auto code = run_encoder(intermediate->string(), absolute_target.string());
    if (!code) {
      result = std::unexpected(std::string(kMp3EncoderMissing));
    } else if (*code != 0) {
      result = std::unexpected(std::string(kMp3EncoderFailed));
    }
  }
  remove_quietly(*intermediate);
  return result;
}

}  // namespace tamblin
