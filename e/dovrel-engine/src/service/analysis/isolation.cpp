/*
 * Runs a six-stem separation over a recording and hands back the piano stem as decoded audio.
 * open_keyboard_separator verifies the model and binds the runtime. separate_keyboard then
 * prepares the input, lets the run function it is given write stem files into a private scratch
 * folder, and decodes the piano one. Failures come back as text, and the scratch folder is removed
 * on the way out whether or not a stem was found.
 */
#include <stdlib.h>

#include <cstdlib>
#include <exception>
#include <system_error>

#include "base/panic_message.h"
#include "codec/decode.h"
#include "demix/model_verification.h"
#include "demix/separation_checks.h"
#include "dovrel/service/keyboard_isolation.h"
#include "onnx/exact_runtime.h"

namespace dovrel {

namespace fs = std::filesystem;

namespace {

// Removes the scratch folder and everything in it when the stage ends.
class ScratchFolder {
 public:
  explicit ScratchFolder(fs::path path) : path_(std::move(path)) {}
  // A copy would be a second owner, and the first one destroyed would delete the folder while the
  // other still pointed at it.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder() {
    // The error_code overload reports a failed removal here instead of throwing from a destructor;
    // the result is ignored, so cleanup is best effort.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const noexcept { return path_; }

 private:
  fs::path path_;
};

// A folder only this process can use (mode 0700, created exclusively), named
// ".tmp" and six random characters.
std::expected<fs::path, std::string> make_scratch_folder() {
  // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and name
  // holds the real path afterwards.
  std::string name = (temporary_folder() / ".tmpXXXXXX").string();
  if (mkdtemp(name.data()) == nullptr) return std::unexpected(std::generic_category().message(errno));
  return fs::path(name);
}

}  // namespace

fs::path temporary_folder() {
  // An empty TMPDIR counts as unset; returning it would give a relative scratch path.
  if (const char* dir = std::getenv("TMPDIR"); dir != nullptr && *dir != '\0') return dir;
  std::error_code ec;
  fs::path system = fs::temp_directory_path(ec);
  return ec ? fs::path("/tmp") : system;
}

std::expected<demix::SixStemSeparator, std::string> open_keyboard_separator(
    const fs::path& model, const onnx::RuntimeIdentity& runtime) {
  auto verified = demix::verify_separation_model(model, demix::SeparationRequest{});
  if (!verified) return std::unexpected(verified.error().message());
  if (auto bound = onnx::bind_exact_runtime(runtime); !bound)
    return std::unexpected(onnx::error_text(bound.error()));
  return demix::SixStemSeparator{*verified, *verified, demix::HTDEMUCS_6S};
}

std::expected<pcm::AudioBuffer, std::string> separate_keyboard(
    const demix::SixStemSeparator& separator, const pcm::AudioBuffer& recording,
    const pcm::CancelToken& cancel, const std::function<void(float)>& progress,
    const SeparatorRun& run) {
  demix::SeparationRequest request;
  request.output_sample_rate = 44100;
  request.cancel = cancel;
  request.progress = [progress](const demix::SeparationProgress& p) {
    if (progress) progress(p.fraction);
  };
  // The input is prepared before the folder is made, so rejected audio leaves nothing on disk.
  auto input = demix::prepare_separation_input(recording, request);
  if (!input) return std::unexpected(input.error().message());
  auto folder = make_scratch_folder();
  if (!folder) return std::unexpected(folder.error());
  const ScratchFolder scratch(std::move(*folder));

  // Declared outside the try block so the result survives it. The cancelled error is only a
  // starting value: run either replaces it or throws, and the catch returns.
  std::expected<std::vector<demix::StemFile>, demix::SeparationError> files =
      std::unexpected(demix::SeparationError::cancelled());
  try {
    files = run(separator, *input, scratch.path(), request);
  } catch (...) {
    return std::unexpected("universal streaming separator panicked at the model boundary: " +
                           base::panic_message(std::current_exception()));
  }
  if (!files) return std::unexpected(files.error().message());
  for (const demix::StemFile& file : *files) {
    if (file.stem.label != demix::SeparatorStem::Label::Piano) continue;
    // The stem must be decoded into memory here, because the scratch destructor deletes its file
    // as the function returns.
    auto stem = codec::decode_audio_file(file.path);
    if (!stem) return std::unexpected(stem.error().message());
    return std::move(*stem);
  }
  return std::unexpected(std::string("the separator produced no piano stem"));
}

}  // namespace dovrel
