#pragma once
// Turning a model path into a session: a plain ONNX file is read by the
// runtime from its path; a packed container (the file itself or the packed
// twin of a missing file) is verified and unpacked first and the session made
// from the bytes. The runtime must be bound before. [worker]

#include <expected>
#include <filesystem>
#include <string>

#include "onnx/packed_model.h"
#include "onnx/session.h"

namespace onnx {

// Consumes `builder` in every case. A packed container is unpacked under
// `expected` (see unpack_packed_model).
std::expected<Session, std::string> commit_model_session(SessionBuilder builder,
                                                         const std::filesystem::path& model_path,
                                                         const ModelExpectation& expected);

}  // namespace onnx
