#pragma once
// The separation tests' stand-in models (generated at build time by
// scripts/make_test_models.py) and the real ONNX Runtime they run on.
//
// stem_gain.onnx: "mix" [1, 2, T] -> "stems" [1, 6, 2, T], stem k = input
// times kStemGains[k]. Variants: other input name and an extra output "a"
// (stem_gain_named), [6, 2, T] output (stem_flat), four stems (stem_four),
// int32 output (stem_int), a run that always fails (stem_fails), and a slow
// run for cancellation (stem_slow).

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "demix/model_spec.h"
#include "onnx/exact_runtime.h"

namespace demix_test {

inline constexpr std::array<float, 6> kStemGains = {0.05f, 0.1f, 0.15f, 0.2f, 0.22f, 0.28f};

inline std::filesystem::path model_path(const std::string& name) {
  return std::filesystem::path(DEMIX_TEST_MODELS_DIR) / name;
}

inline std::filesystem::path real_runtime_path() {
  if (const char* env = std::getenv("ORT_DYLIB_PATH"); env && *env) return env;
  return std::filesystem::path(DEMIX_SOURCE_ROOT) / "resources/linux-x64/libonnxruntime.so.1";
}

// Binds the real runtime to this process (once); fails the test when missing.
inline void bind_real_runtime() {
  const auto path = real_runtime_path();
  std::error_code ec;
  ASSERT_TRUE(std::filesystem::is_regular_file(path, ec))
      << "ONNX Runtime library missing at " << path.string() << ": run scripts/setup";
  auto identity = onnx::ExactRuntime::measure(path);
  ASSERT_TRUE(identity.has_value()) << identity.error();
  auto bound = onnx::bind_exact_runtime(*identity);
  ASSERT_TRUE(bound.has_value()) << bound.error();
}

inline std::string file_sha256(const std::filesystem::path& path) {
  auto digest = onnx::hash_file_sha256(path);
  EXPECT_TRUE(digest.has_value());
  return digest ? *digest : std::string();
}

// The shipped model's record with a short segment (fast tests) and the digest
// of a stand-in; `digest` must outlive the returned model description.
inline demix::SeparationModelSpec small_spec(const std::string& digest,
                                             std::uint64_t segment = 1024,
                                             std::uint64_t hop = 768) {
  demix::SeparationModelSpec spec = demix::HTDEMUCS_6S;
  spec.digest = digest;
  spec.segment = segment;
  spec.hop = hop;
  return spec;
}

inline demix::SixStemSeparator separator_for(const std::string& model,
                                             const demix::SeparationModelSpec& spec) {
  return demix::SixStemSeparator{model_path(model), model_path(model), spec};
}

}  // namespace demix_test
