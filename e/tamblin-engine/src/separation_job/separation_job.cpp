/*
 * Splits one song into stem files inside a new folder and returns their paths. The model is opened
 * and the song decoded before any folder is made, so a failure in either leaves nothing on disk.
 * The folder's name is the song's file name, cleaned of what file systems refuse, with a number
 * added when the name is taken. The first step that fails ends the job with its message.
 */
#include "tamblin/separation_job.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "base/utf8.h"
#include "codec/decode.h"
#include "tamblin/separation_entry.h"
#include "tamblin/song_loading.h"

namespace tamblin {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFallbackName = "tamblin-song";

// Characters a Windows file name cannot hold, and control characters.
bool forbidden_in_folder_name(char32_t c) {
  switch (c) {
    case U'"':
    case U'*':
    case U'/':
    case U':':
    case U'<':
    case U'>':
    case U'?':
    case U'\\':
    case U'|':
      return true;
    default:
      return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
  }
}

// Unicode White_Space.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string folder_name(std::string_view name, int n) {
  // For a song called Blue, n = 0 gives "Blue - Tamblin Stems" and n = 2 gives "Blue - Tamblin
  // Stems 2".
  std::string folder = std::string(name) + " - Tamblin Stems";
  if (n > 0) folder += " " + std::to_string(n);
  return folder;
}

}  // namespace

// Forbidden characters become spaces, runs of white space shrink to one space, and dots at both
// ends go. "..My  Song: Live?.mp3" loses its extension, splits into "..My", "Song" and "Live", and
// ends as "My Song Live".
std::string stem_folder_song_name(const fs::path& audio_path) {
  const std::string stem = audio_path.stem().string();
  auto points = base::decode_utf8(stem);
  if (stem.empty() || !points) return std::string(kFallbackName);

  // Starts with one empty word so that back() is valid from the first character. An empty last
  // word means that the next word has not begun, which is why several spaces in a row add just
  // one.
  std::vector<std::u32string> words(1);
  for (char32_t c : *points) {
    if (forbidden_in_folder_name(c)) c = U' ';
    if (is_white_space(c)) {
      if (!words.back().empty()) words.emplace_back();
    } else {
      words.back().push_back(c);
    }
  }
  // Left over from a trailing space. A name of spaces alone ends with no words, and the dot search
  // below then gives the fallback name.
  if (words.back().empty()) words.pop_back();
  std::u32string joined;
  for (const auto& word : words) {
    if (!joined.empty()) joined.push_back(U' ');
    joined += word;
  }
  // A leading dot would hide the folder on Unix, and Windows drops trailing dots. A name made of
  // dots alone falls back.
  const auto first = joined.find_first_not_of(U'.');
  if (first == std::u32string::npos) return std::string(kFallbackName);
  const auto last = joined.find_last_not_of(U'.');
  std::string name;
  for (char32_t c : joined.substr(first, last - first + 1)) base::append_utf8(name, c);
  return name;
}

std::expected<fs::path, std::string> create_unique_stem_folder(const fs::path& base,
                                                               std::string_view name) {
  for (int n = 0; n <= 999; ++n) {
    fs::path candidate = base / folder_name(name, n);
    // Creating the folder is itself the test for a free name. Checking first and creating later
    // would let two jobs choose the same folder.
    if (::mkdir(candidate.c_str(), 0777) == 0) return candidate;
    // Saved at once, because later calls may overwrite errno.
    const int error = errno;
    if (error == EEXIST) continue;
    return std::unexpected(std::system_category().message(error));
  }
  return std::unexpected(std::string("could not create a unique stem output folder"));
}

std::expected<StemPaths, std::string> separate_into_stem_folder(const SeparationJobInput& input) {
  demix::SeparationRequest request;
  request.output_sample_rate = 44100;
  request.progress = input.progress;
  request.cancel = input.shutdown;
  request.mode = demix::SeparationMode::SixStemExperimental;

  auto separator = open_separator(input.model_path.string(), input.runtime, input.spec);
  if (!separator) return std::unexpected(separator.error().message());

  demix::send_progress(request,
                       {std::nullopt, std::nullopt, 0.05f, demix::SeparationStage::Decoding});
  auto song = codec::decode_audio_file_with_limits(input.audio_path, kSongDecodeLimits);
  if (!song) return std::unexpected(song.error().message());
  demix::send_progress(request,
                       {std::nullopt, std::nullopt, 0.08f, demix::SeparationStage::Decoding});

  std::error_code ec;
  // Makes the missing parents as well, which mkdir in the next step cannot do. A folder that
  // already exists is no error.
  fs::create_directories(input.base_folder, ec);
  if (ec) return std::unexpected(ec.message());

  auto folder =
      create_unique_stem_folder(input.base_folder, stem_folder_song_name(input.audio_path));
  if (!folder) return std::unexpected(std::move(folder.error()));

  auto files = run_separator(*separator, request, *song, *folder);
  if (!files) return std::unexpected(files.error().message());

  StemPaths paths;
  for (const auto& file : *files) {
    // An output without a stem kind stays on disk but is not listed in the returned paths.
    if (auto kind = file.stem.stem_kind()) paths.set(*kind, file.path.string());
  }
  return paths;
}

}  // namespace tamblin
