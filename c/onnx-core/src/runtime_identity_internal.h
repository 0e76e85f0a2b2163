#pragma once
// Measuring through one open descriptor, so that what was measured can be
// handed on and loaded without looking the path up again.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "file_util.h"
#include "onnx/runtime_identity.h"

namespace onnx::detail {

struct MeasuredFile {
  UniqueFd fd;
  std::uint64_t bytes = 0;
  std::string sha256;
};

std::expected<MeasuredFile, ModelRuntimeError> measure_open_file(const std::filesystem::path& path);

// Opens the identity's file, checks size and digest through that descriptor,
// and returns the descriptor of the file that passed.
std::expected<UniqueFd, ModelRuntimeError> verify_open(const RuntimeIdentity& identity);

}  // namespace onnx::detail
