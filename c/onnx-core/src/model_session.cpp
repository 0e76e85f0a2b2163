/*
 * Turns a model path into a session by one of two routes: a packed file is read into memory first,
 * while a plain file is left for the runtime to read.
 */
#include "onnx/model_session.h"

#include <fmt/format.h>

#include "onnx/packed_model.h"

namespace onnx {

std::expected<Session, std::string> commit_model_session(SessionBuilder builder,
                                                         const std::filesystem::path& model_path,
                                                         const ModelExpectation& expected) {
  const auto resolved = find_model_or_packed_variant(model_path);
  if (!resolved) {
    return std::unexpected(fmt::format("ONNX model file was not found: {}", model_path.string()));
  }
  if (is_packed_model_file(*resolved)) {
    auto bytes = read_model_bytes(*resolved, expected);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    // The runtime needs the bytes only during this call, so the local buffer may go on return.
    return std::move(builder).commit_from_memory(*bytes);
  }
  return std::move(builder).commit_from_file(*resolved);
}

}  // namespace onnx
