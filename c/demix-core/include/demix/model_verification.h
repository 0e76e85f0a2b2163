#pragma once
// Proof that a model file on disk is the model the product ships: its SHA-256
// (of the decoded bytes for a packed container) against the stored digest.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string_view>

#include "demix/separation_error.h"
#include "demix/separation_progress.h"

namespace demix {

inline constexpr std::size_t kModelVerifyBlockBytes = 262'144;

// Hashes `path` (or its ".opak" twin when only that exists) in 256 KiB blocks,
// polling the request's token before each, and compares with
// `expected_digest`. A packed twin is unpacked only when its header claims at
// most `expected_bytes`. Reports Verifying progress 0.02 and 0.08. Gives the
// path that was verified. [worker]
std::expected<std::filesystem::path, SeparationError> verify_separation_model(
    const std::filesystem::path& path, const SeparationRequest& request,
    std::string_view expected_digest, std::uint64_t expected_bytes);

// The same against the shipped model's digest and size (HTDEMUCS_6S). [worker]
std::expected<std::filesystem::path, SeparationError> verify_separation_model(
    const std::filesystem::path& path, const SeparationRequest& request);

}  // namespace demix
