#pragma once
// The separation job: decodes a song, creates a fresh stems folder for it
// ("<name> - Tamblin Stems", then " 1" up to " 999") under a base folder, has
// the six-stem separator write its WAV files there and returns their paths.
// Never reuses or removes a folder. [worker]

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "demix/model_spec.h"
#include "demix/separation_progress.h"
#include "onnx/exact_runtime.h"
#include "pcm/cancel_token.h"
#include "tamblin/stem_paths.h"

namespace tamblin {

// The folder name's song part: the file stem with forbidden and control
// characters as spaces, white space collapsed, outer full stops trimmed;
// "tamblin-song" when nothing (or no valid UTF-8) is left.
std::string stem_folder_song_name(const std::filesystem::path& audio_path);

// Creates the first free "<name> - Tamblin Stems[ n]" folder (n = 1..999) under
// `base` (which must exist); an existing file or folder counts as taken. Any
// other failure is the system's text; all 1000 taken: "could not create a
// unique stem output folder".
std::expected<std::filesystem::path, std::string> create_unique_stem_folder(
    const std::filesystem::path& base, std::string_view name);

struct SeparationJobInput {
  std::filesystem::path audio_path;
  std::filesystem::path base_folder;  // default_stems_base_dir or the caller's own
  std::filesystem::path model_path;
  onnx::ExactRuntime runtime;
  std::function<void(const demix::SeparationProgress&)> progress;  // may be empty
  // The model's record; tests pass a stand-in's. Its views must outlive the call.
  demix::SeparationModelSpec spec = demix::HTDEMUCS_6S;
  // Set only by the worker's shutdown, so that closing the program does not wait
  // for a whole separation; the job itself is never cancelled.
  std::optional<pcm::CancelToken> shutdown;
};

// The stem paths, or the first failure's text. The song is decoded under
// kSongDecodeLimits (song_loading.h). A folder once created stays, also when the
// separation fails.
std::expected<StemPaths, std::string> separate_into_stem_folder(const SeparationJobInput& input);

}  // namespace tamblin
