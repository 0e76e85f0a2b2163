#pragma once
// Locating the ONNX Runtime library file and pinning its exact identity
// (canonical path, size, SHA-256), so that the file loaded later is provably
// the one that was measured. All functions only touch the file system.
// [worker]

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "onnx/model_runtime_error.h"

namespace onnx {

// Where to look for the library: an explicit file wins; otherwise each search
// directory is tried in order with its platform candidates.
struct RuntimeRequest {
  std::optional<std::filesystem::path> explicit_path;
  std::vector<std::filesystem::path> search_dirs;  // no two equal (component-wise)

  // Appends `dir` unless an equal path is already listed.
  void add_search_dir(const std::filesystem::path& dir);

  // A request whose explicit path is ORT_DYLIB_PATH when that variable is set
  // (even to the empty text), with no search directories yet.
  static RuntimeRequest from_environment();
};

// The library file names tried inside one search directory, in order.
std::vector<std::filesystem::path> runtime_platform_candidates(const std::filesystem::path& dir);

// The explicit path when it is a regular file, else the first existing candidate;
// a search that finds none is NotFound, naming every tried file.
std::expected<std::filesystem::path, ModelRuntimeError> locate_runtime_library(
    const RuntimeRequest& request);

// Lowercase hexadecimal SHA-256 of the file's contents (64 digits), read in
// 64 KiB chunks.
std::expected<std::string, ModelRuntimeError> hash_file_sha256(const std::filesystem::path& path);

// The canonical (absolute, link-resolved) path of an existing regular file.
std::expected<std::filesystem::path, ModelRuntimeError> resolve_runtime_library(
    const std::filesystem::path& path);

struct RuntimeIdentity {
  std::filesystem::path path;  // canonical
  std::uint64_t bytes = 0;     // file size
  std::string sha256;          // 64 lowercase hexadecimal digits

  // Resolves `path` and measures the file it names.
  static std::expected<RuntimeIdentity, ModelRuntimeError> measure(
      const std::filesystem::path& path);
  // Nonzero size and a digest of exactly 64 lowercase hexadecimal digits.
  static std::expected<void, ModelRuntimeError> check_format(const RuntimeIdentity& identity);
  // Succeeds when the file at `identity.path` still has this size and digest.
  static std::expected<void, ModelRuntimeError> verify(const RuntimeIdentity& identity);

  friend bool operator==(const RuntimeIdentity&, const RuntimeIdentity&) = default;
};

}  // namespace onnx
