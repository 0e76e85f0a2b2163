// Decoding a song file into a session's audio, metadata and overview.

#include "tamblin/song_loading.h"

#include <filesystem>
#include <system_error>

#include "base/json.h"
#include "base/saturate.h"
#include "base/utf8.h"
#include "codec/decode.h"
#include "text_util.h"

namespace tamblin {

// The error_code overload keeps a failed lookup from throwing; a missing path and a folder both
// end in the "Could not find" message. Decoding runs under kSongDecodeLimits.
std::expected<pcm::AudioBuffer, std::string> decode_song_file(std::string_view path) {
  const std::filesystem::path file{std::string(path)};
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    return std::unexpected("Could not find audio file: " + std::string(path));
  }
  auto decoded = codec::decode_audio_file_with_limits(file, kSongDecodeLimits);
  if (!decoded) {
    const std::string last = file.filename().string();
    // A file name need not be valid UTF-8, so one that is not is replaced by a neutral phrase in
    // the message.
    const std::string name =
        !last.empty() && base::json::is_valid_utf8(last) ? last : std::string("audio file");
    return std::unexpected("Could not read " + name + ". Choose a valid MP3, WAV, or FLAC file. (" +
                           decoded.error().message() + ")");
  }
  return std::move(*decoded);
}

AudioMetadata song_metadata(std::string_view path, const pcm::AudioBuffer& audio,
                            std::uint64_t file_size) {
  AudioMetadata m;
  m.path = base::utf8_lossy(path);
  m.sampleRate = audio.sample_rate;
  m.channels = audio.channels();
  if (audio.sample_rate != 0) {
    // Samples are counted over all channels, so they are divided by the channel count first: 88200
    // stereo samples at 44100 Hz are 44100 frames, or 1000 ms. Zero channels count as no frames,
    // which avoids dividing by zero.
    const std::uint64_t frames = m.channels == 0 ? 0 : audio.samples.size() / m.channels;
    m.durationMs = base::saturating_cast<std::uint64_t>(
        static_cast<double>(frames) / static_cast<double>(audio.sample_rate) * 1000.0);
  }
  const std::string name = std::filesystem::path(std::string(path)).filename().string();
  const std::size_t dot = extension_dot(name);
  if (dot != std::string::npos && base::json::is_valid_utf8(name.substr(dot + 1))) {
    // The format comes from the file name, not from what the decoder found, and is lower-cased so
    // that "MP3" and "mp3" read alike.
    m.format = ascii_lower(name.substr(dot + 1));
  } else {
    m.format = "unknown";
  }
  m.fileSize = file_size;
  return m;
}

std::expected<LoadedAudio, std::string> load_song_file(std::string_view path) {
  auto audio = decode_song_file(path);
  if (!audio) return std::unexpected(std::move(audio.error()));
  std::error_code ec;
  const std::uint64_t size =
      std::filesystem::file_size(std::filesystem::path(std::string(path)), ec);
  // Must be tested before the size is used, since file_size reports failure only through `ec`
  // here.
  if (ec) return std::unexpected("Could not inspect audio file metadata: " + ec.message());
  WaveformOverview overview = build_waveform_overview(*audio);
  LoadedAudio loaded;
  // Keeps the path's exact bytes, whereas the metadata's copy goes through utf8_lossy.
  loaded.path = std::string(path);
  loaded.audioMetadata = song_metadata(path, *audio, size);
  loaded.waveform = std::move(overview.points);
  loaded.overviewLevels = std::move(overview.levels);
  // Has to stay last: the overview and the metadata read the buffer before it is moved into
  // shared, read-only ownership.
  loaded.decodedAudio = std::make_shared<const pcm::AudioBuffer>(std::move(*audio));
  return loaded;
}

}  // namespace tamblin
