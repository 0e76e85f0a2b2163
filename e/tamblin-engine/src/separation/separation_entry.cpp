/*
 * Runs the six-stem separation in two steps: open_separator checks the model and binds the
 * runtime, and run_separator takes the separator from it to split a decoded song into files.
 * Failures come back as a SeparationError, including exceptions thrown while the model runs. A run
 * that fails or is cancelled after it began writing has its stem files removed again.
 */
#include "tamblin/separation_entry.h"

#include <exception>
#include <optional>
#include <system_error>

#include "base/panic_message.h"
#include "demix/model_verification.h"
#include "demix/separate_stream.h"
#include "demix/separation_checks.h"

namespace tamblin {

namespace fs = std::filesystem;
using demix::SeparationError;
using Kind = SeparationError::Kind;

std::expected<demix::SixStemSeparator, SeparationError> open_separator(
    std::string_view model_path, const onnx::ExactRuntime& runtime,
    const demix::SeparationModelSpec& spec) {
  const fs::path path{std::string(model_path)};
  // Without a digest there is nothing to compare the file with, so the model is refused before the
  // file is opened.
  if (spec.digest.empty()) {
    return std::unexpected(SeparationError::with_text(
        Kind::ModelNotFound, path.string() + " (this build names no separation model)"));
  }
  // Comes before the runtime is bound, so a wrong model file is reported without binding anything.
  auto verified =
      demix::verify_separation_model(path, demix::SeparationRequest{}, spec.digest, spec.file_size);
  if (!verified) return std::unexpected(std::move(verified.error()));
  if (auto bound = onnx::bind_exact_runtime(runtime); !bound) {
    return std::unexpected(
        SeparationError::with_text(Kind::BackendUnavailable, onnx::error_text(bound.error())));
  }
  return demix::SixStemSeparator{*verified, *verified, spec};
}

namespace {

// Size and write time together stand for a file's state; a change in either one counts as a
// rewrite.
struct FileMark {
  std::uintmax_t size = 0;
  fs::file_time_type written;
};

std::optional<FileMark> mark_of(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  FileMark mark{fs::file_size(path, ec), fs::last_write_time(path, ec)};
  if (ec) return std::nullopt;
  return mark;
}

// The stem files a run may write, with what was there before it started, so
// that a failed run removes exactly the files it created or rewrote.
class StemFilesGuard {
 public:
  // Has to be constructed before the run starts, since the marks taken here define what was there
  // before. An output name of bass gives bass.wav.
  StemFilesGuard(const demix::SixStemSeparator& separator, const fs::path& folder) {
    for (auto name : separator.spec.output_names) {
      fs::path path = folder / (std::string(name) + ".wav");
      auto before = mark_of(path);
      files_.push_back({std::move(path), before});
    }
  }
  void remove_written() const {
    for (const auto& [path, before] : files_) {
      const auto now = mark_of(path);
      if (!now) continue;
      // A file that kept its size and time was not touched by this run and stays. One that had
      // 1000 bytes and now has 2000 is removed, as is one that had no mark.
      if (before && before->size == now->size && before->written == now->written) continue;
      std::error_code ec;
      // The run has already failed, so an error in removing is ignored and the first error remains
      // the one reported.
      fs::remove(path, ec);
    }
  }

 private:
  std::vector<std::pair<fs::path, std::optional<FileMark>>> files_;
};

}  // namespace

std::expected<std::vector<demix::StemFile>, SeparationError> run_separator(
    const demix::SixStemSeparator& separator, const demix::SeparationRequest& request,
    const pcm::AudioBuffer& song, const fs::path& output_folder) {
  if (auto ok = demix::check_request(request); !ok) return std::unexpected(ok.error());
  const std::uint64_t channels = song.channels();
  // Counts frames, not samples: 88200 samples in 2 channels are 44100 frames. Zero channels would
  // divide by zero and count as no frames.
  const std::uint64_t frames = channels == 0 ? 0 : song.samples.size() / channels;
  auto storage = demix::estimate_stem_storage(frames, song.sample_rate);
  if (!storage) return std::unexpected(std::move(storage.error()));
  if (auto ok = demix::ensure_scratch_storage(output_folder, storage->required); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  auto input = demix::prepare_separation_input(song, request);
  if (!input) return std::unexpected(std::move(input.error()));

  const StemFilesGuard guard(separator, output_folder);
  // Begins as cancelled, so a request cancelled before this point returns that result without
  // starting the model.
  std::expected<std::vector<demix::StemFile>, SeparationError> files =
      std::unexpected(SeparationError::cancelled());
  try {
    if (!request.cancelled())
      files = demix::separate_stream(separator, *input, output_folder, request);
  } catch (...) {
    files = std::unexpected(SeparationError::with_text(
        Kind::InferenceFailed, "universal streaming separator panicked at the model boundary: " +
                                   base::panic_message(std::current_exception())));
  }
  if (files) {
    // A result that fails this check becomes an error here, before the guard is asked, so its
    // files are removed too.
    if (auto ok = demix::check_separation_result(*files); !ok) files = std::unexpected(ok.error());
  }
  if (!files) guard.remove_written();
  return files;
}

}  // namespace tamblin
