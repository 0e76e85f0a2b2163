/*
 * Finds a runtime library on disk and ties it to an exact path, byte count and SHA-256. A request
 * is first resolved to an existing file, by explicit path or directory search; measuring then
 * canonicalizes that path and hashes the file into an identity. Verification measures the file
 * again and hands back the open descriptor, so a caller can load the very file that was checked.
 * Failures travel as error values whose kind separates I/O errors from the rest.
 */
#include "onnx/runtime_identity.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "file_util.h"
#include "onnx/runtime_lookup.h"
#include "runtime_identity_internal.h"

namespace onnx {

// Io errors take their text from the stored error code, the other kinds from the message. The
// final return is reached only if the kind holds no listed enumerator.
std::string error_text(const ModelRuntimeError& error) {
  switch (error.kind) {
    case ModelRuntimeError::Kind::Unavailable:
    case ModelRuntimeError::Kind::NotFound:
      return "model runtime unavailable: " + error.message;
    case ModelRuntimeError::Kind::Io:
      return "model runtime io error: " + error.io_error.message();
  }
  return {};
}

// Keeps the first position of a repeated directory, since order is search priority. Paths compare
// by spelling, so "lib" and "./lib" both stay.
void RuntimeRequest::add_search_dir(const std::filesystem::path& dir) {
  if (std::find(search_dirs.begin(), search_dirs.end(), dir) == search_dirs.end()) {
    search_dirs.push_back(dir);
  }
}

RuntimeRequest RuntimeRequest::from_environment() {
  RuntimeRequest request;
  // An unset variable leaves the explicit path empty, so the search directories decide.
  if (const char* value = std::getenv("ORT_DYLIB_PATH")) request.explicit_path = value;
  return request;
}

// Order matters: the platform subdirectory is tried before the directory itself.
std::vector<std::filesystem::path> runtime_platform_candidates(const std::filesystem::path& dir) {
#ifdef _WIN32
  return {dir / "windows-x64/onnxruntime.dll", dir / "onnxruntime.dll"};
#else
  return {dir / "linux-x64/libonnxruntime.so.1", dir / "libonnxruntime.so.1"};
#endif
}

namespace {
bool regular_file_exists(const std::filesystem::path& path) {
  // The error-code overload makes a missing or unreadable path count as false instead of throwing.
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}
}  // namespace

std::expected<std::filesystem::path, ModelRuntimeError> locate_runtime_library(
    const RuntimeRequest& request) {
  // An explicit path is final: if it is not a file, the search directories are not consulted.
  if (request.explicit_path) {
    if (regular_file_exists(*request.explicit_path)) return *request.explicit_path;
    return std::unexpected(ModelRuntimeError::unavailable(fmt::format(
        "explicit ONNX Runtime library is not a file: {}", request.explicit_path->string())));
  }
  std::string searched;
  // The first hit wins. With directories a and b, both candidates under a are tried before either
  // under b.
  for (const auto& dir : request.search_dirs) {
    for (const auto& candidate : runtime_platform_candidates(dir)) {
      if (regular_file_exists(candidate)) return candidate;
      if (!searched.empty()) searched += ", ";
      searched += candidate.string();
    }
  }
  // Each directory adds its candidates to the text, so it is empty only when the request has no
  // search directories.
  if (searched.empty()) searched = "no supported platform candidates";
  return std::unexpected(ModelRuntimeError::not_found(
      fmt::format("ONNX Runtime binary was not found. Searched: {}", searched)));
}

std::expected<std::string, ModelRuntimeError> hash_file_sha256(const std::filesystem::path& path) {
  auto fd = detail::open_read(path);
  if (!fd) return std::unexpected(ModelRuntimeError::io(fd.error()));
  auto digest = detail::hash_fd_sha256(fd->get());
  if (!digest) return std::unexpected(ModelRuntimeError::io(digest.error()));
  return std::move(*digest);
}

// Follows symlinks to the real file, so a versioned-library link and its target give the same
// path. This matters because the binding compares paths when it decides whether two identities
// match.
std::expected<std::filesystem::path, ModelRuntimeError> resolve_runtime_library(
    const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::canonical(path, ec);
  if (ec) {
    return std::unexpected(ModelRuntimeError::unavailable(fmt::format(
        "exact ONNX Runtime library {} cannot be resolved: {}", path.string(), ec.message())));
  }
  if (!regular_file_exists(canonical)) {
    return std::unexpected(ModelRuntimeError::unavailable(
        fmt::format("exact ONNX Runtime library is not a file: {}", canonical.string())));
  }
  return canonical;
}

namespace detail {

// Size and digest both come from one open descriptor, so replacing the path midway cannot mix two
// files. The descriptor is returned with them for further use.
std::expected<MeasuredFile, ModelRuntimeError> measure_open_file(
    const std::filesystem::path& path) {
  auto fd = open_read(path);
  if (!fd) return std::unexpected(ModelRuntimeError::io(fd.error()));
  struct stat st {};
  if (::fstat(fd->get(), &st) != 0) return std::unexpected(ModelRuntimeError::io(last_error()));
  auto digest = hash_fd_sha256(fd->get());
  if (!digest) return std::unexpected(ModelRuntimeError::io(digest.error()));
  return MeasuredFile{std::move(*fd), static_cast<std::uint64_t>(st.st_size), std::move(*digest)};
}

std::expected<UniqueFd, ModelRuntimeError> verify_open(const RuntimeIdentity& identity) {
  auto measured = measure_open_file(identity.path);
  if (!measured) return std::unexpected(std::move(measured.error()));
  // Digests compare as text, so letter case counts; check_format admits only lowercase.
  if (measured->bytes != identity.bytes || measured->sha256 != identity.sha256) {
    return std::unexpected(ModelRuntimeError::unavailable(fmt::format(
        "exact ONNX Runtime integrity failed at {}: expected {} bytes/{}, actual {} bytes/{}",
        identity.path.string(), identity.bytes, identity.sha256, measured->bytes,
        measured->sha256)));
  }
  // Ownership of the descriptor passes to the caller, which can load from it without reopening the
  // path.
  return std::move(measured->fd);
}

}  // namespace detail

std::expected<RuntimeIdentity, ModelRuntimeError> RuntimeIdentity::measure(
    const std::filesystem::path& path) {
  auto canonical = resolve_runtime_library(path);
  if (!canonical) return std::unexpected(std::move(canonical.error()));
  auto measured = detail::measure_open_file(*canonical);
  if (!measured) return std::unexpected(std::move(measured.error()));
  RuntimeIdentity identity{std::move(*canonical), measured->bytes, std::move(measured->sha256)};
  // Also refuses an empty file, whose digest is well formed but whose byte count is zero.
  if (auto ok = check_format(identity); !ok) return std::unexpected(std::move(ok.error()));
  return identity;
}

std::expected<void, ModelRuntimeError> RuntimeIdentity::check_format(
    const RuntimeIdentity& identity) {
  const bool hex_ok = identity.sha256.size() == 64 &&
                      std::all_of(identity.sha256.begin(), identity.sha256.end(), [](char c) {
                        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                      });
  if (!hex_ok || identity.bytes == 0) {
    return std::unexpected(ModelRuntimeError::unavailable(
        "exact ONNX Runtime expectation needs nonzero bytes and lowercase SHA-256"));
  }
  return {};
}

// Checks the file only as it is now; the descriptor is not kept, unlike in
// bind_exact_onnx_runtime.
std::expected<void, ModelRuntimeError> RuntimeIdentity::verify(const RuntimeIdentity& identity) {
  auto fd = detail::verify_open(identity);
  if (!fd) return std::unexpected(std::move(fd.error()));
  return {};
}

}  // namespace onnx

// ---------------------------------------------------------------------------

namespace onnx {

// The builder methods consume the object and return it by value, so calls chain on a temporary. A
// later library path replaces an earlier one, while directories accumulate.
RuntimeLookup RuntimeLookup::with_library_text(const std::string& text) && {
  request.explicit_path = std::filesystem::path(text);
  return std::move(*this);
}

RuntimeLookup RuntimeLookup::with_library_path(std::filesystem::path path) && {
  request.explicit_path = std::move(path);
  return std::move(*this);
}

RuntimeLookup RuntimeLookup::with_directory(const std::filesystem::path& dir) && {
  request.add_search_dir(dir);
  return std::move(*this);
}

std::expected<std::filesystem::path, std::string> RuntimeLookup::resolve() const {
  auto located = locate_runtime_library(request);
  // Only the message is passed on; that suffices because locate_runtime_library reports no Io
  // errors, whose text would be in the error code.
  if (!located) return std::unexpected(std::move(located.error().message));
  return std::move(*located);
}

// Checks only the form of the values: the file is not opened and the path is stored as given, not
// canonicalized.
std::expected<RuntimeIdentity, ModelRuntimeError> runtime_identity_from_text(
    std::filesystem::path library, std::uint64_t bytes, std::string sha256) {
  RuntimeIdentity identity{std::move(library), bytes, std::move(sha256)};
  if (auto ok = RuntimeIdentity::check_format(identity); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  return identity;
}

}  // namespace onnx
