#pragma once
// What the model loaders of every product share once they hold a model path:
// the runtime folders that path offers, a runtime search that only accepts the
// pinned library from such folders, and the identity check of a model file
// against the size and digest the build trusts. [worker]

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "onnx/model_runtime_error.h"
#include "onnx/pinned_runtime.h"
#include "onnx/runtime_identity.h"
#include "onnx/runtime_locator.h"

namespace onnx {

// The library `request` names, measured. An explicit path is the user's choice and
// is taken as it is; a library found in a search folder (folders anyone may have
// written to) is taken only when its size and digest are `pinned`'s. Texts: the
// locator's "explicit ONNX Runtime library is not a file: {path}", else (NotFound)
// "ONNX Runtime binary was not found. Searched: {candidates}", followed by
// "; not the pinned ONNX Runtime build: {files}" when files were refused.
std::expected<RuntimeIdentity, ModelRuntimeError> locate_pinned_runtime(
    const RuntimeRequest& request, const std::optional<PinnedFile>& pinned = pinned_runtime());

// locate_pinned_runtime, then binds exactly the measured file; gives its path.
std::expected<std::filesystem::path, ModelRuntimeError> load_pinned_runtime(
    const RuntimeRequest& request);

// Why a model file is not the one the build trusts.
struct ModelCheckError {
  enum class Kind {
    Unreadable,  // missing, unreadable, or a packed container that fails (message)
    Size,        // the model bytes have another length
    Digest,      // same length, another SHA-256
  };
  Kind kind = Kind::Unreadable;
  std::string message;  // Unreadable: the loader's text
};

// The model bytes of a plain file or of a packed container (the file or its
// packed twin), accepted only when they are `bytes` long and hash to `sha256`
// (64 lowercase hexadecimal digits). Size first, so a truncated file is a size
// mismatch; a container whose header claims another size or digest is refused
// before it is decoded.
std::expected<std::vector<std::byte>, ModelCheckError> read_checked_model(
    const std::filesystem::path& path, std::uint64_t bytes, std::string_view sha256);

}  // namespace onnx
