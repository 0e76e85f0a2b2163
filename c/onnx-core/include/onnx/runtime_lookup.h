#pragma once
// The lookup record the pitch engine fills before its first model session: an
// explicit library file or an ordered list of candidate folders, resolved by the
// one locator of runtime_identity.h. Value-style: every operation takes the record
// and returns it. [worker]

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "onnx/model_runtime_error.h"
#include "onnx/runtime_identity.h"

namespace onnx {

struct RuntimeLookup {
  RuntimeRequest request;

  // Sets the explicit library file, replacing an earlier one.
  RuntimeLookup with_library_text(const std::string& text) &&;
  RuntimeLookup with_library_path(std::filesystem::path path) &&;
  // Appends a candidate folder unless an equal one is already listed.
  RuntimeLookup with_directory(const std::filesystem::path& dir) &&;

  // The library file to load, or the locator's text ("explicit ONNX Runtime library
  // is not a file: …", "ONNX Runtime binary was not found. Searched: …").
  std::expected<std::filesystem::path, std::string> resolve() const;
};

// The identity configured for `library` (size in bytes and SHA-256 text), checked
// like a measured one: "exact ONNX Runtime expectation needs nonzero bytes and
// lowercase SHA-256" otherwise.
std::expected<RuntimeIdentity, ModelRuntimeError> runtime_identity_from_text(
    std::filesystem::path library, std::uint64_t bytes, std::string sha256);

}  // namespace onnx
